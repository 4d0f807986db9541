// Buffer captures, cube captures with their baking script, and the save of the pass's output.

#include "zu/gfx/capturerenderingpass.h"

#include <cstdio>
#include <cstring>

#include "zu/foundation/configmanager.h"
#include "zu/foundation/log.h"
#include "zu/foundation/process.h"
#include "zu/fs/path.h"
#include "zu/gfx/context.h"
#include "zu/gfx/device.h"
#include "zu/gfx/rendertarget.h"
#include "zu/gfx/texturesave.h"

namespace {

constexpr size_t kCapacity = zuCaptureRenderingPass::kPathCapacity;

// File-name suffixes of the cube faces, in face order.
constexpr const char* kFaceSuffixes[zuCaptureRenderingPass::kCubeFaceCount] = {"posx.dds", "negx.dds", "posy.dds",
                                                                               "negy.dds", "posz.dds", "negz.dds"};

// Bytes a shell or a script would read as more than a name, and blanks and control characters.
bool holdsShellMetacharacter(const char* text) {
  // Bytes are read as unsigned, so UTF-8 bytes from 0x80 up are not taken for control characters.
  // The loop stops at the terminator, which strchr would otherwise find in its list.
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
    if (*p < 0x20 || *p == 0x7F || std::strchr(" |&;<>()$`\\\"'*?[]{}#~!%^=", *p)) return true;
  return false;
}

void setViewportAndScissor(zuContext* context, uint32_t width, uint32_t height) {
  if (!context) return;
  context->setViewport(zvkViewport{0, 0, width, height, 0.0f, 1.0f});
  const zvkRect2D rect{0, 0, width, height};
  context->setScissors(1, &rect);
}

// The base resolved under the capture folder into `out`; null, with the refusal's line, when refused.
const char* resolveCubeBase(const char* base, char (&out)[kCapacity]) {
  // Branches with a fixed reason set this and fall through to the shared log line at the end;
  // those that need numbers or paths log their own line and return at once.
  const char* refusal = nullptr;
  char root[kCapacity];
  if (!base || !*base) {
    refusal = "an empty base";
  } else if (std::strlen(base) >= kCapacity) {
    zuLogError("<requestCubeCapture> the base is refused: %zu bytes do not fit the %zu-byte path: '%s'",
               std::strlen(base), kCapacity, base);
    return nullptr;
  } else if (holdsShellMetacharacter(base)) {
    refusal = "a shell metacharacter, blank or control character";
  } else if (!zuPath::absolute(root, zuCaptureRenderingPass::kCubeCaptureFolder, sizeof root)) {
    refusal = "no workspace folder";
  } else {
    // A scheme or absolute path is taken as it stands, anything else under the capture folder.
    const bool standsAlone = std::strstr(base, "://") || zuPath::isAbsolute(base);
    // Twice the path capacity, so a base that resolves to something too long is still held whole,
    // then measured and logged below.
    char joined[2 * kCapacity];
    const bool resolved = standsAlone ? zuPath::absolute(joined, base, sizeof joined) != nullptr
                                      : zuPath::combine(joined, root, base, sizeof joined) != nullptr;
    // Trailing slashes are not counted, so a root given as "/w/cap/" or "/w/cap" has length 6 in
    // both cases and the next character of a good base is the slash.
    size_t rootLength = std::strlen(root);
    while (rootLength > 0 && root[rootLength - 1] == '/') --rootLength;
    const size_t length = resolved ? std::strlen(joined) : 0;
    // The slash test keeps out sibling folders: with the root "/w/cap", "/w/capture/a" shares the
    // first 6 characters but has 't' where the slash must be. The length test refuses the folder
    // itself, since "/w/cap/" is 7 long and leaves no name for the face files.
    if (!resolved || length <= rootLength + 1 || std::strncmp(joined, root, rootLength) != 0 ||
        joined[rootLength] != '/') {
      zuLogError("<requestCubeCapture> the base '%s' is refused: it is not under the capture folder '%.*s'", base,
                 int(rootLength), root);
      return nullptr;
    }
    // All six suffixes are 8 characters long, so testing the first covers each face name. A base
    // of at most kCapacity - 9 bytes passes, which leaves room for the terminator.
    if (length + std::strlen(kFaceSuffixes[0]) >= kCapacity) {
      zuLogError("<requestCubeCapture> the base is refused: its face names (%zu bytes) do not fit the %zu-byte "
                 "path: '%s'",
                 length + std::strlen(kFaceSuffixes[0]), kCapacity, joined);
      return nullptr;
    }
    std::memcpy(out, joined, length + 1);
    return out;
  }
  zuLogError("<requestCubeCapture> the base '%s' is refused: %s", base ? base : "", refusal);
  return nullptr;
}

}  // namespace

