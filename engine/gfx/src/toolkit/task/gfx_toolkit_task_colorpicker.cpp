/*
 * Picks a colour or an object ID by copying one texel of a texture into a 1x1 staging texture and
 * reading it on a later render call. Each render in mode 0 or 1 first takes in the earlier copy,
 * then records a new one, so a picked value lags its request by at least a frame. The modes keep
 * separate positions and Pending slots. Results sit in result_ behind a mutex, and the getters
 * return copies taken under it.
 */
#include "zu/gfx/colorpicker.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "zu/foundation/assert.h"
#include "zu/gfx/context.h"
#include "zu/gfx/device.h"
#include "zu/gfx/texture.h"
#include "zu/pack/packformat.h"

namespace {

// Indexed by pick mode, 0 for colour and 1 for object ID, as pending_ is.
const char* const kResultNames[2] = {"gfx.colorpick.results", "gfx.objidpick.results"};

// A read texel of `format` as four floats; formats the picker does not know give zeros.
std::array<float, 4> colorPickerColourOf(const uint8_t* texel, zvkFormat format) {
  std::array<float, 4> c{};
  switch (format) {
  // sRGB bytes are only scaled, not linearised, so the stored byte 128 gives about 0.502 for both
  // formats.
  case zvkFormat::R8G8B8A8_UNORM:
  case zvkFormat::R8G8B8A8_SRGB:
    for (int k = 0; k < 4; ++k) c[k] = float(texel[k]) / 255.0f;
    break;
  case zvkFormat::B8G8R8A8_UNORM:
  case zvkFormat::B8G8R8A8_SRGB:
    // Memory order is B, G, R, A: k = 0 takes byte 2, k = 2 takes byte 0, and alpha stays at byte
    // 3.
    for (int k = 0; k < 4; ++k) c[k] = float(texel[k == 3 ? 3 : 2 - k]) / 255.0f;
    break;
  case zvkFormat::R16G16B16A16_FLOAT: {
    uint16_t bits[4];
    std::memcpy(bits, texel, sizeof bits);
    for (int k = 0; k < 4; ++k) c[k] = zuHalfToFloat(bits[k]);
    break;
  }
  case zvkFormat::R32G32B32A32_FLOAT: std::memcpy(c.data(), texel, 16); break;
  default: break;
  }
  return c;
}

// [0, 1) with NaN as 0.
float unitClamped(float t) {
  if (!(t > 0.0f)) return 0.0f;   // NaN and below 0
  // The largest float below 1 keeps size * t below size, so t = 1 lands on the last texel.
  return std::min(t, std::nextafter(1.0f, 0.0f));
}

}  // namespace

zuColorPicker::zuColorPicker() : result_(std::make_shared<Result>()) {}

zuColorPicker::~zuColorPicker() { terminate(); }

bool zuColorPicker::initialize(zuDevice*, zuRenderStateSet*, zuToolkitResourceHolder*) { return true; }

void zuColorPicker::terminate() {
  // The handles are nulled as they are destroyed, so a second call, such as the destructor's,
  // finds nothing to free.
  for (Pending& p : pending_) {
    if (p.texture) zvkDestroyTexture(p.texture);
    p.texture = nullptr;
    p.pending = false;
  }
}

void zuColorPicker::setPickSize(int32_t pair, int32_t x, int32_t y) {
  uint32_t* position = pair == 0 ? colorPickPosition : objectIdPickPosition;
  // A negative coordinate wraps to a huge unsigned value, which the bounds test in record_ then
  // treats as outside.
  position[0] = uint32_t(x);
  position[1] = uint32_t(y);
}

std::array<uint32_t, 2> zuColorPicker::pickPosition(float u, float v, uint32_t width, uint32_t height) {
  const auto axis = [](float t, uint32_t size) {
    // In double, a width of 1920 gives 960 for t = 0.5 and 1919 for t = 1; the min below is a last
    // guard, and a size of 0 yields 0.
    const uint32_t at = uint32_t(double(size) * double(unitClamped(t)));
    return size == 0 ? 0u : std::min(at, size - 1);
  };
  return {axis(u, width), axis(v, height)};
}

uint32_t zuColorPicker::getPickedObjectId() const {
  std::lock_guard<std::mutex> hold(result_->mutex);
  return result_->objectId;
}

