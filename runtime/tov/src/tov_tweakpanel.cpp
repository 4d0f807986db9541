// Bound tweak panels and the renderer panel.
#include "runtime/tov/src/tov_tweakpanel.h"

#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "runtime/tov/src/tov_instance.h"
#include "zu/amf/actorpiece.h"
#include "zu/amf/fxpiece.h"
#include "zu/amf/scenemanager.h"
#include "zu/foundation/crc.h"
#include "zu/foundation/log.h"
#include "zu/foundation/jsonrpc.h"
#include "zu/foundation/thread.h"
#include "zu/gfx/mesh.h"
#include "zu/pack/packwriter.h"
#include "zu/sg/traverser.h"

namespace tov {

namespace {

// Hashed once at start, so a request compares integers instead of strings. The length given must
// match the literal.
const uint32_t kDecl = zuCrc32("decl", 4);
const uint32_t kGet = zuCrc32("get", 3);
const uint32_t kSet = zuCrc32("set", 3);

// The action's hash; 0 (matching nothing) when it is missing, not a string or empty.
uint32_t actionOf(const zuPackVar& params) {
  const char* text = params.isDict() ? params.find(zuKey("action")).toString(nullptr) : nullptr;
  return text && *text ? zuCrc32(text, std::strlen(text)) : 0;
}

// An integer read of a setter: BOOL, INT or UINT as they are, FLOAT truncated toward zero (a NaN or
// a float beyond 64 bits reads as nothing); anything else reads as nothing.
bool readInteger(const zuPackVar& value, int64_t* out) {
  if (value.isBool() || value.isFixed()) {
    *out = value.toInt(0);
    return true;
  }
  if (value.isFloat()) {
    const double d = value.toDouble(0.0);
    // Written as a negated "less than" because a NaN fails every comparison and is refused here
    // too. The bound lies just under 2^63 (about 9.223e18), so the cast below cannot overflow:
    // -2.7 reads as -2, 1e19 as nothing.
    if (!(std::fabs(d) < 9.2e18)) return false;
    *out = int64_t(d);
    return true;
  }
  return false;
}

zuPackVar uintValue(uint64_t v) {
  return zuPackVar::fromWriter([v](zuPackWriter& w) { w.writeUInt(v); });
}

struct RendererPanelSlot {
  std::atomic<TweakPanel*> panel{nullptr};   // one reference
  std::mutex buildMutex;                     // one build at a time
};

RendererPanelSlot& rendererSlot() {
  // Built on the first call, which the language makes thread-safe, and shared by the whole
  // process.
  static RendererPanelSlot slot;
  return slot;
}

}  // namespace

TweakPanel::~TweakPanel() {
  // Withdrawn already when the server's entry was what held the panel; a request that got in
  // before the withdrawal holds a reference, so the wait below is over at once.
  while (busy_.load(std::memory_order_acquire) != 0) zuThread::yield();
}

// The caller needs a reference of its own across this call: the withdrawn entry may have held
// another, and members are still touched after it is gone.
void TweakPanel::setName(const char* name) {
  zuJsonRpcServer* server = instance_ ? instance_->rpcServer : nullptr;
  // Withdrawing means registering an empty method under the old name, so it has to happen before
  // methodName_ is cleared.
  if (!methodName_.empty() && server) server->registerMethod(zuInternedString(methodName_.c_str()), zuJsonRpcMethod());
  methodName_.clear();
  if (!name || !*name) return;
  // Kept even without a server, since methodName() and the error messages of onRequest use it.
  // "tov.renderer" gives "tweakui.tov.renderer".
  methodName_ = std::string("tweakui.") + name;
  if (!server) return;
  // The entry holds a reference to the panel: a request that the server already took keeps it
  // alive until it returns.
  zuGrab<TweakPanel> self(this);
  server->registerMethod(zuInternedString(methodName_.c_str()),
                         zuJsonRpcMethod([self](zuPackStream& output, const zuPackVar& params) -> int {
                           return self->onRequest(output, params);
                         }));
}

// controls_ has no lock of its own, so a panel gets its controls before setName publishes it, as
// tovBuildRendererPanel does. A null key adds nothing.
void TweakPanel::addControl(const char* group, int32_t order, const char* key, const char* label, const char* kind,
                            const zuPackVar& options, std::function<zuPackVar()> getter,
                            std::function<void(const zuPackVar&)> setter) {
  if (!key) return;
  TweakControl& control = controls_[key];
  control.group = group ? group : "";
  control.order = order;
  control.label = label ? label : key;
  control.kind = kind ? kind : "";
  control.options = options;
  control.getter = std::move(getter);
  control.setter = std::move(setter);
}

// busy_ is raised on entry and lowered at the single exit. A return added in between would leave
// it above 0 and the destructor would wait forever.
int TweakPanel::onRequest(zuPackStream& output, const zuPackVar& params) {
  busy_.fetch_add(1, std::memory_order_acq_rel);
  const uint32_t action = actionOf(params);
  int result = 0;
  zuPackWriter w(&output);
  if (action == kDecl) {
    zuPackWriter::DictScope all(w);
    for (const auto& [key, control] : controls_) {
      // The fixed items and the options, one level in ascending byte order of the keys; an option
      // replaces a fixed item of its name.
      std::map<std::string, zuPackVar> items;
      // The writers capture a plain reference: clang 14 refuses to capture a structured binding.
      const TweakControl& c = control;
      items["control"] = zuPackVar::fromWriter([&c](zuPackWriter& v) { v.writeString(c.kind.c_str()); });
      items["group"] = zuPackVar::fromWriter([&c](zuPackWriter& v) { v.writeString(c.group.c_str()); });
      items["label"] = zuPackVar::fromWriter([&c](zuPackWriter& v) { v.writeString(c.label.c_str()); });
      items["order"] = zuPackVar::fromWriter([&c](zuPackWriter& v) { v.writeInt(c.order); });
      // Runs after the fixed items are in the map, which is what lets an option win. For the
      // display mask control the entry comes out as control, group, items, label, order.
      if (control.options.isDict())
        for (zuPackVar item = control.options.begin(); item.cursor() && item.isItem(); item = item.next()) {
          const zuKey k = item.key();
          if (k.text) items[k.text] = item.value();
        }
      w.writeKey(zuKey(key.c_str()));
      zuPackWriter::DictScope entry(w);
      for (const auto& [name, value] : items) w.writeItem(zuKey(name.c_str()), value);
    }
  } else if (action == kGet) {
    const char* group = params.find(zuKey("group")).toString(nullptr);
    zuPackWriter::DictScope all(w);
    for (const auto& [key, control] : controls_) {
      // No "group" in the request means every group; otherwise the text must match exactly.
      // Controls without a getter are left out.
      if (!control.getter || (group && control.group != group)) continue;
      const zuPackVar value = control.getter();
      // The key is written only together with a readable value, so a getter that yields nothing
      // drops its item and the dict stays well formed.
      if (value.cursor() && value.isok()) w.writeItem(zuKey(key.c_str()), value);
    }
  } else if (action == kSet) {
    // The answer to "set" is null whatever happens to the values. A refused or unchanged value
    // shows only in a later "get".
    w.writeNull();
    if (params.isDict())
      for (zuPackVar item = params.begin(); item.cursor() && item.isItem(); item = item.next()) {
        const zuKey k = item.key();
        if (!k.text) continue;
        // Keys without a control are passed over, which is also how the request's own "action"
        // item gets through this loop. Setters run in the order of the request's items.
        auto found = controls_.find(k.text);
        if (found != controls_.end() && found->second.setter) found->second.setter(item.value());
      }
  } else {
    // The text is looked up again because actionOf returned only a hash. An empty string lands in
    // the first message, a missing or non-string action in the second.
    const char* text = params.isDict() ? params.find(zuKey("action")).toString(nullptr) : nullptr;
    if (text)
      zuLogError("%s >> parameter \"action\" must be \"decl\", \"get\" or \"set\" (%s)", methodName_.c_str(), text);
    else
      zuLogError("%s >> parameter \"action\" must be a string", methodName_.c_str());
    result = -1;
  }
  busy_.fetch_sub(1, std::memory_order_acq_rel);
  return result;
}

namespace {

// The setter of a bound control: a read through `convert` that `accept` takes and that differs from
// the variable is stored, then `changed` runs.
std::function<void(const zuPackVar&)> boundSetter(TweakPanelBuilder::Binding variable, int64_t (*convert)(int64_t),
                                                  std::function<void()> changed,
                                                  std::function<bool(int64_t)> accept = {}) {
  return [variable, convert, changed, accept](const zuPackVar& value) {
    int64_t read = 0;
    // accept sees the full 64-bit read, before convert narrows it. A frame rate of 4294967356 is
    // therefore refused instead of wrapping to 60.
    if (!readInteger(value, &read) || (accept && !accept(read))) return;
    const int64_t next = convert(read);
    // The converted value is compared, not the raw one: a 5 sent to a checkbox that is already on
    // converts to 1, so nothing is stored and `changed` does not run.
    if (next == variable.read()) return;
    variable.write(next);
    if (changed) changed();
  };
}

}  // namespace

// The getter reports the 32-bit pattern as unsigned, so a variable holding -1 reads as 4294967295.
void TweakPanelBuilder::addSpinbox(Binding variable, const char* key, const char* label, const zuPackVar& options,
                                   std::function<void()> changed, std::function<bool(int64_t)> accept) {
  // Copied in a statement of its own: the call below moves `variable` into the setter, and the
  // order in which arguments are evaluated is not fixed.
  auto read = variable.read;
  panel_->addControl(
      group_.c_str(), order_++, key, label, "spinbox", options, [read] { return uintValue(uint32_t(read())); },
      boundSetter(std::move(variable), [](int64_t v) { return int64_t(int32_t(v)); }, std::move(changed),
                  std::move(accept)));
}

void TweakPanelBuilder::addCheckbox(Binding variable, const char* key, const char* label, std::function<void()> changed) {
  auto read = variable.read;
  panel_->addControl(
      group_.c_str(), order_++, key, label, "checkbox", zuPackVar(),
      [read] {
        const bool on = read() != 0;
        return zuPackVar::fromWriter([on](zuPackWriter& w) { w.writeBool(on); });
      },
      boundSetter(std::move(variable), [](int64_t v) { return int64_t(v != 0); }, std::move(changed)));
}

void TweakPanelBuilder::addBits(Binding variable, const char* const* items, int32_t count, const char* key,
                                const char* label, std::function<void()> changed) {
  const zuPackVar options = zuPackVar::fromWriter([&](zuPackWriter& w) {
    zuPackWriter::DictScope dict(w);
    w.writeKey(zuKey("items"));
    zuPackWriter::ListScope list(w);
    // A null item becomes an empty string, so the items after it keep their positions.
    for (int32_t i = 0; i < count; ++i) w.writeString(items[i] ? items[i] : "");
  });
  auto read = variable.read;
  panel_->addControl(
      group_.c_str(), order_++, key, label, "bits", options, [read] { return uintValue(uint8_t(read())); },
      boundSetter(std::move(variable), [](int64_t v) { return v & 0xFF; }, std::move(changed)));
}

std::atomic<uint8_t>& tovDisplayMask() {
  static std::atomic<uint8_t> mask{15};
  return mask;
}

// Actors, meshes and effects are walked in that order, so a node that carries more than one of
// these pieces ends with the flag of the last pass that meets it. Without an instance, scene
// manager or root nothing changes.
void tovApplyDisplayMask(tovInstanceData* in) {
  if (!in) return;
  // Held from the root lookup to the end of the last walk.
  std::lock_guard<tovFrameLock> frame(in->m.frameLock);
  zu::sg::zuNode* root = in->m.sceneManager ? in->m.sceneManager->getRoot() : nullptr;
  if (!root) return;
  const uint8_t mask = tovDisplayMask().load(std::memory_order_relaxed);
  {
    zu::sg::zuTraverser walk(root);
    while (zu::amf::zuActorPiece* actor = walk.nextPiece<zu::amf::zuActorPiece>())
      if (zu::sg::zuNode* node = actor->owner()) node->setVisible((mask & 1) != 0);
  }
  {
    zu::sg::zuTraverser walk(root);
    while (zu::gfx::scene::zuMesh* mesh = walk.nextPiece<zu::gfx::scene::zuMesh>())
      if (zu::sg::zuNode* node = mesh->owner())
        node->setVisible((mask & 2) != 0 && (mesh->instancingReserveCount() == 0 || (mask & 4) != 0));
  }
  {
    zu::sg::zuTraverser walk(root);
    while (zu::amf::zuFXPiece* effect = walk.nextPiece<zu::amf::zuFXPiece>())
      if (zu::sg::zuNode* node = effect->owner()) node->setVisible((mask & 8) != 0);
  }
}

void tovBuildRendererPanel(tovInstanceData* in) {
  RendererPanelSlot& slot = rendererSlot();
  std::lock_guard<std::mutex> hold(slot.buildMutex);
  // The old panel is withdrawn before the new one is published because both use the same method
  // name; withdrawing it afterwards would remove the new entry.
  tovReleaseRendererPanel();
  TweakPanel* panel = new TweakPanel(in);
  // The reference the slot owns, given back by tovReleaseRendererPanel.
  panel->grab();
  tovInstanceData::Members& m = in->m;
  TweakPanelBuilder builder(panel, "tov", 10000);
  // A rate of 0 or less would stop the frame pacing and one above 10000 is past what it keeps to:
  // both are refused.
  builder.addSpinbox(TweakPanelBuilder::bind(&m.targetFramerate), "tov_targetframerate", "FPS上限", zuPackVar(), {},
                     [](int64_t rate) { return rate >= 1 && rate <= 10000; });
  builder.addCheckbox(TweakPanelBuilder::bind(&m.targetFramerateProtected), "tov_targetframerateprotected",
                      "FPS上限を常に適用");
  static const char* const kMaskItems[] = {"actor", "mesh", "instancing", "vfx"};
  // The first two controls took 10000 and 10001; this one jumps to 20310.
  builder.setOrder(20310);
  // The callback keeps the raw instance pointer, so the instance has to outlive the published
  // panel.
  builder.addBits(TweakPanelBuilder::bind(&tovDisplayMask()), kMaskItems, 4, "tov_disp_mask", "表示",
                  [in] { tovApplyDisplayMask(in); });
  // Published last, when the controls are complete, since a request may arrive at once.
  panel->setName("tov.renderer");
  TweakPanel* previous = slot.panel.exchange(panel, std::memory_order_acq_rel);
  if (previous) {
    previous->setName(nullptr);
    previous->release();
  }
}

void tovReleaseRendererPanel() {
  // Of two releases at the same time only one gets the pointer; the other finds null and returns.
  TweakPanel* panel = rendererSlot().panel.exchange(nullptr, std::memory_order_acq_rel);
  if (!panel) return;
  // Withdrawn while the slot's reference is still held, so the panel is alive throughout setName.
  panel->setName(nullptr);
  panel->release();
}

zuGrab<TweakPanel> tovRendererPanel() {
  RendererPanelSlot& slot = rendererSlot();
  // Makes a reader wait for a build under way, so it does not see the slot in its empty moment
  // between the old panel and the new.
  std::lock_guard<std::mutex> hold(slot.buildMutex);
  return zuGrab<TweakPanel>(slot.panel.load(std::memory_order_acquire));
}

}  // namespace tov