zuCaptureRenderingPass::zuCaptureRenderingPass() { captureExtension_.assign(".dds"); }

// The first and third parameters are not used. A refused directory returns before any member
// changes, so a capture already running goes on as it was. A null extension becomes an empty one,
// not the ".dds" of the constructor.
void zuCaptureRenderingPass::requestBufferCapture(int32_t, const char* directory, bool, const char* extension) {
  if (!directory || !*directory) {
    zuLogError("<requestBufferCapture> a capture needs a directory");
    return;
  }
  const size_t length = std::strlen(directory);
  if (length >= kCapacity) {
    zuLogError("<requestBufferCapture> the directory is refused: %zu bytes do not fit the %zu-byte path: '%s'",
               length, kCapacity, directory);
    return;
  }
  std::memcpy(captureDirectory_, directory, length + 1);
  captureExtension_ = zuShortName16{};
  captureExtension_.assign(extension ? extension : "");
  bufferCaptureEnabled_ = 1;
  // Numbering starts again from 0 with each accepted request.
  captureCounter_ = 0;
}

void zuCaptureRenderingPass::stopBufferCapture() { bufferCaptureEnabled_ = 0; }

// The base is resolved into a local buffer first, so a refused request leaves a running capture
// and its base untouched. An accepted one restarts at face 0, and captureBuffer_ then does the
// work, one face per call.
void zuCaptureRenderingPass::requestCubeCapture(const char* basePath, bool runBaker) {
  char resolved[kCapacity];
  if (!resolveCubeBase(basePath, resolved)) return;
  std::memcpy(cubeCaptureBase_, resolved, std::strlen(resolved) + 1);
  cubeCaptureRunning_ = 1;
  runIBLBaker_ = runBaker ? 1 : 0;
  cubeFace_ = 0;
}

bool zuCaptureRenderingPass::saveOutputTexture(zuDevice* device, const char* fileName) {
  uint32_t size[2] = {};
  captureRenderSize_(size);
  return saveTextureCopyToFile(device, captureOutputTexture_(device), fileName, size, captureCopyTask_());
}

void zuCaptureRenderingPass::captureBuffer_(int32_t kind, zuDevice* device, zuContext* context, zuTexture* texture,
                                            bool final) {
  // Buffer capture comes first: while it is enabled, the return at the end of this branch holds a
  // running cube capture at its current face.
  if (bufferCaptureEnabled_) {
    zuTextureCopyTask* task = captureCopyTask_();
    uint32_t size[2] = {};
    captureRenderSize_(size);
    setViewportAndScissor(context, size[0], size[1]);
    char name[2 * kCapacity];
    const int length =
        formatCaptureFileName(kind, name, sizeof name, captureDirectory_, captureCounter_, 0, captureExtension_.bytes);
    // The buffer is twice the path capacity, so a name over the limit can be formatted and shown
    // in the message rather than saved under a shortened name.
    if (length < 0 || size_t(length) >= kCapacity) {
      zuLogError("<captureBuffer_> the file name is refused: %d bytes do not fit the %zu-byte path: '%s'", length,
                 kCapacity, name);
    } else {
      zuLogDebug("capturing %s", name);
      saveTextureCopyToFile(device, texture, name, size, task);
    }
    // The number moves on with the final image only, so the images captured before it share one
    // number. It also moves on when a name was refused.
    if (final) captureCounter_ += 1;
    return;
  }
  if (!cubeCaptureRunning_) return;
  // Calls one to six copy faces 0 to 5; the seventh finds cubeFace_ at 6, writes the files and
  // copies nothing. The files must be written before the baking script runs, because the script
  // works from them.
  if (cubeFace_ >= kCubeFaceCount) {
    writeCubeFaces_(device);
    if (runIBLBaker_) runBaker_();
    cubeCaptureRunning_ = 0;
    return;
  }
  const uint32_t edge = captureCubeFaceSize_();
  setViewportAndScissor(context, edge, edge);
  zuRenderBuffer* target = captureCubeFaceTarget_(cubeFace_);
  zuTextureCopyTask* task = captureCopyTask_();
  if (target && task && texture) {
    task->setSource(texture);
    task->setVariant(0);
    task->setOwnRenderPass(true);
    task->render(context, target->framebuffer());
  } else {
    zuLogError("<captureBuffer_> cube face %d is not copied: no %s", cubeFace_,
               !target ? "face target" : !task ? "copy task" : "image");
  }
  // A face that could not be copied is counted too, so the capture still reaches its last call and
  // ends instead of trying the same face again.
  cubeFace_ += 1;
}