std::array<float, 4> zuColorPicker::getPickedColor() const {
  std::lock_guard<std::mutex> hold(result_->mutex);
  return result_->color;
}

void zuColorPicker::render(zuDevice* device, zuContext* context, zuFramebuffer*) {
  if (mode == 0) {
    if (!zuASSERT(finalResult_)) return;
    readBack_(0);
    record_(device, context, 0, finalResult_, colorPickPosition);
  } else if (mode == 1) {
    if (!zuASSERT(idChannel_ && idData_)) return;
    readBack_(1);
    record_(device, context, 1, idChannel_, objectIdPickPosition);
  } else {
    zuASSERT(false);
  }
}

// The copy recorded in an earlier frame: that frame was submitted, and the read waits until its
// commands have run. A copy of this frame (a second pick in one recording) is left for later.
void zuColorPicker::readBack_(int32_t pickMode) {
  Pending& p = pending_[pickMode];
  if (!p.pending || p.frame == frame || !p.texture) return;
  // Cleared before the read, so a failed read is not retried and the previous result stays in
  // place.
  p.pending = false;
  uint8_t texel[16] = {};
  const zvkTextureSubresource sub{0, 0, 1};
  const zvkOffset3D origin{0, 0, 0};
  const zvkExtent3D one{1, 1, 1};
  if (zvkReadTexture(p.texture, &sub, &origin, &one, sizeof texel, texel) != zvkSUCCESS) return;
  std::lock_guard<std::mutex> hold(result_->mutex);
  ++result_->readBacks;
  if (pickMode == 0) {
    result_->color = colorPickerColourOf(texel, p.format);
    return;
  }
  uint32_t n = 0;
  std::memcpy(&n, texel, sizeof n);
  // The texel holds an index into the ID table saved with the copy. With ids {0, 501, 777}, 2
  // gives 777, while 0 or an index past the table, such as 5, is returned unchanged.
  result_->objectId = n != 0 && n < p.ids.size() ? p.ids[n] : n;
}

void zuColorPicker::record_(zuDevice* device, zuContext* context, int32_t pickMode, zuTexture* source, const uint32_t position[2]) {
  Pending& p = pending_[pickMode];
  const bool inside = position[0] < source->getWidth() && position[1] < source->getHeight();
  // A pick outside the source, or without a context, drops any waiting copy and zeroes the result
  // at once, so no stale value remains.
  if (!inside || !context) {
    p.pending = false;
    std::lock_guard<std::mutex> hold(result_->mutex);
    if (pickMode == 0)
      result_->color = {};
    else
      result_->objectId = 0;
    return;
  }
  const zvkFormat format = source->getFormat();
  // The staging texture is reused from frame to frame and replaced when the source format changes,
  // since readBack_ decodes the texel by p.format.
  if (p.texture && p.format != format) {
    zvkDestroyTexture(p.texture);
    p.texture = nullptr;
  }
  if (!p.texture) {
    zvkCreateTextureArgs args{};
    args.code = zvkCREATE_TEXTURE_ARGS_CODE;
    args.desc = {zvkTEXTURE_DESC_CODE, format, {1, 1, 1}, 1, 1, zvkTextureUsage::STAGING_BIT, 0};
    args.name = kResultNames[pickMode];
    zvkTextureData* made = nullptr;
    if (device) zvkCreateTexture(device->getZvkInstance(), &args, &made);
    const bool madeIt = pickMode == 0 ? zuASSERT(made && "pickedColorTexture_") : zuASSERT(made && "pickedObjectIdTexture_");
    if (!madeIt) {
      p.pending = false;
      return;
    }
    p.texture = made;
    p.format = format;
  }
  zvkTextureCopyRegion region;
  region.srcOffset = {position[0], position[1], 0};
  const zvkCmdCopyTextureArgs copy{zvkCMD_COPY_TEXTURE_ARGS_CODE, source->getZvkTexture(), p.texture, 1, &region};
  zvkCmdCopyTexture(context->getCurrentCommandBuffer(), &copy);
  // The table is copied now because the caller's array may have changed by the time the index is
  // read back.
  if (pickMode == 1) p.ids.assign(idData_, idData_ + idCount);
  p.pending = true;
  p.frame = frame;
}
