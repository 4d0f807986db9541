// The readers of the kit's effect and texture files. They take bytes from outside: every size,
// count and offset is checked against the buffer before it is used.

#include <cstdio>
#include <cstring>

#include "spark/sprite_particles/src/effect_file.h"
#include "spark/sprite_particles/src/effect_file_layout.h"

namespace sprite_particles {

using effect_file_layout::getF32;
using effect_file_layout::getU16;
using effect_file_layout::getU32;
using effect_file_layout::kDdsMinimumSize;
using effect_file_layout::kEffectHeaderSize;
using effect_file_layout::kEffectMagic;
using effect_file_layout::kEmitterRecordSize;
using effect_file_layout::kFlagBounce;
using effect_file_layout::kTextureHeaderSize;
using effect_file_layout::kTextureMagic;
using effect_file_layout::kVersion;

namespace {

// Text past 255 characters is cut; snprintf still ends it with a zero, so the conversion to
// std::string stays inside the array. The values pass as C variadic arguments, so each must match
// its format letter: %zu for a size_t, %u for the 32-bit and smaller fields.
std::string readerFormatted(const char* format, auto... values) {
  char text[256];
  std::snprintf(text, sizeof text, format, values...);
  return text;
}

// `ok` stays false and `effect` stays at its defaults, so a refusal in the middle of the emitter
// records hands out none of the fields read so far.
EffectFileResult effectRefused(std::string why) {
  EffectFileResult result;
  result.error = "effect file refused: " + why;
  return result;
}

// `dds` is empty here, as it also is for an accepted file without a texture, so only `ok` tells
// the two apart.
TextureFileResult textureRefused(std::string why) {
  TextureFileResult result;
  result.error = "texture file refused: " + why;
  return result;
}

// Whether [offset, offset + length) lies inside a buffer of `size` bytes, without overflow.
bool inside(uint64_t offset, uint64_t length, uint64_t size) { return offset <= size && length <= size - offset; }

// The length cap comes first and limits the copy to 255 bytes. Offsets count from the start of the
// file. Length 0 passes at any offset up to `size`, so the offset 0 and length 0 the writer stores
// for a silent emitter give an empty string.
bool readText(const uint8_t* bytes, size_t size, uint32_t offset, uint32_t length, std::string& out) {
  if (length > kEffectMaxNameLength || !inside(offset, length, size)) return false;
  out.assign(reinterpret_cast<const char*>(bytes) + offset, length);
  return true;
}

}  // namespace

EffectFileResult readEffectFile(const void* data, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  // Must stay the first check: the header fields up to byte 39 are read below without another look
  // at `size`.
  if (bytes == nullptr || size < kEffectHeaderSize)
    return effectRefused(readerFormatted("%zu bytes is shorter than the %u-byte header", size, kEffectHeaderSize));
  if (std::memcmp(bytes, kEffectMagic, 4) != 0) return effectRefused("no \"VFXB\" magic");
  const uint16_t version = getU16(bytes + 4);
  if (version != kVersion) return effectRefused(readerFormatted("version %u (this reader reads %u)", version, kVersion));
  if (getU16(bytes + 6) != kEffectHeaderSize)
    return effectRefused(readerFormatted("header size %u (expected %u)", getU16(bytes + 6), kEffectHeaderSize));
  // The sizes must be equal, so a truncated file and one with extra bytes at its end are both
  // refused.
  if (getU32(bytes + 8) != size)
    return effectRefused(readerFormatted("the header gives %u bytes, the file has %zu", getU32(bytes + 8), size));
  if (getU32(bytes + 36) != 0) return effectRefused("reserved header word is not 0");

  EffectFileResult result;
  EffectDescription& effect = result.effect;
  effect.triggerMask = getU32(bytes + 12);
  if (!readText(bytes, size, getU32(bytes + 16), getU32(bytes + 20), effect.name))
    return effectRefused(readerFormatted("name (offset %u, %u bytes) is outside the file or too long", getU32(bytes + 16),
                                   getU32(bytes + 20)));
  const uint32_t count = getU32(bytes + 24);
  const uint32_t offset = getU32(bytes + 28);
  const uint32_t recordSize = getU32(bytes + 32);
  // Checked before the resize below, so a count from the file can't ask for more than 32 emitters.
  if (count < 1 || count > kEffectMaxEmitters) return effectRefused(readerFormatted("%u emitters (1-%u)", count, kEffectMaxEmitters));
  if (recordSize != kEmitterRecordSize)
    return effectRefused(readerFormatted("emitter record size %u (expected %u)", recordSize, kEmitterRecordSize));
  // The product is taken in 64 bits and the offset need not be 40. Two records need 648 bytes: in
  // a 700-byte file they fit at offset 40 (660 left) but not at offset 60 (640 left).
  if (!inside(offset, uint64_t(count) * recordSize, size))
    return effectRefused(readerFormatted("%u emitter records at offset %u run past the end of the file", count, offset));

  effect.emitters.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* r = bytes + offset + size_t(i) * recordSize;
    EmitterDescription& e = effect.emitters[i];
    e.maxCount = getU32(r + 0);
    e.burstCount = getU32(r + 4);
    e.ratePerSecond = getF32(r + 8);
    e.duration = getF32(r + 12);
    e.lifeMin = getF32(r + 16);
    e.lifeMax = getF32(r + 20);
    e.speedMin = getF32(r + 24);
    e.speedMax = getF32(r + 28);
    for (int c = 0; c < 3; ++c) e.direction[c] = getF32(r + 32 + 4 * c);
    e.coneAngle = getF32(r + 44);
    for (int c = 0; c < 3; ++c) e.gravity[c] = getF32(r + 48 + 4 * c);
    e.restitution = getF32(r + 60);
    // The sign travels as the bit pattern: -1 is stored as 0xFFFFFFFF.
    e.collisionMask = int32_t(getU32(r + 64));
    e.startTriggers = getU32(r + 68);
    e.stopTriggers = getU32(r + 72);
    e.soundValue = int32_t(getU32(r + 76));
    if (!readText(bytes, size, getU32(r + 80), getU32(r + 84), e.soundCue))
      return effectRefused(readerFormatted("emitter %u: sound cue (offset %u, %u bytes) is outside the file or too long", i,
                                     getU32(r + 80), getU32(r + 84)));
    // Any byte fits the enum's uint8_t base, so the cast is defined for all of them; the value is
    // not judged here but goes on to checkEffectDescription with the rest.
    e.blend = EffectBlend(r[88]);
    e.drawLayer = r[89];
    e.renderGroup = r[90];
    if ((r[91] & ~kFlagBounce) != 0) return effectRefused(readerFormatted("emitter %u: unknown flags 0x%02x", i, r[91]));
    e.bounce = (r[91] & kFlagBounce) != 0;
    e.displayBit = r[92];
    e.flipbookColumns = r[93];
    e.flipbookRows = r[94];
    const uint32_t sizeKeys = r[95];
    const uint32_t colorKeys = r[96];
    if (r[97] != 0 || r[98] != 0 || r[99] != 0) return effectRefused(readerFormatted("emitter %u: reserved bytes are not 0", i));
    // Must precede the key loops. A record has room for eight keys of each kind: a ninth size key
    // would be read from the colour keys at 164, and a ninth colour key from beyond the record's
    // 324 bytes, which for the last record can be beyond the buffer.
    if (sizeKeys > kEffectMaxKeys || colorKeys > kEffectMaxKeys)
      return effectRefused(readerFormatted("emitter %u: %u size and %u colour keys (at most %u each)", i, sizeKeys, colorKeys,
                                     kEffectMaxKeys));
    e.sizeKeys.resize(sizeKeys);
    for (uint32_t k = 0; k < sizeKeys; ++k) {
      e.sizeKeys[k].time = getF32(r + 100 + 8 * k);
      e.sizeKeys[k].size = getF32(r + 104 + 8 * k);
    }
    e.colorKeys.resize(colorKeys);
    for (uint32_t k = 0; k < colorKeys; ++k) {
      // Colour key 7 starts at 164 + 140 = 304 and its last float ends at 324, exactly the record
      // size.
      e.colorKeys[k].time = getF32(r + 164 + 20 * k);
      for (int c = 0; c < 4; ++c) e.colorKeys[k].rgba[c] = getF32(r + 168 + 20 * k + 4 * c);
    }
  }
  // The loop checks only what it needs to read the layout. The values themselves are judged here,
  // by the same function writeEffectFile calls, so both directions accept the same descriptions.
  const std::string problem = checkEffectDescription(effect);
  if (!problem.empty()) return effectRefused(problem);
  result.ok = true;
  return result;
}

