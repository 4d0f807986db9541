/*
 * Brings up the tov engine for the game and keeps two process-wide pointers, the engine instance
 * and the window. createInstance runs the start-up in order: file provider, window, environment
 * and settings, engine, then a property on the instance's node. applyRunSettings adds the image
 * decoder, the effect module and the frame timing, and does nothing until an instance is held.
 * From then on the engine calls back into this code, through the provider functions for files and
 * through decodeImage for pictures.
 */
#include "brisk/fw/platform/tov/tovwrap.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "brisk/game/applicationinfo.h"
#include "brisk/fw/frame/logoutput.h"
#include "brisk/fw/frame/startupdata.h"
#include "brisk/fw/platform/tov/programfolders.h"
#include "brisk/fw/platform/tov/windowlayer.h"
#include "brisk/fw/util/fileutil.h"
#include "brisk/fw/util/openflags.h"
#include "brisk/fw/util/systemconfig.h"
#include "gui/image/nmimage.h"
#include "gui/nutmeg/nmmemory.h"
#include "platform/window/window.h"
#include "zu/foundation/memory.h"
#include "zu/tov/fileprovider.h"
#include "zu/tov/instance.h"
#include "zu/tov/memory.h"
#include "zu/tov/pack.h"
#include "zu/tov/providers.h"

