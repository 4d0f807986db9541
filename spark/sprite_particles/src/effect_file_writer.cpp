// The one writer of the kit's effect and texture files; the baker and the tests write through it.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "spark/sprite_particles/src/effect_file.h"
#include "spark/sprite_particles/src/effect_file_layout.h"

namespace sprite_particles {

using effect_file_layout::getU32;
using effect_file_layout::kDdsMinimumSize;
using effect_file_layout::kEffectHeaderSize;
using effect_file_layout::kEffectMagic;
using effect_file_layout::kEmitterRecordSize;
using effect_file_layout::kFlagBounce;
using effect_file_layout::kTextureHeaderSize;
using effect_file_layout::kTextureMagic;
using effect_file_layout::kVersion;
using effect_file_layout::putF32;
using effect_file_layout::putU16;
using effect_file_layout::putU32;

namespace {

// A null `error` drops the text. Successful writes never come here and leave an old text in place,
// so callers tell failure by the empty result.
void setError(std::string* error, std::string text) {
  if (error != nullptr) *error = std::move(text);
}

}  // namespace

// Works in two passes: the sizes of all parts are added up first, then one buffer of the final
// size is filled by offset. An empty result can only mean refusal, since an accepted effect gives
// at least the 40 header bytes.
std::vector<uint8_t> writeEffectFile(const EffectDescription& effect, std::string* error) {
  const std::string problem = checkEffectDescription(effect);
  if (!problem.empty()) {
    // The name is cut to 64 bytes because it may itself be what was refused, for example for its
    // length.
    setError(error, "effect \"" + effect.name.substr(0, 64) + "\" refused: " + problem);
    return {};
  }
  const uint32_t emitterCount = uint32_t(effect.emitters.size());
  const uint32_t emitterOffset = kEffectHeaderSize;
  // Two emitters put the text at 40 + 2 * 324 = 688; with a 5-byte effect name the first sound cue
  // then starts at 693.
  uint32_t textOffset = emitterOffset + emitterCount * kEmitterRecordSize;
  uint32_t textSize = uint32_t(effect.name.size());
  for (const EmitterDescription& e : effect.emitters) textSize += uint32_t(e.soundCue.size());

  // The zero fill is what writes the reserved header word, the reserved record bytes 97-99 and the
  // unused key slots. The reader refuses reserved bytes that are not 0.
  std::vector<uint8_t> out(textOffset + textSize, 0);
  uint8_t* h = out.data();
  std::memcpy(h, kEffectMagic, 4);
  putU16(h + 4, kVersion);
  putU16(h + 6, uint16_t(kEffectHeaderSize));
  putU32(h + 8, uint32_t(out.size()));
  putU32(h + 12, effect.triggerMask);
  putU32(h + 16, textOffset);
  putU32(h + 20, uint32_t(effect.name.size()));
  putU32(h + 24, emitterCount);
  putU32(h + 28, emitterOffset);
  putU32(h + 32, kEmitterRecordSize);
  std::memcpy(out.data() + textOffset, effect.name.data(), effect.name.size());
  // Runs through the text area as cues are copied and ends at out.size(), because textSize summed
  // the same lengths. Cues are not shared: two emitters with the same cue store it twice.
  uint32_t nextText = textOffset + uint32_t(effect.name.size());

  for (uint32_t i = 0; i < emitterCount; ++i) {
    const EmitterDescription& e = effect.emitters[i];
    uint8_t* r = out.data() + emitterOffset + i * kEmitterRecordSize;
    putU32(r + 0, e.maxCount);
    putU32(r + 4, e.burstCount);
    putF32(r + 8, e.ratePerSecond);
    putF32(r + 12, e.duration);
    putF32(r + 16, e.lifeMin);
    putF32(r + 20, e.lifeMax);
    putF32(r + 24, e.speedMin);
    putF32(r + 28, e.speedMax);
    for (int c = 0; c < 3; ++c) putF32(r + 32 + 4 * c, e.direction[c]);
    putF32(r + 44, e.coneAngle);
    for (int c = 0; c < 3; ++c) putF32(r + 48 + 4 * c, e.gravity[c]);
    putF32(r + 60, e.restitution);
    putU32(r + 64, uint32_t(e.collisionMask));
    putU32(r + 68, e.startTriggers);
    putU32(r + 72, e.stopTriggers);
    putU32(r + 76, uint32_t(e.soundValue));
    // A silent emitter gets offset 0 and length 0, which the reader's bounds test accepts.
    putU32(r + 80, e.soundCue.empty() ? 0 : nextText);
    putU32(r + 84, uint32_t(e.soundCue.size()));
    std::memcpy(out.data() + nextText, e.soundCue.data(), e.soundCue.size());
    nextText += uint32_t(e.soundCue.size());
    r[88] = uint8_t(e.blend);
    r[89] = e.drawLayer;
    r[90] = e.renderGroup;
    r[91] = e.bounce ? kFlagBounce : 0;
    r[92] = e.displayBit;
    r[93] = e.flipbookColumns;
    r[94] = e.flipbookRows;
    // The counts fit a byte and the keys fit their slots only because checkEffectDescription has
    // passed; writing a ninth key would run over the next field.
    r[95] = uint8_t(e.sizeKeys.size());
    r[96] = uint8_t(e.colorKeys.size());
    for (size_t k = 0; k < e.sizeKeys.size(); ++k) {
      putF32(r + 100 + 8 * k, e.sizeKeys[k].time);
      putF32(r + 104 + 8 * k, e.sizeKeys[k].size);
    }
    for (size_t k = 0; k < e.colorKeys.size(); ++k) {
      putF32(r + 164 + 20 * k, e.colorKeys[k].time);
      for (int c = 0; c < 4; ++c) putF32(r + 168 + 20 * k + 4 * c, e.colorKeys[k].rgba[c]);
    }
  }
  return out;
}

// Empty `dds` is valid and gives a file of just the 16-byte header.
std::vector<uint8_t> writeTextureFile(std::span<const uint8_t> dds, std::string* error) {
  if (!dds.empty()) {
    // The same test as in readTextureFile, so bytes the reader would turn down for their DDS
    // header are never wrapped.
    if (dds.size() < kDdsMinimumSize || std::memcmp(dds.data(), "DDS ", 4) != 0 || getU32(dds.data() + 4) != 124) {
      setError(error, "texture refused: the bytes are no DDS file (no \"DDS \" magic and 124-byte header)");
      return {};
    }
    if (dds.size() > kTextureFileMaxDdsBytes) {
      setError(error, "texture refused: " + std::to_string(dds.size()) + " DDS bytes (at most " +
                          std::to_string(kTextureFileMaxDdsBytes) + ")");
      return {};
    }
  }
  std::vector<uint8_t> out(kTextureHeaderSize + dds.size());
  std::memcpy(out.data(), kTextureMagic, 4);
  putU16(out.data() + 4, kVersion);
  putU16(out.data() + 6, uint16_t(kTextureHeaderSize));
  putU32(out.data() + 8, kTextureHeaderSize);
  putU32(out.data() + 12, uint32_t(dds.size()));
  if (!dds.empty()) std::memcpy(out.data() + kTextureHeaderSize, dds.data(), dds.size());
  return out;
}

std::vector<uint8_t> makeSoftSpriteDds(uint32_t size) {
  // Out-of-range sizes are pulled in, not refused: 0 becomes 1 and 5000 becomes 1024, which makes
  // at most 128 + 4194304 bytes.
  size = std::clamp(size, 1u, 1024u);
  std::vector<uint8_t> out(128 + size_t(size) * size * 4, 0);
  uint8_t* d = out.data();
  std::memcpy(d, "DDS ", 4);
  putU32(d + 4, 124);
  putU32(d + 8, 0x1 | 0x2 | 0x4 | 0x8 | 0x1000);  // caps, height, width, pitch, pixel format
  putU32(d + 12, size);                            // height
  putU32(d + 16, size);                            // width
  putU32(d + 20, size * 4);                        // pitch
  putU32(d + 28, 1);                               // mip count
  putU32(d + 76, 32);                              // pixel format size
  putU32(d + 80, 0x40 | 0x1);                      // RGB with alpha
  putU32(d + 88, 32);                              // bits per pixel
  // The masks apply to a little-endian 32-bit pixel, so red is byte 0 and alpha byte 3, the order
  // the loop below writes.
  putU32(d + 92, 0x000000FFu);
  putU32(d + 96, 0x0000FF00u);
  putU32(d + 100, 0x00FF0000u);
  putU32(d + 104, 0xFF000000u);
  putU32(d + 108, 0x1000);  // texture
  const float half = float(size) * 0.5f;
  uint8_t* pixel = d + 128;
  for (uint32_t y = 0; y < size; ++y) {
    for (uint32_t x = 0; x < size; ++x, pixel += 4) {
      // Measured at pixel centres, which keeps the sprite symmetric: at size 4 the columns lie at
      // -0.75, -0.25, 0.25 and 0.75.
      const float dx = (float(x) + 0.5f - half) / half;
      const float dy = (float(y) + 0.5f - half) / half;
      // Corners lie beyond the circle (about 1.06 at size 4). Without the limit the curve below
      // would turn back and give them some alpha again.
      const float r = std::min(1.0f, std::sqrt(dx * dx + dy * dy));
      // A smoothstep turned around, flat at both ends: r = 0.5 gives 1 - 0.25 * 2 = 0.5, stored as
      // 128.
      const float alpha = 1.0f - r * r * (3.0f - 2.0f * r);
      // Clear pixels are white too, so filtering between texels brings no dark fringe into the
      // edge.
      pixel[0] = pixel[1] = pixel[2] = 255;
      pixel[3] = uint8_t(std::lround(alpha * 255.0f));
    }
  }
  return out;
}

}  // namespace sprite_particles
