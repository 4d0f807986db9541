// The built-in cube maps: the images the generated source registers, the form the device samples,
// and the textures made from them.

#include "zu/gfx/builtincubemaps.h"

#include "zu/foundation/log.h"
#include "zu/foundation/reference.h"
#include "zu/gfx/device.h"
#include "zu/gfx/texture.h"
#include "zu/zvk/zvk.h"

namespace {

// Zero until the generated images register, which happens before any dynamic initialisation reads them.
zuBuiltinCubemapImage gImages[2][2];
// While this is set, gForcedForm is answered before the device is looked at, so an override also
// works with a null device.
bool gForced = false;
zuBuiltinCubemapForm gForcedForm = zuBuiltinCubemapForm::BC6H;

// The casts to unsigned turn a negative value into a huge one, so one comparison per index keeps
// both within gImages.
bool known(zuBuiltinCubemap which, zuBuiltinCubemapForm form) {
  return uint32_t(which) < 2 && uint32_t(form) < 2;
}

}  // namespace

// An unknown pair gives an empty image, whose null data zuCreateBuiltinCubemap reports as a
// missing image.
zuBuiltinCubemapImage zuGetBuiltinCubemapImage(zuBuiltinCubemap which, zuBuiltinCubemapForm form) {
  return known(which, form) ? gImages[uint32_t(which)][uint32_t(form)] : zuBuiltinCubemapImage{};
}

void zuRegisterBuiltinCubemapImage(zuBuiltinCubemap which, zuBuiltinCubemapForm form, const uint8_t* data,
                                   uint32_t size) {
  // A second registration of the same pair replaces the first; an unknown pair is dropped without
  // a message.
  if (known(which, form)) gImages[uint32_t(which)][uint32_t(form)] = {data, size};
}

zuBuiltinCubemapForm zuBuiltinCubemapFormFor(zuDevice* device) {
  if (gForced) return gForcedForm;
  // Support cannot be asked without an instance, so the uncompressed form is chosen.
  if (!device || !device->getZvkInstance()) return zuBuiltinCubemapForm::RGBA16F;
  // The query describes a 32 by 32 BC6H cube, not the format alone, so a device that refuses it
  // for cubes gets RGBA16F.
  const zvkTextureDesc desc{zvkTEXTURE_DESC_CODE, zvkFormat::BC6H_UFLOAT, {32, 32, 1}, 5, 6, zvkTextureUsage::CUBE_BIT, 1};
  return zvkCheckFormatSupport(device->getZvkInstance(), &desc) == zvkSUCCESS ? zuBuiltinCubemapForm::BC6H
                                                                              : zuBuiltinCubemapForm::RGBA16F;
}

// Null ends the override; gForcedForm then keeps its last value, which nobody reads while gForced
// is false.
void zuOverrideBuiltinCubemapForm(const zuBuiltinCubemapForm* form) {
  gForced = form != nullptr;
  if (form) gForcedForm = *form;
}

zuTexture* zuCreateBuiltinCubemap(zuDevice* device, zuBuiltinCubemap which, const char* name) {
  if (!device) return nullptr;
  const zuBuiltinCubemapForm form = zuBuiltinCubemapFormFor(device);
  const zuBuiltinCubemapImage image = zuGetBuiltinCubemapImage(which, form);
  if (!image.data) {
    zuLogError("<zuCreateBuiltinCubemap> %s: the program holds no built-in image", name ? name : "");
    return nullptr;
  }
  zuGrab<zuTexture> texture(new zuTexture);
  if (!texture->createFromDDSMemory(device, image.data, image.size, 0, name)) {
    zuLogError("<zuCreateBuiltinCubemap> %s: the built-in image does not load", name ? name : "");
    return nullptr;
  }
  // The reference passes to the caller here; on the failure path above, the grab drops the texture
  // instead.
  return texture.detach();
}