namespace brisk::fw::tovwrap {
namespace {

constexpr const char* kSection = "brisk";
constexpr int kDefaultEffectEditorPort = 32767;
constexpr int kDefaultTargetFramerate = 120;
constexpr int kWrapFolderMode = 0700;
// The largest engine block is one byte short of 2^30.
constexpr uint64_t kEngineBlockLimit = uint64_t(1) << 30;

// Owned here. Whoever replaces or clears it takes the old value out with an exchange, so two
// callers can't destroy the same instance.
std::atomic<tovInstanceData*> instance_s{nullptr};
// Borrowed: setWindow swaps the pointer and frees nothing, so whoever created the window still has
// to destroy it.
std::atomic<platform::window::Window*> window_s{nullptr};

// The lengths must agree first, so a mere prefix does not match. The casts to unsigned char keep
// tolower defined for bytes above 127, which are negative where char is signed.
bool equalsIgnoringCase(const std::string& a, const char* b) {
  const size_t length = std::strlen(b);
  if (a.size() != length) return false;
  for (size_t i = 0; i < length; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// Scales 0..1 to 0..255 by cutting the fraction, not by rounding: 0.5 gives 127.5 and so 127. The
// range is limited before the cast, because converting a float that does not fit uint8_t is
// undefined.
uint8_t channelByte(float value) {
  const float scaled = std::trunc(value * 255.0f);
  if (!(scaled > 0.0f)) return 0;  // NaN too
  if (scaled >= 255.0f) return 255;
  return uint8_t(scaled);
}

// The engine's file provider: the framework's handle API. A stream is the framework handle, which
// always has its handle bit set and so is never null.
void* providerOpen(void*, const char* path) {
  const int handle = util::FileUtil::open(path, util::kCrtReadBinary, kWrapFolderMode);
  if (handle < 0) return nullptr;
  return reinterpret_cast<void*>(intptr_t(handle));
}

// Undoes the cast in providerOpen. The handle was widened from int to pointer size there, so
// narrowing it again loses nothing.
int handleOf(void* stream) { return int(reinterpret_cast<intptr_t>(stream)); }

void providerClose(void*, void* stream) { util::FileUtil::close(handleOf(stream)); }

// A short read is followed by another until length bytes have arrived. A zero or negative read
// ends the loop and the bytes gathered so far are returned, so the result is 0 both at the end of
// the file and when the first read fails.
int64_t providerRead(void*, void* stream, void* buffer, uint32_t length) {
  int64_t total = 0;
  auto* out = static_cast<char*>(buffer);
  while (total < int64_t(length)) {
    // length can exceed what the int argument holds: a request for 3000000000 bytes asks for
    // 2147483647 first and, if those arrive, for 852516353 next.
    const int chunk = int(std::min<int64_t>(int64_t(length) - total, INT_MAX));
    const int read = util::FileUtil::read(handleOf(stream), out + total, chunk);
    if (read <= 0) break;
    total += read;
  }
  return total;
}

// The origin goes through unchanged, so the engine and the framework have to number their seek
// origins alike. The cast to signed turns a backward offset that was wrapped into uint64_t
// negative again.
void providerSeek(void*, void* stream, uint64_t offset, int32_t origin) {
  util::FileUtil::seek(handleOf(stream), int64_t(offset), origin);
}

int32_t providerSize(void*, const char* path) {
  const int64_t size = util::FileUtil::getSize(path);
  if (size < 0) return -1;
  // The engine reads whole files into blocks below 2^30 bytes; a larger file is reported as the
  // largest size so the read fails there rather than seeing a wrapped size.
  return int32_t(std::min<int64_t>(size, INT32_MAX));
}

bool providerExists(void*, const char* path) { return util::FileUtil::exists(path); }
bool providerIsDirectory(void*, const char* path) { return util::FileUtil::isDirectory(path); }

// The creation record holds a bare pointer into this text, so it lives in a static and not in a
// local of createInstance. Assigning to it or emptying it ends the life of such a pointer.
std::string& workspaceRootText() {
  static std::string text;
  return text;
}

}  // namespace

// The acquire load pairs with the exchange that stores the pointer: a thread that sees the
// instance also sees what was written before it was published.
tovInstanceData* instance() { return instance_s.load(std::memory_order_acquire); }
tov::Instance* itov() { return instance() ? tov::Instance::castTo(instance()) : nullptr; }
void destroyInstance() {
  // Readers get null from instance() before the engine is torn down, and a second call finds null
  // and destroys nothing.
  if (tovInstanceData* held = instance_s.exchange(nullptr, std::memory_order_acq_rel)) tovDestroyInstance(held);
  // The creation record's workspace root is not needed once the instance has gone.
  std::string().swap(workspaceRootText());
}
platform::window::Window* window() { return window_s.load(std::memory_order_acquire); }
void setWindow(platform::window::Window* window) { window_s.store(window, std::memory_order_release); }

// The keys are read only in a debug run that has a config. Otherwise the defaults of
// CreationSettings stand.
CreationSettings readCreationSettings(bool debug, const util::SystemConfig* config) {
  CreationSettings settings;
  settings.debug = debug;
  if (!debug || !config) return settings;
  settings.vsync = config->getBool(kSection, "enable_vsync_wait", true);
  settings.userWorkspaceRoot = config->getBool(kSection, "enable_user_wsroot", false);
  const std::string serverEnvironment = config->getString(kSection, "server_env");
  // The port is set only when both keys agree: server_env is dev, in any letter case, and
  // enable_spfx_server is true.
  if (equalsIgnoringCase(serverEnvironment, "dev") && config->getBool(kSection, "enable_spfx_server", false)) {
    const int port = config->getInt(kSection, "spfx_port_no", kDefaultEffectEditorPort);
    settings.effectEditorPort = uint16_t(port);
  }
  return settings;
}

// The record copies no text: buildLabel and workspaceDir point into the arguments, which therefore
// have to outlive its use. Outside debug the settings for vsync and the port are overruled, giving
// vsync on and port 0.
tovCreateInstanceArgs buildCreateArgs(const CreationSettings& settings, const char* deployText,
                                      const std::string& workspaceRoot, platform::window::Window* window) {
  tovCreateInstanceArgs args{};
  args.version = tovCREATE_INSTANCE_ARGS_VERSION;
  args.buildLabel = settings.debug ? deployText : nullptr;
  // With userWorkspaceRoot set the record names no folder, although createInstance prepares the
  // one below the work folder in either case.
  args.workspaceDir = settings.userWorkspaceRoot ? nullptr : workspaceRoot.c_str();
  args.hwnd = window;
  args.width = 0;
  args.height = 0;
  args.enableValidationLayer = 0;
  args.enableRenderDoc = 0;
  args.enableVsync = settings.debug ? uint8_t(settings.vsync) : 1;
  args.enableRpc = 0;
  args.debugMode = settings.debug ? 1 : 0;
  args.enableResourceProvider = 1;
  args.asyncLoaderWorkers = -1;
  args.asyncLoaderQueueCapacity = 128;
  args.effectServerPort = settings.debug ? settings.effectEditorPort : 0;
  return args;
}

// For a work folder /w the root is /w/data/root/assets. The folders are made here, with access for
// the owner alone, before the path goes to the engine.
std::string prepareWorkspaceRoot(const std::string& workFolder) {
  std::string root = workFolder + "/data/root/assets";
  util::FileUtil::makeDirectories(root.c_str(), kWrapFolderMode);
  return root;
}

// userData stays null because the provider functions ignore their first argument; all they need is
// in the path or the stream.
void installFileProvider() {
  tovFileProviderOverrideArgs1001 record{};
  record.base.version = tovFILE_PROVIDER_OVERRIDE_ARGS_VERSION;
  record.base.userData = nullptr;
  record.base.open = &providerOpen;
  record.base.close = &providerClose;
  record.base.read = &providerRead;
  record.base.seek = &providerSeek;
  record.base.size = &providerSize;
  record.base.exists = &providerExists;
  record.base.isDirectory = &providerIsDirectory;
  tovSetFileProviderOverrideFunctions(&record.base);
}

// Returns 0 when an instance is held at the end, else -1. status receives the engine's own result
// and stays untouched when the window could not be created, since the engine is not asked then.
int createInstance(int width, int height, int* status) {
  // Comes before tovCreateInstance so that files the engine opens while starting already go
  // through the provider.
  installFileProvider();
  const WindowLayer& layer = windowLayer();
  // A layer may leave this entry and pollMonitors null, as the plain window layer does, so both
  // are tested before the call.
  if (layer.initKeyTables) layer.initKeyTables();
  platform::window::Window* created = layer.createWindow ? layer.createWindow(width, height) : nullptr;
  // Stored even when null, so that window() does not go on returning an earlier window.
  setWindow(created);
  if (!created) {
    logPrintfError("the window could not be created");
    return -1;
  }

  const frame::EnvironmentChoice choice =
      frame::environmentFromInfDat(getProgramDirectory(), brisk::game::getApplicationIdRef());
  // Any name other than rel counts as debug, an empty or unknown one too.
  const bool debug = choice.environment != "rel";
  util::SystemConfig* config = nullptr;
  if (debug) {
    config = &util::SystemConfig::main();
    if (!config->hasTree()) config->loadTree();
  }
  const CreationSettings settings = readCreationSettings(debug, config);
  // Must be filled before the record is built, because buildCreateArgs takes the address of its
  // characters.
  workspaceRootText() = prepareWorkspaceRoot(programFolders().workDirectory);
  const tovCreateInstanceArgs args =
      buildCreateArgs(settings, getDeployText().c_str(), workspaceRootText(), created);

  tovInstanceData* made = nullptr;
  const tovStatus result = tovCreateInstance(&args, &made);
  if (status) *status = result;
  if (result == tovSUCCESS && made) {
    // The new instance is in place before the old one is destroyed, so instance() does not return
    // null in between.
    if (tovInstanceData* previous = instance_s.exchange(made)) tovDestroyInstance(previous);
  }
  if (!instance()) return -1;

  if (tovHandleData* node = getInstanceNode(instance())) {
    setInstanceProperty(node, ".displayDebugText", debug ? 1 : 0);
    tovReleaseReference(node);
  }
  zuSetMemoryBacktraceEnable(0);
  if (layer.pollMonitors) layer.pollMonitors();
  return 0;
}

// Unlike the creation settings, these two keys are read in debug and rel runs alike, with false
// and 120 as the fallbacks.
void applyRunSettings() {
  tov::Instance* engine = itov();
  if (!engine) return;
  engine->setImageDecoder(zuCallback<tov::ImageDecoderSignature>(&decodeImage));
  engine->enableEffectModule();
  const util::SystemConfig& config = util::SystemConfig::main();
  setDeltaTickFixed(instance(), config.getBool(kSection, "fixed_delta_time", false));
  setTargetFramerate(instance(), config.getInt(kSection, "target_framerate", kDefaultTargetFramerate));
}

// Takes a node reference of its own and gives it back, as setTargetFramerate does. Without a node
// the property is left as it is.
void setDeltaTickFixed(tovInstanceData* instance, bool fixed) {
  if (tovHandleData* node = getInstanceNode(instance)) {
    setInstanceProperty(node, ".isDeltaTickFixed", fixed ? 1 : 0);
    tovReleaseReference(node);
  }
}

void setTargetFramerate(tovInstanceData* instance, int rate) {
  if (tovHandleData* node = getInstanceNode(instance)) {
    setInstanceProperty(node, ".targetFramerate", rate);
    tovReleaseReference(node);
  }
}

// Packs the number into a stack buffer and passes the position tovPackSkip finds in it, so the
// packed value lives only for this call. Returns false when the engine does not accept the
// property.
bool setInstanceProperty(tovHandleData* node, const char* name, int64_t value) {
  alignas(16) uint8_t buffer[64] = {};
  // A formatter failure leaves the buffer empty, which reads as no value.
  if (tovPackFormatWrite(buffer, sizeof buffer, "q", static_cast<long long>(value)) < 0) std::memset(buffer, 0, sizeof buffer);
  return tovSetPropertyValue(node, name, tovPackSkip(buffer)) == tovSUCCESS;
}

// The caller owns the reference it gets and has to give it back with tovReleaseReference. Null
// means there is no instance or the lookup failed.
tovHandleData* getInstanceNode(tovInstanceData* instance) {
  if (!instance) return nullptr;
  tovResourceArgs args{};
  args.version = tovRESOURCE_ARGS_VERSION;
  args.path = nullptr;
  args.kind = -2;
  args.addr = nullptr;
  tovHandleData* node = nullptr;
  if (tovGetNode(instance, &args, &node) != tovSUCCESS) return nullptr;
  return node;
}

tovColor toColor(float r, float g, float b, float a) {
  return tovColor{channelByte(r), channelByte(g), channelByte(b), channelByte(a)};
}

void setClearColor(float r, float g, float b, float a) {
  if (tov::Instance* engine = itov()) engine->setClearColor(toColor(r, g, b, a));
}

// Red sits in the lowest byte and alpha in the highest, so opaque red (1, 0, 0, 1) gives
// 0xFF0000FF. Each channel is widened to uint32_t first, since 255 << 24 would overflow an int.
uint32_t packColor(const ColorF& color) {
  const tovColor c = toColor(color.r, color.g, color.b, color.a);
  return uint32_t(c.r) | uint32_t(c.g) << 8 | uint32_t(c.b) << 16 | uint32_t(c.a) << 24;
}

// Copies four-byte pixels, packed without gaps between rows, into an engine block. out is changed
// only after the copy has succeeded, so on -4 it still holds its former picture.
int storeDecodedPixels(tov::DecodedImageData* out, const void* pixels, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return -4;
  // Computed in 64 bits, where two int32_t sides times 4 can't wrap. 16384 x 16384 needs exactly
  // 2^30 bytes and is refused, 16384 x 16383 needs 1073676288 and passes. The limit also makes the
  // int32_t cast below lossless.
  const uint64_t bytes = uint64_t(width) * uint64_t(height) * 4;
  if (bytes >= kEngineBlockLimit) return -4;
  tov::Memory* block = allocateMemory(int32_t(bytes));
  if (!block) return -4;
  void* target = lockMemory(block);
  if (!target) {
    tovMemoryRelease(block);
    return -4;
  }
  std::memcpy(target, pixels, size_t(bytes));
  tovMemoryUnlock(block);
  // out owns one block, so the former one has to go before the pointer is overwritten, or it would
  // leak.
  if (out->pixels) tovMemoryRelease(out->pixels);
  out->pixels = block;
  out->format = kFormatRgba8;
  out->width = width;
  out->height = height;
  return 0;
}

// Serves as a probe too: with out or data null it tells by 0 or -2 whether the extension is one it
// decodes. -1 means the name is null or has no dot, -4 that no picture was stored. The extension
// alone picks the decoder, in any letter case, whatever the bytes hold.
int decodeImage(tov::DecodedImageData* out, const void* data, int size, const char* name) {
  const char* dot = name ? std::strrchr(name, '.') : nullptr;
  if (!dot) return -1;
  const std::string extension(dot);
  const bool png = equalsIgnoringCase(extension, ".png");
  const bool webp = equalsIgnoringCase(extension, ".webp");
  if (!out || !data) return png || webp ? 0 : -2;
  if ((!png && !webp) || size <= 0) return -4;

  // The decoders take a block of the GUI layer's memory and free it when they succeed.
  void* copy = nutmeg::NmMemoryObjectAttr::operator new(size_t(size));
  if (!copy) return -4;
  std::memcpy(copy, data, size_t(size));
  int32_t width = 0, height = 0;
  void* pixels = png ? nutmeg::NmDecodePng(copy, size_t(size), &width, &height)
                     : nutmeg::NmDecodeWebp(copy, size_t(size), &width, &height);
  if (!pixels) {
    // After a failure the copy still belongs to this function. Freeing it on the success path as
    // well would free it twice.
    nutmeg::NmFreeImage(copy);
    return -4;
  }
  const int result = storeDecodedPixels(out, pixels, width, height);
  // The pixels have been copied or refused by now, so the decoder's buffer can go in both cases.
  nutmeg::NmFreeImage(pixels);
  return result;
}

// A block that is returned belongs to the caller, who releases it with tovMemoryRelease or hands
// it on, as storeDecodedPixels does.
tov::Memory* allocateMemory(int32_t size) {
  tov::Memory* block = nullptr;
  if (tovMemoryAllocate(size, &block) != tovSUCCESS) return nullptr;
  return block;
}

// A successful lock has to be matched by tovMemoryUnlock once the bytes are written.
void* lockMemory(tov::Memory* block) {
  void* pointer = nullptr;
  if (tovMemoryLock(block, &pointer) != tovSUCCESS) return nullptr;
  return pointer;
}

}  // namespace brisk::fw::tovwrap
