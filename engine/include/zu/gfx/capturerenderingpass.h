#pragma once

// The capture side of the deferred pass: what it renders can be written to image files.
//   - Buffer capture: while it is on, every frame's image (or, in view kind 25, ten of its buffers) is
//     written to "<directory>/<view kind name>.<counter, 8 digits>00<extension>".
//   - Cube capture: over six frames the image rendered from one point along the six axes is copied into
//     the six cube-face targets; the seventh frame writes them as "<base>posx.dds" ... "<base>negz.dds"
//     and, in debug mode, runs the baking script of the tools folder on them and waits for it.
//   - A single save of the pass's output texture.
// The pass derives from this class and supplies its copy task, render size, cube-face edge and targets
// and output texture; its frame calls captureBuffer_ once the frame's image exists.
//
// Cube bases are outside input that reaches a file name and the baking script's arguments, so a base
// is refused with an error line unless it resolves under the workspace capture folder ("ws://capture/",
// a relative base is taken under it), holds no shell metacharacter, space or control character, and
// leaves the face names within the 512-byte path buffer. No name is ever cut: a directory, base or file
// name that does not fit is refused with a line. Files are replaced whole, so a failed write keeps what
// the path held before.

#include <cstddef>
#include <cstdint>

#include "zu/gfx/simplerenderingpass.h"
#include "zu/pack/packfile.h"

class zuDevice;
class zuContext;
class zuTexture;
class zuRenderBuffer;
class zuTextureCopyTask;

class zuCaptureRenderingPass : public zuSimpleRenderingPass {
public:
  static constexpr size_t kPathCapacity = 512;
  static constexpr int32_t kCubeFaceCount = 6;
  // Render target 37 + f of the toolkit resource holder receives cube face f.
  static constexpr uint32_t kFirstCubeFaceTarget = 37;
  // The folder every cube base resolves under.
  static constexpr const char* kCubeCaptureFolder = "ws://capture/";
  // Where the baking scripts are looked for.
  static constexpr const char* kToolsFolder = "app://../../bin/";

  zuCaptureRenderingPass();
  ~zuCaptureRenderingPass() override = default;
  zuCaptureRenderingPass(const zuCaptureRenderingPass&) = delete;
  zuCaptureRenderingPass& operator=(const zuCaptureRenderingPass&) = delete;

  // The camera and light values a rendering pass is given each frame (the view index is accepted and
  // not used); the capture base keeps none of them, the deferred pass replaces every one.
  virtual void setEye(const float /*eye*/[4], int32_t /*view*/) {}
  virtual void setShadowSwitchA(uint8_t /*on*/) {}
  virtual void setShadowSwitchB(uint8_t /*on*/) {}
  virtual void setAim(const float /*aim*/[4], int32_t /*view*/) {}
  virtual void setFieldOfView(float /*radians*/, int32_t /*view*/) {}
  virtual void setUpVector(const float /*up*/[4], int32_t /*view*/) {}
  virtual void setLightDirection(const float /*direction*/[4]) {}
  virtual void setLightColor(const float /*color*/[4]) {}
  virtual void setLightWord(int32_t /*word*/) {}
  virtual void clearLights() {}
  virtual void addPointLight(const float /*position*/[4], const float /*color*/[4], float /*priority*/,
                             bool /*castsShadow*/, float /*distanceLimit*/, uint32_t /*cullingMask*/) {}

  // Turns buffer capture on into the directory with the extension (".dds" or ".png", with its dot)
  // and restarts the counter at 0; the first argument and the flag have no effect. A missing, empty
  // or too long directory (512 bytes or more with its terminator) is refused with a line and changes
  // nothing.
  virtual void requestBufferCapture(int32_t unused, const char* directory, bool flag, const char* extension);
  virtual void stopBufferCapture();
  // Starts (or restarts at face 0) a cube capture into the files of the base prefix; `runBaker` runs the
  // baking script once the faces are written. A refused base (see above) logs its line and changes
  // nothing.
  virtual void requestCubeCapture(const char* basePath, bool runBaker);
  virtual bool isCubeCaptureDone() const { return !cubeCaptureRunning_; }
  virtual void setCullingMask(uint32_t /*mask*/, int32_t /*view*/) {}

  // The baking script runs only in debug mode; off until the pass is told otherwise.
  void setDebugMode(bool on) { debugMode_ = on; }
  bool debugMode() const { return debugMode_; }

  // Writes the output texture at the render size to the file (".dds" or ".png"); true when written.
  bool saveOutputTexture(zuDevice* device, const char* fileName);

  bool bufferCaptureEnabled() const { return bufferCaptureEnabled_ != 0; }
  bool cubeCaptureRunning() const { return cubeCaptureRunning_ != 0; }
  bool runsIBLBaker() const { return runIBLBaker_ != 0; }
  int32_t captureCounter() const { return captureCounter_; }
  const char* captureExtension() const { return captureExtension_.bytes; }
  const char* captureDirectory() const { return captureDirectory_; }
  // The resolved, absolute prefix of the face files.
  const char* cubeCaptureBase() const { return cubeCaptureBase_; }
  // -1 before the first request, 0 to 5 while faces are copied, 6 once all are.
  int32_t cubeFace() const { return cubeFace_; }

protected:
  // The capture step of a frame: `texture` is the frame's image of view `kind`; `final` is clear for
  // the ten buffers of view kind 25, after which the frame advances captureCounter_ itself. Buffer
  // capture takes precedence; else a running cube capture copies the image into the current face's
  // target, or, with every face copied, writes the six files (and runs the baking script).
  void captureBuffer_(int32_t kind, zuDevice* device, zuContext* context, zuTexture* texture, bool final);

  // What the pass supplies: its copy task (initialised), render size, cube-face edge, the render
  // buffer of cube face f (target 37 + f) and its output texture.
  virtual zuTextureCopyTask* captureCopyTask_() = 0;
  virtual void captureRenderSize_(uint32_t size[2]) const = 0;
  virtual uint32_t captureCubeFaceSize_() const = 0;
  virtual zuRenderBuffer* captureCubeFaceTarget_(int32_t face) = 0;
  virtual zuTexture* captureOutputTexture_(zuDevice* device) = 0;

  uint8_t bufferCaptureEnabled_ = 0;
  uint8_t cubeCaptureRunning_ = 0;
  uint8_t runIBLBaker_ = 1;
  int32_t captureCounter_ = 0;
  zuShortName16 captureExtension_;
  char captureDirectory_[kPathCapacity] = {};
  char cubeCaptureBase_[kPathCapacity] = {};
  int32_t cubeFace_ = -1;

private:
  void writeCubeFaces_(zuDevice* device);
  void runBaker_();

  bool debugMode_ = false;
};
