#pragma once

// Bound tweak panels: named sets of controls whose values live in engine variables, each published
// as the debug method "tweakui." + its name with the actions "decl", "get" and "set". The engine
// builds one, the renderer panel "tov.renderer" (frame-rate cap, its protection and the display mask
// of actors, meshes and effects). The game's build has no bound panels.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "zu/foundation/reference.h"
#include "zu/pack/packvar.h"

class zuPackStream;
struct tovInstanceData;

namespace tov {

struct TweakControl {
  std::string group;
  std::string label;   // the key when none was given
  std::string kind;    // "spinbox", "checkbox", "bits" ...
  int32_t order = 0;
  zuPackVar options;   // a DICT whose items go into the declaration, or none
  std::function<zuPackVar()> getter;               // may be empty
  std::function<void(const zuPackVar&)> setter;    // may be empty
};

class TweakPanel : public zuGrabbable<TweakPanel> {
public:
  // `instance` publishes the panel on its server; null keeps it unpublished (its requests still work).
  explicit TweakPanel(tovInstanceData* instance) : instance_(instance) {}
  ~TweakPanel() override;

  // Withdraws the method published so far, then publishes "tweakui." + name (none for a null or
  // empty name). The server's entry holds a reference to the panel, so a request always finishes on
  // a live panel; the panel goes once it is withdrawn and released.
  void setName(const char* name);
  const std::string& methodName() const { return methodName_; }

  // Inserts the control, or replaces every field of the one under the key.
  void addControl(const char* group, int32_t order, const char* key, const char* label, const char* kind,
                  const zuPackVar& options, std::function<zuPackVar()> getter,
                  std::function<void(const zuPackVar&)> setter);
  const std::map<std::string, TweakControl>& controls() const { return controls_; }

  // The panel's method: "decl", "get" (optionally one "group"), "set"; -1 for any other action.
  int onRequest(zuPackStream& output, const zuPackVar& params);
  int32_t busyCount() const { return busy_.load(std::memory_order_acquire); }

private:
  tovInstanceData* instance_;
  std::string methodName_;
  std::atomic<int32_t> busy_{0};
  std::map<std::string, TweakControl> controls_;   // ascending byte order of the keys
};

// Adds bound controls at running order numbers (the caller may set the number between controls).
// A setter that reads a value different from the variable's stores it, then runs the change
// callback; an equal value or one of another type changes nothing and runs nothing.
class TweakPanelBuilder {
public:
  // How a control reaches its variable.
  struct Binding {
    std::function<int64_t()> read;
    std::function<void(int64_t)> write;
  };
  template <class T>
  static Binding bind(T* variable) {
    return {[variable] { return int64_t(*variable); }, [variable](int64_t v) { *variable = T(v); }};
  }
  template <class T>
  static Binding bind(std::atomic<T>* variable) {
    return {[variable] { return int64_t(variable->load(std::memory_order_relaxed)); },
            [variable](int64_t v) { variable->store(T(v), std::memory_order_relaxed); }};
  }

  TweakPanelBuilder(TweakPanel* panel, const char* group, int32_t order) : panel_(panel), group_(group), order_(order) {}
  void setOrder(int32_t order) { order_ = order; }

  // A 32-bit signed variable, reported as UINT; set from BOOL, INT, UINT or FLOAT (truncated toward
  // zero). `accept` may refuse a value (the variable stays as it was).
  void addSpinbox(Binding variable, const char* key, const char* label, const zuPackVar& options,
                  std::function<void()> changed = {}, std::function<bool(int64_t)> accept = {});
  // A bool variable: true for a read that is not 0.
  void addCheckbox(Binding variable, const char* key, const char* label, std::function<void()> changed = {});
  // An 8-bit variable, cut to its low 8 bits; the items become the option "items".
  void addBits(Binding variable, const char* const* items, int32_t count, const char* key, const char* label,
               std::function<void()> changed = {});

private:
  TweakPanel* panel_;
  std::string group_;
  int32_t order_;
};

// The process-wide display mask: bit 0 actors, bit 1 meshes, bit 2 (with bit 1) meshes drawn with
// instancing, bit 3 effects; 15 at start.
std::atomic<uint8_t>& tovDisplayMask();
// Sets each actor's, mesh's and effect's node display flag from the mask, under the instance mutex.
void tovApplyDisplayMask(tovInstanceData* instance);

// The renderer panel slot: a fresh panel built and published (the one before withdrawn), or the
// slot emptied (its panel withdrawn). The release takes the slot's panel in one exchange.
void tovBuildRendererPanel(tovInstanceData* instance);
void tovReleaseRendererPanel();
// The panel in the slot (a new reference), or null.
zuGrab<TweakPanel> tovRendererPanel();

}  // namespace tov
