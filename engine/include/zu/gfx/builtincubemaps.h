#pragma once

// The light manager's built-in image-based light, used while the renderer sets no cube maps of its
// own: a radiance cube (32 x 32 texels a face, 5 levels) and an irradiance cube (8 x 8, 1 level) of a
// neutral sky-to-ground gradient. The scene baker writes both at build time as DDS images in two
// forms, BC6H (unsigned half floats: 8,404 and 532 bytes) and RGBA16F texels of the same colours,
// into a source of their own that registers them at start; the device's format support picks the
// form a texture is made from.

#include <cstdint>

#include "zu/foundation/api.h"

class zuDevice;
class zuTexture;

enum class zuBuiltinCubemap : uint32_t { RADIANCE, IRRADIANCE };
enum class zuBuiltinCubemapForm : uint32_t { BC6H, RGBA16F };

struct zuBuiltinCubemapImage {
  const uint8_t* data = nullptr;
  uint32_t size = 0;
};

// The DDS image of a cube in a form; empty in a program linked without the generated images.
zuBuiltinCubemapImage zuGetBuiltinCubemapImage(zuBuiltinCubemap which, zuBuiltinCubemapForm form);
// Called by the generated images before the program starts.
void zuRegisterBuiltinCubemapImage(zuBuiltinCubemap which, zuBuiltinCubemapForm form, const uint8_t* data,
                                   uint32_t size);

// BC6H when the device samples BC6H cube maps of the radiance cube's size, else RGBA16F. A test
// forces one form with the override (null gives the choice back to the device); the engine library
// exports it, so that a test can force the form in a program it starts (the viewer's tests load a
// library into it that does).
zuBuiltinCubemapForm zuBuiltinCubemapFormFor(zuDevice* device);
ZU_API void zuOverrideBuiltinCubemapForm(const zuBuiltinCubemapForm* form);

// A new texture (one reference, the caller's) of the built-in cube in the device's form, made
// through zuTexture::createFromDDSMemory under `name`; null with a line when it cannot be made.
zuTexture* zuCreateBuiltinCubemap(zuDevice* device, zuBuiltinCubemap which, const char* name);
