#pragma once

// Cameras as the host sees them. A `tov::Camera2*` is the engine's camera piece and a
// `tov::SceneRenderer2*` the scene renderer on the scene root that holds the camera the frame is drawn
// from. A camera's rendering settings are read and written on the post-effect piece beside it on its
// node; without one, getters answer false and setters do nothing. The TOV_RODUVA build has no
// low-quality switch.

#include <cstdint>
#include <string>

#include "zu/foundation/api.h"
#include "zu/foundation/vector.h"
#include "zu/tov/matter.h"

struct zvkTextureData;

// The CRC-32 that every key carries (zlib's crc32 from 0). 0 for no bytes, a null or an empty text.
ZU_API uint32_t tovCRC32_fromRawdata(const void* data, int size);
ZU_API uint32_t tovCRC32_fromString(const char* text);

namespace tov {

// A texture's resource handle, as a texture load gives it.
class Texture;

class Camera2 : public Piece {
public:
  // A node named "camera" with a camera at (0, 3, 5), under the instance's scene root (which holds
  // it). Drawn once it is made the scene renderer's current camera.
  ZU_API static Camera2* create(Instance* instance);

  ZU_API const zuVector& eye() const;
  ZU_API const zuVector& aim() const;
  ZU_API const zuVector& upVector() const;
  // Each places the camera's transform; vectors that give no camera (eye on the aim point, up along
  // the view) are refused with a warning and change nothing.
  ZU_API void setEye(const zuVector& eye);
  ZU_API void setAim(const zuVector& aim);
  ZU_API void setUpVector(const zuVector& up);
  ZU_API void lookAt(const zuVector& eye, const zuVector& aim, const zuVector& up);
  ZU_API zuRadian vfov() const;
  ZU_API void setVFov(const zuRadian& vfov);
  ZU_API float znear() const;
  ZU_API float zfar() const;
  ZU_API void setZNear(float znear);
  ZU_API void setZFar(float zfar);
  ZU_API void perspective(const zuRadian& vfov, float znear, float zfar);
  // Right-handed look-at; the projection maps depth to 0 at the near and 1 at the far plane and
  // scales x and y alike (no aspect ratio).
  ZU_API Matrix viewMatrix() const;
  ZU_API Matrix projectionMatrix() const;

  // One bit per render layer (bit n: layer n).
  ZU_API uint32_t cullingMask() const;
  ZU_API void setCullingMask(uint32_t mask);
  // The layer's bit by its name in the render-layer table ("#N" names layer N); false, or -100 and
  // no change, for a name the table does not know.
  ZU_API bool getCullingBitByName(const char* layer) const;
  ZU_API tovStatus setCullingBitByName(const char* layer, bool on);

  // The texture the camera renders into instead of the back buffer (null: the back buffer). Only a
  // live texture is taken: another pointer is refused (-100, with an error line); a texture
  // destroyed later reads as none.
  ZU_API zvkTextureData* getCaptureTarget() const;
  ZU_API tovStatus setCaptureTarget(zvkTextureData* texture, bool flag);
  // From a texture's handle: -97 while it still loads or when it holds no GPU texture; null clears.
  ZU_API tovStatus setCaptureTargetFromHandle(Texture* texture, bool flag);

#ifndef TOV_RODUVA
  ZU_API bool isLowQuality() const;
  ZU_API void setLowQuality(bool on);
#endif
  ZU_API bool isSSREnable();
  ZU_API void setSSREnable(bool on);
  ZU_API bool isSkyDomeEnable();
  ZU_API void setSkyDomeEnable(bool on);
  ZU_API void setGammaEnable(bool on);

  // Texts of at most 63 bytes arrive (longer ones are cut).
  ZU_API void setName(const char* name);
  ZU_API void setPreset(const char* name);
  // The preset's name; "" when there is none.
  ZU_API std::string preset();

private:
  ZU_API PackVar _preset();
};

class SceneRenderer2 : public Piece {
public:
  // Null when there is none or its node has gone.
  ZU_API Camera2* getCurrentCamera();
  // Null clears.
  ZU_API void setCurrentCamera(Camera2* camera);
  // The 3-D rendering pass's screen size and its allocated size; 0 without a pass.
  ZU_API uint32_t getPBRScreenWidth() const;
  ZU_API uint32_t getPBRScreenHeight() const;
  ZU_API uint32_t getPBRScreenReservedWidth() const;
  ZU_API uint32_t getPBRScreenReservedHeight() const;
};

}  // namespace tov
