// The tweak panel's debug methods, the panel program's start and end, and the declaration writer.
// Built per engine build: the TOV_RODUVA build publishes no renderer panel.
#include "runtime/tov/src/tov_tweakui.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "runtime/tov/src/tov_instance.h"
#include "runtime/tov/src/tov_packcursor.h"
#include "runtime/tov/src/tov_rpc.h"
#include "runtime/tov/src/tov_tweakpanel.h"
#include "runtime/tov/src/tov_tweaksettings.h"
#include "runtime/tov/src/tov_windowproc.h"
#include "zu/foundation/crc.h"
#include "zu/foundation/jsonrpc.h"
#include "zu/foundation/log.h"
#include "zu/pack/jsonserializer.h"
#include "zu/pack/packwriter.h"
#include "zu/tov/matter.h"
#include "zu/tov/providers.h"

namespace tov {

namespace {

// The lengths leave out the terminating zero, matching the strlen in onRequest, so a constant and
// a request's action hash the same bytes.
const uint32_t kDecl = zuCrc32("decl", 4);
const uint32_t kGet = zuCrc32("get", 3);
const uint32_t kSet = zuCrc32("set", 3);

// The engine value at a host value's cursor, within its block when it has one.
zuPackVar engineValueAt(const PackVar& value) {
  // A value with no cursor becomes an empty engine value, which tovTweakWriteHostItems passes
  // over.
  if (!value.cursor()) return zuPackVar();
  zuMemoryBuffer* block = reinterpret_cast<zuMemoryBuffer*>(value.memory());
  if (!block) return tovRawPackValue(value.cursor());
  const uint8_t* data = static_cast<const uint8_t*>(block->data());
  const uint8_t* cursor = static_cast<const uint8_t*>(value.cursor());
  // The end is exclusive: in a 16-byte block offset 15 is accepted and offset 16 yields an empty
  // value.
  if (cursor < data || cursor >= data + block->size()) return zuPackVar();
  return zuPackVar(cursor, data + block->size(), block);
}

}  // namespace

// ---- declarations ---------------------------------------------------------------------------------

void tovTweakWriteOptionItems(zuPackWriter& writer, const char* options) {
  if (!options || !*options) return;
  const zuMemoryBuffer::Handle parsed = zuPackJsonSerializer::load(options, -1, false);
  // The handle lives until the function returns, so the parsed buffer stays in place while its
  // items are copied out.
  if (!parsed) return;
  tovTweakWriteHostItems(writer, zuPackVar::fromBuffer(parsed.get()));
}

// Keys are copied as they come, with no comparison against those already in the open dictionary.
void tovTweakWriteHostItems(zuPackWriter& writer, const zuPackVar& hostValue) {
  if (!hostValue.cursor() || !hostValue.isDict()) return;
  for (zuPackVar item = hostValue.begin(); item.cursor() && item.isItem(); item = item.next())
    writer.writeItem(item.key(), item.value());
}

// Leaves the control's dictionary open so that the caller can add items of its kind; each add
// method must close it with end().
void TweakDeclWriter::begin(const char* key, const char* label, const char* kind) {
  writer_->writeKey(zuKey(key));
  writer_->beginDict();
  writer_->writeKey(zuKey("group"));
  writer_->writeString(group_ ? group_ : "");
  writer_->writeKey(zuKey("order"));
  // Starting from order 10, the first control gets 10 and the second 11, and nextOrder() then
  // returns 12. setGroup does not reset the count.
  writer_->writeInt(order_++);
  writer_->writeKey(zuKey("label"));
  writer_->writeString(label ? label : "");
  writer_->writeKey(zuKey("control"));
  writer_->writeString(kind);
}

void TweakDeclWriter::addButton(const char* key, const char* label, const char* options) {
  begin(key, label, "button");
  tovTweakWriteOptionItems(*writer_, options);
  writer_->end();
}

void TweakDeclWriter::addCheckbox(const char* key, const char* label, const char* options) {
  begin(key, label, "checkbox");
  tovTweakWriteOptionItems(*writer_, options);
  writer_->end();
}

void TweakDeclWriter::addSpinbox(const char* key, const char* label, const char* options) {
  begin(key, label, "spinbox");
  tovTweakWriteOptionItems(*writer_, options);
  writer_->end();
}

void TweakDeclWriter::addDoubleSpinbox(const char* key, const char* label, const char* options) {
  begin(key, label, "doublespinbox");
  tovTweakWriteOptionItems(*writer_, options);
  writer_->end();
}

void TweakDeclWriter::addCombobox(const char* key, const char* label, const char* const* items, int32_t count,
                                  const char* options) {
  // The first end() closes the item list and the second the control, so the options must be
  // written between them. A count of zero gives an empty list; a null array gives count empty
  // strings.
  begin(key, label, "combobox");
  writer_->writeKey(zuKey("items"));
  writer_->beginList();
  for (int32_t i = 0; i < count; ++i) writer_->writeString(items && items[i] ? items[i] : "");
  writer_->end();
  tovTweakWriteOptionItems(*writer_, options);
  writer_->end();
}

void TweakDeclWriter::addDirection(const char* key, const char* label) {
  begin(key, label, "xyz");
  writer_->writeKey(zuKey("direction"));
  writer_->writeBool(true);
  writer_->end();
}

void TweakDeclWriter::addColor(const char* key, const char* label) {
  begin(key, label, "rgb");
  writer_->end();
}

// ---- the panel object -----------------------------------------------------------------------------

TweakUI::TweakUI(tovInstanceData* instance) : instance_(instance) {}

// Defined here because destroying state_ needs the full TweakUIState, which the header only
// forward-declares. The panel program is ended by shutdown(), not here.
TweakUI::~TweakUI() {
#if !defined(TOV_RODUVA)
  tovReleaseRendererPanel();
#endif
}

TweakUIState& TweakUI::state() {
  // Made on first use, so the settings state costs nothing until something asks for it.
  if (!state_) state_ = std::make_unique<TweakUIState>();
  return *state_;
}

// An exit code of -1 counts as still running, and process_ must not be the only reference left to
// the process object.
bool TweakUI::panelRunning() const { return process_ && process_->exitCode() == -1 && process_->referenceCount() > 1; }

void TweakUI::registerMethods() {
  tovInstanceData* in = instance_;
  if (in->m.rpcPort == 0 || !in->rpcServer) return;
#if !defined(TOV_RODUVA)
  tovBuildRendererPanel(in);
#endif
  // The handler captures this, so the panel object must outlive the method's registration.
  in->rpcServer->registerMethod(zuInternedString("tweakui"),
                                zuJsonRpcMethod([this](zuPackStream& output, const zuPackVar& params) -> int {
                                  return onRequest(output, params);
                                }));
  in->rpcServer->registerMethod(zuInternedString("sg.dump"),
                                zuJsonRpcMethod([in](zuPackStream& output, const zuPackVar&) -> int {
                                  const zuPackVar dump = in->buildSceneGraphPack();
                                  zuPackWriter(output).writePackVar(dump);
                                  return 0;
                                }));
  // Started last, so that a newly started server thread finds both methods in place.
  tovStartRpcServerThread(in);
}

void TweakUI::openPanel() {
  tovInstanceData* in = instance_;
  if (in->m.rpcPort == 0) return;
  // Runs before the check for a running panel, so each press publishes the methods again even when
  // no new program is started.
  registerMethods();
  int port = tovRpcServerPort(in);
  // A port of 0 means none is known yet; the program needs the real number on its command line,
  // hence the bounded wait on the listener.
  if (port == 0 && in->rpcListener) port = in->rpcListener->waitForPort(2000);
  if (panelRunning()) {
    // The panel program shows its own window: it is asked for nothing here, only the press is told.
    zuLogInfo("<tov::TweakUI::openPanel> Tweak UI :%d は起動済みです", port);
    return;
  }
  // Sixteen bytes hold any 32-bit int: at most 11 characters plus the terminator.
  char portText[16];
  std::snprintf(portText, sizeof portText, "%d", port);
  const char* arguments[] = {"--coop", "tweakui", "-p", portText};
  zuProcess::Handle started = zuProcess::startToolkitCommand(arguments, 4);
  process_ = started;
}

void TweakUI::shutdown() {
  // process_ keeps its handle afterwards, so a repeated call depends on panelRunning() to decide
  // whether to terminate again.
  if (panelRunning()) zuProcess::terminate(process_);
#if !defined(TOV_RODUVA)
  tovReleaseRendererPanel();
#endif
}

int TweakUI::onRequest(zuPackStream& output, const zuPackVar& params) {
  // Parameters that are no dictionary take the same path as a missing action: -1, with nothing
  // written to the output.
  const char* action = params.isDict() ? params.find(zuKey("action")).toString(nullptr) : nullptr;
  if (!action) {
    zuLogError("tov::TweakUI::onRequest >> parameter \"action\" must be a string");
    return -1;
  }
  zuPackWriter w(&output);
  tovInstanceData* in = instance_;
  // Held until the return, so the host callbacks and the settings methods all run under the frame
  // lock; declare, getValues and setValues rely on that.
  std::lock_guard<tovFrameLock> frame(in->m.frameLock);
  // Loaded once, so the null test and the call below use the same pointer even if the host swaps
  // its callback meanwhile.
  ITweakUICallback* host = in->m.tweakUICallback.load(std::memory_order_acquire);
  // Empty text hashes to 0, and the *action tests in the branches send it to the -3 case whatever
  // the constants are.
  const uint32_t hash = *action ? zuCrc32(action, std::strlen(action)) : 0;
  if (hash == kDecl && *action) {
    // Declared ahead of the scope and the engine value made from it, so it outlives both while
    // declare reads the host's items.
    PackVar hostValue;
    if (host) host->onDeclare(&hostValue);
    zuPackWriter::DictScope all(w);
    declare(w, engineValueAt(hostValue));
  } else if (hash == kGet && *action) {
    PackVar hostValue;
    if (host) host->onGet(&hostValue);
    zuPackWriter::DictScope all(w);
    getValues(w, engineValueAt(hostValue));
  } else if (hash == kSet && *action) {
    // The host sees the parameters before the engine applies them in setValues.
    if (host) host->onSet(tovHostValue(params));
    setValues(params);
    w.writeInt(0);
  } else {
    zuLogError("tov::TweakUI::onRequest >> parameter \"action\" must be \"decl\", \"get\" or \"set\" (%s)", action);
    // The code goes out both as the written result and as the return value.
    w.writeInt(-3);
    return -3;
  }
  return 0;
}

}  // namespace tov

void tovPostTweakPanelOpen(tovInstanceData* in) {
  if (!in || !in->m.createArgs.debugMode || !zuProcess::hasToolkit()) return;
  // The lambda keeps only the raw pointer and runs later, so the instance must still exist when
  // the event is handled.
  tovPostWindowEvent(in, [in] { in->tweakUI.openPanel(); });
}
