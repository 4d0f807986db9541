#pragma once

// The engine side of the tweak panel: the "tweakui" debug method that a separate panel program calls
// to list, read and change settings of the running instance ("decl", "get", "set"), the scene dump
// method "sg.dump", the start of the panel program from F2 and its end at shutdown. The program
// gets the server's port on its command line; the engine draws nothing of the panel.

#include <cstdint>
#include <memory>

#include "zu/foundation/process.h"

class zuPackStream;
class zuPackVar;
class zuPackWriter;
struct tovInstanceData;

namespace tov {

class PackVar;
struct TweakUIState;

// Writes control declarations into an open dictionary: per control its key, then a dictionary of
// "group", "order" (numbered on across groups), "label", "control", the kind's own items and the
// items of the option text (JSON; single quotes allowed; a text that does not parse adds nothing).
class TweakDeclWriter {
public:
  TweakDeclWriter(zuPackWriter* writer, const char* group, int32_t order) : writer_(writer), group_(group), order_(order) {}

  void setGroup(const char* group) { group_ = group; }
  int32_t nextOrder() const { return order_; }

  void addButton(const char* key, const char* label, const char* options = nullptr);
  void addCheckbox(const char* key, const char* label, const char* options = nullptr);
  void addSpinbox(const char* key, const char* label, const char* options = nullptr);
  void addDoubleSpinbox(const char* key, const char* label, const char* options = nullptr);
  // A null item text is written as "".
  void addCombobox(const char* key, const char* label, const char* const* items, int32_t count,
                   const char* options = nullptr);
  void addDirection(const char* key, const char* label);
  void addColor(const char* key, const char* label);

private:
  void begin(const char* key, const char* label, const char* kind);

  zuPackWriter* writer_;
  const char* group_;
  int32_t order_;
};

// Copies the items of an option text (JSON) into the open dictionary; nothing for a text that does
// not parse or is no dictionary.
void tovTweakWriteOptionItems(zuPackWriter& writer, const char* options);
// Copies the items of a host's dictionary into the open dictionary; nothing for an empty value, a
// scalar or a list (its elements carry no keys).
void tovTweakWriteHostItems(zuPackWriter& writer, const zuPackVar& hostValue);

class TweakUI {
public:
  explicit TweakUI(tovInstanceData* instance);
  ~TweakUI();
  TweakUI(const TweakUI&) = delete;
  TweakUI& operator=(const TweakUI&) = delete;

  // Render thread, at its start in debug mode and on F2: with a port setting, publishes "tweakui",
  // "sg.dump" and (not in the game's build) a fresh renderer panel, then starts the server thread if
  // it is not running.
  void registerMethods();
  // Render thread, on F2: the panel program is started through the toolkit launcher ("--coop tweakui
  // -p PORT"), or, while the one started before runs, its window is raised.
  void openPanel();
  // Ends the panel program (its whole process group) and withdraws the renderer panel. Safe twice.
  void shutdown();

  // "tweakui": 0, -1 without an "action" text or output, -3 for an action that is none of the three.
  int onRequest(zuPackStream& output, const zuPackVar& params);

  // The runtime settings panel (tov_tweaksettings.cpp), each with the instance mutex held.
  void declare(zuPackWriter& writer, const zuPackVar& hostDeclarations);
  void getValues(zuPackWriter& writer, const zuPackVar& hostValues);
  void setValues(const zuPackVar& params);

  // The panel program started last (empty before the first start).
  const zuProcess::Handle& panelProcess() const { return process_; }
  bool panelRunning() const;

private:
  TweakUIState& state();

  tovInstanceData* instance_;
  zuProcess::Handle process_;
  std::unique_ptr<TweakUIState> state_;
};

}  // namespace tov

// The instance window's F2 key-up in debug mode with a toolkit present: the panel opens on the render
// thread at its next frame start (the window thread only posts it).
void tovPostTweakPanelOpen(tovInstanceData* instance);
