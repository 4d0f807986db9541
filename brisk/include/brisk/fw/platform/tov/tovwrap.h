#pragma once

#include <cstdint>
#include <string>

#include "zu/tov/tov.h"

namespace platform::window {
class Window;
}
namespace tov {
class Memory;
struct DecodedImageData;
}  // namespace tov
struct tovHandleData;

namespace brisk::fw::util {
class SystemConfig;
}

// The program's binding to the engine runtime: the one engine instance, the file functions it reads
// through, and the few instance operations the framework and the game use.
namespace brisk::fw::tovwrap {

// The engine instance of the process: null before createInstance and after shutdown.
tovInstanceData* instance();
tov::Instance* itov();
// Shutdown: clears the handle and destroys the instance it held, and what its creation kept for it.
void destroyInstance();
// The window the instance renders into (null windowless, before creation and after shutdown).
platform::window::Window* window();
void setWindow(platform::window::Window* window);

// The settings of the creation record that depend on the build and on "brisk.config".
struct CreationSettings {
  bool debug = false;           // the environment is not "rel"
  bool vsync = true;            // enable_vsync_wait
  bool userWorkspaceRoot = false;  // enable_user_wsroot: pass no workspace root
  uint16_t effectEditorPort = 0;   // spfx_port_no with server_env "dev" and enable_spfx_server
};
// A release build reads no key: `config` is consulted only when `debug` is set (and may be null).
CreationSettings readCreationSettings(bool debug, const util::SystemConfig* config);

// The creation record for the settings. `deployText` is passed only in a debug build; the workspace
// root (kept by the caller while the record is used) only without enable_user_wsroot.
tovCreateInstanceArgs buildCreateArgs(const CreationSettings& settings, const char* deployText,
                                      const std::string& workspaceRoot, platform::window::Window* window);

// "<work folder>/data/root/assets", made when missing (a folder that cannot be made is still passed:
// the engine reports a missing workspace itself).
std::string prepareWorkspaceRoot(const std::string& workFolder);

// Installs the framework's file functions as the engine's file provider.
void installFileProvider();

// The engine start-up, once: file provider, window (through the window layer), creation record,
// instance. 0 on success, -1 when no window or no instance exists afterwards (the creation status is
// in `status` when given).
int createInstance(int width, int height, int* status = nullptr);

// Image decoder, effect module, fixed delta and frame rate, applied when a sub-frame that runs the
// game starts.
void applyRunSettings();
void setDeltaTickFixed(tovInstanceData* instance, bool fixed);
void setTargetFramerate(tovInstanceData* instance, int rate);
// Writes a 64-bit integer property of a node; true when the engine took it.
bool setInstanceProperty(tovHandleData* node, const char* name, int64_t value);
// The instance's own property node (the caller releases it with tovReleaseReference), or null.
tovHandleData* getInstanceNode(tovInstanceData* instance);

// The back-buffer clear colour from channels 0..1 (each times 255, cut toward zero, clamped); nothing
// without an instance.
void setClearColor(float r, float g, float b, float a);
tovColor toColor(float r, float g, float b, float a);
struct ColorF {
  float r, g, b, a;
};
// Red in the lowest byte, alpha in the highest; channels converted as for the clear colour.
uint32_t packColor(const ColorF& color);

// The engine's image decoder for PNG and WebP files, chosen by the name's extension (any case).
// Asked without record or data it answers whether it takes the name: 0 yes, -2 no. Results: 0
// decoded (8-bit RGBA, format 10, into a new engine block that replaces the record's), -1 a name
// without '.', -4 another extension, undecodable data, or pixels of 2^30 bytes or more (the largest
// engine block is below that).
constexpr uint32_t kFormatRgba8 = 10;
int decodeImage(tov::DecodedImageData* out, const void* data, int size, const char* name);
// Moves decoded RGBA pixels into the record (the pixels stay the caller's); 0, or -4 when their size,
// counted in 64 bits, does not fit an engine block.
int storeDecodedPixels(tov::DecodedImageData* out, const void* pixels, int32_t width, int32_t height);

// Engine memory blocks; null on failure.
tov::Memory* allocateMemory(int32_t size);
void* lockMemory(tov::Memory* block);

}  // namespace brisk::fw::tovwrap