TextureFileResult readTextureFile(const void* data, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  if (bytes == nullptr || size < kTextureHeaderSize)
    return textureRefused(readerFormatted("%zu bytes is shorter than the %u-byte header", size, kTextureHeaderSize));
  if (std::memcmp(bytes, kTextureMagic, 4) != 0) return textureRefused("no \"VFXT\" magic");
  const uint16_t version = getU16(bytes + 4);
  if (version != kVersion) return textureRefused(readerFormatted("version %u (this reader reads %u)", version, kVersion));
  if (getU16(bytes + 6) != kTextureHeaderSize)
    return textureRefused(readerFormatted("header size %u (expected %u)", getU16(bytes + 6), kTextureHeaderSize));
  const uint32_t offset = getU32(bytes + 8);
  const uint32_t length = getU32(bytes + 12);
  // The sum is taken in 64 bits: a length of 0xFFFFFFFF plus 16 would wrap to 15 in 32 bits.
  if (offset != kTextureHeaderSize || uint64_t(offset) + length != size)
    return textureRefused(readerFormatted("DDS bytes (offset %u, %u bytes) do not fill the file of %zu bytes", offset, length,
                                    size));
  if (length > kTextureFileMaxDdsBytes)
    return textureRefused(readerFormatted("%u DDS bytes (at most %u)", length, kTextureFileMaxDdsBytes));
  const uint8_t* dds = bytes + offset;
  // The length test comes first so that the magic and the size word are read only when they are
  // there. Length 0 skips the whole test.
  if (length != 0 && (length < kDdsMinimumSize || std::memcmp(dds, "DDS ", 4) != 0 || getU32(dds + 4) != 124))
    return textureRefused("the DDS bytes have no \"DDS \" magic and 124-byte header");
  TextureFileResult result;
  result.ok = true;
  // A view, not a copy: the caller's buffer must outlive every use of the span.
  result.dds = std::span<const uint8_t>(dds, length);
  return result;
}

}  // namespace sprite_particles