void zuCaptureRenderingPass::writeCubeFaces_(zuDevice* device) {
  char folder[kCapacity];
  // The base may name a subfolder of the capture folder that does not exist yet, so the folder is
  // made before the first face is saved.
  if (zuPath::directory(folder, cubeCaptureBase_, sizeof folder) && *folder) zuPath::createDirectory(folder);
  for (int32_t face = 0; face < kCubeFaceCount; ++face) {
    // The base was checked to leave every face name within the buffer.
    char name[kCapacity];
    std::snprintf(name, sizeof name, "%s%s", cubeCaptureBase_, kFaceSuffixes[face]);
    zuLogDebug("cube %s", name);
    zuRenderBuffer* target = captureCubeFaceTarget_(face);
    if (device) device->saveDDSTextureToFile(target ? target->attachment(0) : nullptr, name);
  }
}

// Runs the baking script on the face files and waits for it, so the calling thread stands still
// until the script ends. Each failure is logged and leaves the face files as they are.
void zuCaptureRenderingPass::runBaker_() {
  if (!debugMode_) {
    zuLogDebug("<zuCaptureRenderingPass> the cube faces of '%s' are not baked: the baking script runs in debug mode "
               "only",
               cubeCaptureBase_);
    return;
  }
  char tools[kCapacity];
  if (!zuPath::absolute(tools, kToolsFolder, sizeof tools)) {
    zuLogError("<zuCaptureRenderingPass> the tools folder '%s' cannot be resolved; the cube faces are not baked",
               kToolsFolder);
    return;
  }
  // The script name is appended directly to this folder, so it must end in a slash. The test
  // leaves room for both the slash and the terminator.
  size_t toolsLength = std::strlen(tools);
  if (toolsLength + 1 < sizeof tools && (toolsLength == 0 || tools[toolsLength - 1] != '/')) {
    tools[toolsLength++] = '/';
    tools[toolsLength] = 0;
  }
  // Being static, the setting is read at the first bake and kept; a later change of the
  // configuration has no effect until the program restarts.
  static const bool useIBLBaker = zuConfigManager::get(zuKey("cmft_use_iblbaker")).toBool(false);
  const char* scriptName = useIBLBaker ? "iblbaker_sixface.bat" : "cmft_sixface.bat";
  char script[kCapacity];
  const int scriptLength = std::snprintf(script, sizeof script, "%s%s", tools, scriptName);
  // The length is tested first, so a path cut short by snprintf is not looked up as if it were the
  // script.
  if (scriptLength < 0 || size_t(scriptLength) >= sizeof script || !zuPath::isFileNative(script)) {
    zuLogWarn("<zuCaptureRenderingPass> no baking script '%s%s'; the cube faces of '%s' are left unbaked", tools,
              scriptName, cubeCaptureBase_);
    return;
  }
  zuLogInfo("%s", useIBLBaker ? "IBLBakerでCubeMapのradiance/irradianceを作成しています…"
                              : "cmftでCubeMapのradiance/irradianceを作成しています…");
  // The script gets the base without a face suffix, so it has to form the six file names itself,
  // and the tools folder with its closing slash.
  const char* const arguments[] = {cubeCaptureBase_, tools};
  zuProcess::Handle child = zuProcess::start(script, arguments, 2, [](const char* text, int32_t) {
    zuLogDebug("%s", text);
  });
  if (!child) {
    zuLogError("<zuCaptureRenderingPass> the baking script '%s' could not be started", script);
    return;
  }
  // The exit code has to be fetched before the handle is released.
  const int32_t code = zuProcess::wait(child);
  zuProcess::release(child);
  if (code != 0) zuLogError("<zuCaptureRenderingPass> the baking script '%s' ended with code %d", script, code);
}
