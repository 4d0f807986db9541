// The kit's effect and texture files: what the writer writes the reader gives back, field for field,
// and every corruption of a written file is refused with a text that names it.

#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "spark/sprite_particles/src/effect_file.h"
#include "qel_build_paths.h"

namespace {

using sprite_particles::ColorKey;
using sprite_particles::EffectBlend;
using sprite_particles::EffectDescription;
using sprite_particles::EmitterDescription;
using sprite_particles::SizeKey;

// The refusal cases lean on the fields left at their defaults here. Setting lifeMin to 0 alone
// must be reported as "life range 0..1", so lifeMax has to default to 1, and clearing direction[1]
// alone must leave a zero vector. A changed default shows up as a different text in those cases.
EmitterDescription effectFileTestEmitter() {
  EmitterDescription e;
  e.maxCount = 100;
  // The rate keeps this emitter valid: with it at 0 and the burst count at its default the writer
  // answers "emits nothing".
  e.ratePerSecond = 30.0f;
  e.sizeKeys = {SizeKey{0.0f, 0.25f}, SizeKey{1.0f, 1.5f}};
  e.colorKeys = {ColorKey{0.0f, {1.0f, 0.5f, 0.25f, 1.0f}}, ColorKey{1.0f, {0.0f, 0.0f, 0.0f, 0.0f}}};
  return e;
}

// The starting point of the refusal cases, so it must pass the writer unchanged. The trigger mask
// stays at its default, which does not define bit 1: a stop trigger of 2 is refused on this
// effect.
EffectDescription effectFileTestEffect() {
  EffectDescription effect;
  effect.name = "spark_burst";
  effect.emitters.push_back(effectFileTestEmitter());
  return effect;
}

// Every field of one emitter set away from its default.
EffectDescription effectFileTestFullEffect() {
  // This effect is also the file that the corruption cases patch at fixed offsets. Its name takes
  // 11 bytes and its cue 6, and both lengths are part of the expected file size, so changing
  // either text means changing the sizes and offsets there too.
  EffectDescription effect;
  effect.name = "every_field";
  // Bits 0, 2 and 31. The start trigger 0x1 and the stop triggers 0x80000004 below must stay
  // within this mask, or the writer refuses the effect. Bit 31 also shows that the top bit
  // survives the trip.
  effect.triggerMask = 0x80000005u;
  EmitterDescription e = effectFileTestEmitter();
  e.maxCount = sprite_particles::kEffectMaxParticles;
  e.burstCount = 12;
  e.ratePerSecond = 0.5f;
  e.duration = 2.5f;
  e.lifeMin = 0.25f;
  e.lifeMax = 4.0f;
  e.speedMin = 1.0f;
  e.speedMax = 3.0f;
  e.direction[0] = 0.5f;
  e.direction[1] = -1.0f;
  e.direction[2] = 2.0f;
  // Pi rounded to float is slightly larger than pi as a double, so the upper bound on the angle
  // has to accept the rounded value.
  e.coneAngle = float(std::numbers::pi);
  e.gravity[1] = -9.8f;
  e.gravity[2] = 0.125f;
  e.blend = EffectBlend::Alpha;
  // The highest layer that is accepted; the refusal cases use 16. Render group 2, display bit 15
  // and 16 flipbook columns below sit at their upper limits in the same way.
  e.drawLayer = 15;
  e.renderGroup = 2;
  e.startTriggers = 0x1;
  e.stopTriggers = 0x80000004u;
  e.bounce = true;
  e.restitution = 0.75f;
  e.collisionMask = 0x30;
  e.soundCue = "se_pop";
  e.soundValue = -7;
  e.displayBit = 15;
  e.flipbookColumns = 16;
  e.flipbookRows = 4;
  e.sizeKeys.clear();
  e.colorKeys.clear();
  // Fills both key lists to the limit with times spread evenly from 0 to 1. With 8 keys the
  // divisor is 7, so k = 0 gives 0 and k = 7 gives exactly 1, and the times rise as the order
  // check demands.
  for (uint32_t k = 0; k < sprite_particles::kEffectMaxKeys; ++k) {
    const float t = float(k) / float(sprite_particles::kEffectMaxKeys - 1);
    e.sizeKeys.push_back(SizeKey{t, 2.0f * t});
    // The 3.0 lies above 1 on purpose of the range check: colour values are refused when negative,
    // but larger ones must come back without being clamped.
    e.colorKeys.push_back(ColorKey{t, {t, 1.0f - t, 3.0f, 0.5f}});
  }
  effect.emitters.push_back(e);
  return effect;
}

// Floats are compared for exact equality, because the file has to keep their values without
// rounding. The ASSERT lines leave only this helper, not the calling test, which then goes on to
// its byte comparison.
void expectSameEffect(const EffectDescription& a, const EffectDescription& b) {
  EXPECT_EQ(a.name, b.name);
  EXPECT_EQ(a.triggerMask, b.triggerMask);
  // Stops here on different counts, since the loop below indexes both lists with the same i. The
  // key counts further down are asserted for the same reason.
  ASSERT_EQ(a.emitters.size(), b.emitters.size());
  for (size_t i = 0; i < a.emitters.size(); ++i) {
    SCOPED_TRACE("emitter " + std::to_string(i));
    const EmitterDescription& x = a.emitters[i];
    const EmitterDescription& y = b.emitters[i];
    EXPECT_EQ(x.maxCount, y.maxCount);
    EXPECT_EQ(x.burstCount, y.burstCount);
    EXPECT_EQ(x.ratePerSecond, y.ratePerSecond);
    EXPECT_EQ(x.duration, y.duration);
    EXPECT_EQ(x.lifeMin, y.lifeMin);
    EXPECT_EQ(x.lifeMax, y.lifeMax);
    EXPECT_EQ(x.speedMin, y.speedMin);
    EXPECT_EQ(x.speedMax, y.speedMax);
    // EXPECT_EQ on two C arrays would compare their addresses, so the contents are compared as
    // bytes. This is stricter than float equality: 0.0 and -0.0 would differ.
    EXPECT_EQ(0, std::memcmp(x.direction, y.direction, sizeof x.direction));
    EXPECT_EQ(x.coneAngle, y.coneAngle);
    EXPECT_EQ(0, std::memcmp(x.gravity, y.gravity, sizeof x.gravity));
    ASSERT_EQ(x.sizeKeys.size(), y.sizeKeys.size());
    for (size_t k = 0; k < x.sizeKeys.size(); ++k) {
      EXPECT_EQ(x.sizeKeys[k].time, y.sizeKeys[k].time);
      EXPECT_EQ(x.sizeKeys[k].size, y.sizeKeys[k].size);
    }
    ASSERT_EQ(x.colorKeys.size(), y.colorKeys.size());
    for (size_t k = 0; k < x.colorKeys.size(); ++k) {
      EXPECT_EQ(x.colorKeys[k].time, y.colorKeys[k].time);
      EXPECT_EQ(0, std::memcmp(x.colorKeys[k].rgba, y.colorKeys[k].rgba, sizeof x.colorKeys[k].rgba));
    }
    EXPECT_EQ(x.blend, y.blend);
    EXPECT_EQ(x.drawLayer, y.drawLayer);
    EXPECT_EQ(x.renderGroup, y.renderGroup);
    EXPECT_EQ(x.startTriggers, y.startTriggers);
    EXPECT_EQ(x.stopTriggers, y.stopTriggers);
    EXPECT_EQ(x.bounce, y.bounce);
    EXPECT_EQ(x.restitution, y.restitution);
    EXPECT_EQ(x.collisionMask, y.collisionMask);
    EXPECT_EQ(x.soundCue, y.soundCue);
    EXPECT_EQ(x.soundValue, y.soundValue);
    EXPECT_EQ(x.displayBit, y.displayBit);
    EXPECT_EQ(x.flipbookColumns, y.flipbookColumns);
    EXPECT_EQ(x.flipbookRows, y.flipbookRows);
  }
}

// The effect is built by a function rather than stored, so that it is made inside the loop under
// the case's trace label.
struct EffectFileRoundTripCase {
  const char* label;
  std::function<EffectDescription()> make;
};

// Goes from description to bytes, back to a description, and to bytes again. The field comparison
// catches values that are lost or swapped, and the second write also covers bytes that no
// description field is compared for.
TEST(EffectFile, WhatTheWriterWritesTheReaderGivesBack) {
  const std::vector<EffectFileRoundTripCase> cases = {
      {"one emitter", effectFileTestEffect},
      {"every field away from its default", effectFileTestFullEffect},
      {"the most emitters, each with a sound cue",
       [] {
         EffectDescription effect = effectFileTestEffect();
         // The longest name that is allowed, which pushes the texts as far apart as the format
         // lets them go in this case.
         effect.name = std::string(sprite_particles::kEffectMaxNameLength, 'n');
         effect.emitters.clear();
         for (uint32_t i = 0; i < sprite_particles::kEffectMaxEmitters; ++i) {
           EmitterDescription e = effectFileTestEmitter();
           // Cue, layer and sound value differ between neighbouring emitters, so records read in
           // the wrong order or with another record's text would show. The cues also vary in
           // length: "cue_9" has 5 bytes and "cue_10" has 6, so text offsets cannot be a fixed
           // step.
           e.soundCue = "cue_" + std::to_string(i);
           // The modulo keeps the layer within 0 to 15: emitter 17 gets layer 1.
           e.drawLayer = uint8_t(i % 16);
           e.soundValue = int32_t(i);
           effect.emitters.push_back(e);
         }
         return effect;
       }},
      {"a burst only, one key each",
       [] {
         EffectDescription effect = effectFileTestEffect();
         // A rate of 0 is accepted only together with a burst, so the burst count below must not
         // be 0.
         effect.emitters[0].ratePerSecond = 0.0f;
         effect.emitters[0].burstCount = 1;
         // Keeps the key at time 0 and drops the one at time 1, which shows that a curve need not
         // reach the end of the time range.
         effect.emitters[0].sizeKeys.resize(1);
         effect.emitters[0].colorKeys.resize(1);
         return effect;
       }},
  };
  for (const EffectFileRoundTripCase& c : cases) {
    SCOPED_TRACE(c.label);
    const EffectDescription written = c.make();
    std::string error;
    const std::vector<uint8_t> bytes = sprite_particles::writeEffectFile(written, &error);
    // An empty result is how the writer reports a refusal, with the reason in the error text.
    ASSERT_FALSE(bytes.empty()) << error;
    const sprite_particles::EffectFileResult read = sprite_particles::readEffectFile(bytes.data(), bytes.size());
    ASSERT_TRUE(read.ok) << read.error;
    expectSameEffect(written, read.effect);
    // Writing what was read gives the same bytes.
    EXPECT_EQ(sprite_particles::writeEffectFile(read.effect), bytes);
  }
}

// The expected text is a fragment of the message, and the change is applied to an effect that is
// otherwise valid, so the refusal comes from that change.
struct EffectFileDescriptionRefusal {
  const char* expected;
  std::function<void(EffectDescription&)> change;
};

TEST(EffectFile, TheWriterRefusesADescriptionOutsideItsBounds) {
  // The fragments also pin down the order of the checks and what they report. Resizing to 9 colour
  // keys appends default keys, yet the count must be named rather than a key. A start mask of 5
  // against a defined mask of 1 must report just the undefined bit, 5 & ~1 = 4. The name with a
  // zero byte is built with an explicit length of 3, since a plain C string would end after the
  // "a".
  const std::vector<EffectFileDescriptionRefusal> cases = {
      {"name is empty", [](EffectDescription& d) { d.name.clear(); }},
      {"name is 256 bytes long", [](EffectDescription& d) { d.name.assign(256, 'x'); }},
      {"name holds a zero byte", [](EffectDescription& d) { d.name = std::string("a\0b", 3); }},
      {"0 emitters", [](EffectDescription& d) { d.emitters.clear(); }},
      {"33 emitters", [](EffectDescription& d) { d.emitters.resize(33, d.emitters[0]); }},
      {"emitter 0: max count 0", [](EffectDescription& d) { d.emitters[0].maxCount = 0; }},
      {"max count 65537", [](EffectDescription& d) { d.emitters[0].maxCount = 65537; }},
      {"emits nothing", [](EffectDescription& d) { d.emitters[0].ratePerSecond = 0.0f; }},
      {"rate nan", [](EffectDescription& d) { d.emitters[0].ratePerSecond = std::numeric_limits<float>::quiet_NaN(); }},
      {"life range 0.5..0.25", [](EffectDescription& d) { d.emitters[0].lifeMin = 0.5f, d.emitters[0].lifeMax = 0.25f; }},
      {"life range 0..1", [](EffectDescription& d) { d.emitters[0].lifeMin = 0.0f; }},
      {"speed range 2..1", [](EffectDescription& d) { d.emitters[0].speedMin = 2.0f, d.emitters[0].speedMax = 1.0f; }},
      {"direction is zero", [](EffectDescription& d) { d.emitters[0].direction[1] = 0.0f; }},
      {"cone angle 4", [](EffectDescription& d) { d.emitters[0].coneAngle = 4.0f; }},
      {"gravity is not finite",
       [](EffectDescription& d) { d.emitters[0].gravity[1] = std::numeric_limits<float>::infinity(); }},
      {"0 size keys", [](EffectDescription& d) { d.emitters[0].sizeKeys.clear(); }},
      {"9 colour keys", [](EffectDescription& d) { d.emitters[0].colorKeys.resize(9); }},
      {"size key 1: time 0.5 comes before",
       [](EffectDescription& d) { d.emitters[0].sizeKeys = {SizeKey{0.75f, 1.0f}, SizeKey{0.5f, 1.0f}}; }},
      {"colour key 0: time 1.5 is outside", [](EffectDescription& d) { d.emitters[0].colorKeys[0].time = 1.5f; }},
      {"colour key 1: a value is negative", [](EffectDescription& d) { d.emitters[0].colorKeys[1].rgba[2] = -1.0f; }},
      {"blend 2", [](EffectDescription& d) { d.emitters[0].blend = EffectBlend(2); }},
      {"draw layer 16", [](EffectDescription& d) { d.emitters[0].drawLayer = 16; }},
      {"render group 3", [](EffectDescription& d) { d.emitters[0].renderGroup = 3; }},
      {"restitution 1.5", [](EffectDescription& d) { d.emitters[0].restitution = 1.5f; }},
      {"sound cue is 300 bytes long", [](EffectDescription& d) { d.emitters[0].soundCue.assign(300, 's'); }},
      {"display bit 16", [](EffectDescription& d) { d.emitters[0].displayBit = 16; }},
      {"flipbook 17x1", [](EffectDescription& d) { d.emitters[0].flipbookColumns = 17; }},
      {"flipbook 1x0", [](EffectDescription& d) { d.emitters[0].flipbookRows = 0; }},
      {"waits for triggers 0x00000004 the effect does not define",
       [](EffectDescription& d) { d.triggerMask = 1, d.emitters[0].startTriggers = 5; }},
      {"waits for triggers 0x00000002",
       [](EffectDescription& d) { d.emitters[0].stopTriggers = 2; }},
  };
  for (const EffectFileDescriptionRefusal& c : cases) {
    SCOPED_TRACE(c.expected);
    // Built anew for each case, so one case's change cannot reach the next.
    EffectDescription effect = effectFileTestEffect();
    c.change(effect);
    std::string error;
    EXPECT_TRUE(sprite_particles::writeEffectFile(effect, &error).empty());
    EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    EXPECT_NE(error.find("refused"), std::string::npos) << error;
  }
}

// Overwrites four bytes with the value in little-endian order, whatever the host's own order:
// 4294967200 is 0xFFFFFFA0 and is stored as A0 FF FF FF. There is no bounds check, so at + 4 must
// not exceed the size.
void effectFilePutWord(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  for (int b = 0; b < 4; ++b) bytes[at + b] = uint8_t(value >> (8 * b));
}

float effectFileNaN() { return std::numeric_limits<float>::quiet_NaN(); }

// Shared by the effect and the texture reader tests. The change works on the raw bytes, so it can
// produce states that the writers refuse to write.
struct EffectFileCorruption {
  const char* expected;
  std::function<void(std::vector<uint8_t>&)> change;
};

// The fixture: a file of the full effect, 40-byte header, one 324-byte record at 40, texts at 364.
TEST(EffectFile, TheReaderRefusesEachCorruption) {
  // Header offsets patched here: magic at 0, version at 4, header size at 6, trigger mask at 12,
  // name offset and length at 16 and 20, emitter count, record offset and record size at 24, 28
  // and 32, a reserved word at 36. From 40 on the patches hit emitter 0. The huge values test for
  // wrap-around: in 32 bits, name offset 4294967295 + 11 becomes 10, record offset 4294967200 +
  // 324 becomes 228 and cue offset 4294967290 + 6 becomes 0, all of which would seem to lie inside
  // the 381 bytes.
  const std::vector<EffectFileCorruption> cases = {
      {"0 bytes is shorter than the 40-byte header", [](std::vector<uint8_t>& b) { b.clear(); }},
      {"39 bytes is shorter", [](std::vector<uint8_t>& b) { b.resize(39); }},
      {"no \"VFXB\" magic", [](std::vector<uint8_t>& b) { b[3] = 'X'; }},
      {"version 2 (this reader reads 1)", [](std::vector<uint8_t>& b) { b[4] = 2; }},
      {"header size 41", [](std::vector<uint8_t>& b) { b[6] = 41; }},
      {"the header gives", [](std::vector<uint8_t>& b) { b.push_back(0); }},
      {"the header gives 381 bytes, the file has 380", [](std::vector<uint8_t>& b) { b.pop_back(); }},
      {"reserved header word", [](std::vector<uint8_t>& b) { b[36] = 1; }},
      {"name (offset 4294967295, 11 bytes) is outside",
       [](std::vector<uint8_t>& b) { effectFilePutWord(b, 16, 0xFFFFFFFFu); }},
      {"name (offset 364, 4294967295 bytes)", [](std::vector<uint8_t>& b) { effectFilePutWord(b, 20, 0xFFFFFFFFu); }},
      {"name (offset 364, 100 bytes) is outside", [](std::vector<uint8_t>& b) { effectFilePutWord(b, 20, 100); }},
      {"0 emitters (1-32)", [](std::vector<uint8_t>& b) { effectFilePutWord(b, 24, 0); }},
      {"4294967295 emitters", [](std::vector<uint8_t>& b) { effectFilePutWord(b, 24, 0xFFFFFFFFu); }},
      {"2 emitter records at offset 40 run past", [](std::vector<uint8_t>& b) { effectFilePutWord(b, 24, 2); }},
      {"1 emitter records at offset 4294967200 run past",
       [](std::vector<uint8_t>& b) { effectFilePutWord(b, 28, 4294967200u); }},
      {"emitter record size 323", [](std::vector<uint8_t>& b) { effectFilePutWord(b, 32, 323); }},
      {"emitter 0: max count 0", [](std::vector<uint8_t>& b) { effectFilePutWord(b, 40, 0); }},
      {"emitter 0: rate nan", [](std::vector<uint8_t>& b) {
         // The bit pattern is copied with memcpy because converting a NaN to an integer by value
         // is undefined. Offset 48 is the rate, 8 bytes into the record.
         float nan = effectFileNaN();
         uint32_t bits;
         std::memcpy(&bits, &nan, 4);
         effectFilePutWord(b, 48, bits);
       }},
      {"emitter 0: sound cue (offset 4294967290, 6 bytes) is outside",
       [](std::vector<uint8_t>& b) { effectFilePutWord(b, 120, 4294967290u); }},
      {"emitter 0: blend 7", [](std::vector<uint8_t>& b) { b[128] = 7; }},
      {"emitter 0: draw layer 200", [](std::vector<uint8_t>& b) { b[129] = 200; }},
      {"emitter 0: unknown flags 0x03", [](std::vector<uint8_t>& b) { b[131] = 3; }},
      {"emitter 0: 9 size and 8 colour keys", [](std::vector<uint8_t>& b) { b[135] = 9; }},
      {"emitter 0: 8 size and 255 colour keys", [](std::vector<uint8_t>& b) { b[136] = 255; }},
      {"emitter 0: 0 size keys", [](std::vector<uint8_t>& b) { b[135] = 0; }},
      {"emitter 0: reserved bytes", [](std::vector<uint8_t>& b) { b[138] = 1; }},
      {"emitter 0: waits for triggers 0x00000001",
       [](std::vector<uint8_t>& b) { effectFilePutWord(b, 12, 0x80000004u); }},
  };
  const std::vector<uint8_t> good = sprite_particles::writeEffectFile(effectFileTestFullEffect());
  // The patches above rely on this layout: header, one record, the 11-byte name and the 6-byte
  // cue, 381 bytes with nothing between or after them. If the size differs the offsets mean
  // something else, so the test stops.
  ASSERT_EQ(good.size(), 40u + 324u + 11u + 6u);
  for (const EffectFileCorruption& c : cases) {
    SCOPED_TRACE(c.expected);
    // Shrinking a vector keeps its storage, so after pop_back or resize this copy still owns the
    // bytes past its end and could hide a read beyond them.
    std::vector<uint8_t> bytes = good;
    c.change(bytes);
    // An exact-size copy, so that a read past the end shows under the address sanitizer.
    const std::vector<uint8_t> exact(bytes.begin(), bytes.end());
    // In the cleared case data() may be null with a size of 0, and the reader must still answer
    // with its text about the length.
    const sprite_particles::EffectFileResult read = sprite_particles::readEffectFile(exact.data(), exact.size());
    EXPECT_FALSE(read.ok);
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // message begins with the prefix.
    EXPECT_EQ(read.error.rfind("effect file refused: ", 0), 0u) << read.error;
    EXPECT_NE(read.error.find(c.expected), std::string::npos) << read.error;
  }
  // A null pointer must be refused even when the size given with it claims there are bytes.
  EXPECT_FALSE(sprite_particles::readEffectFile(nullptr, 100).ok);
}

// Covers the writer's three outcomes: a DDS payload gives header plus payload, empty input gives a
// valid file of just the header, and anything that is not DDS gives an empty result with an error.
TEST(EffectFile, ATextureFileCarriesItsDdsBytesOrNone) {
  const std::vector<uint8_t> dds = sprite_particles::makeSoftSpriteDds(16);
  std::string error;
  const std::vector<uint8_t> file = sprite_particles::writeTextureFile(dds, &error);
  ASSERT_EQ(file.size(), 16u + dds.size()) << error;
  const sprite_particles::TextureFileResult read = sprite_particles::readTextureFile(file.data(), file.size());
  ASSERT_TRUE(read.ok) << read.error;
  // The result is a view into the caller's buffer and not a copy, so the file bytes must outlive
  // it.
  EXPECT_EQ(read.dds.data(), file.data() + 16);
  EXPECT_EQ(std::vector<uint8_t>(read.dds.begin(), read.dds.end()), dds);

  // No texture is a valid state and differs from a refusal: 16 bytes come back, not an empty
  // vector.
  const std::vector<uint8_t> white = sprite_particles::writeTextureFile({});
  ASSERT_EQ(white.size(), 16u);
  const sprite_particles::TextureFileResult none = sprite_particles::readTextureFile(white.data(), white.size());
  ASSERT_TRUE(none.ok) << none.error;
  EXPECT_TRUE(none.dds.empty());

  // 200 bytes of value 7, longer than a 128-byte DDS header, so it is the content that has to be
  // refused and not the length.
  const std::vector<uint8_t> notDds(200, 7);
  EXPECT_TRUE(sprite_particles::writeTextureFile(notDds, &error).empty());
  EXPECT_NE(error.find("no DDS file"), std::string::npos) << error;
}

TEST(EffectFile, TheTextureReaderRefusesEachCorruption) {
  // Offset and length must end exactly at the end of the file: 16 + 1152 = 1168. Length 4294967295
  // would wrap to 15 in 32 bits. The last case shortens the payload to 100 bytes and corrects the
  // length word to match, so that the length check passes and the DDS check has to catch it. The
  // patch at 20 hits the DDS header's own size field, which must be 124.
  const std::vector<EffectFileCorruption> cases = {
      {"15 bytes is shorter than the 16-byte header", [](std::vector<uint8_t>& b) { b.resize(15); }},
      {"no \"VFXT\" magic", [](std::vector<uint8_t>& b) { b[0] = 'v'; }},
      {"version 0", [](std::vector<uint8_t>& b) { b[4] = 0; }},
      {"header size 32", [](std::vector<uint8_t>& b) { b[6] = 32; }},
      {"(offset 17, 1152 bytes) do not fill", [](std::vector<uint8_t>& b) { b[8] = 17; }},
      {"(offset 16, 4294967295 bytes) do not fill",
       [](std::vector<uint8_t>& b) { effectFilePutWord(b, 12, 0xFFFFFFFFu); }},
      {"(offset 16, 1152 bytes) do not fill the file of 1167", [](std::vector<uint8_t>& b) { b.pop_back(); }},
      {"no \"DDS \" magic", [](std::vector<uint8_t>& b) { b[16] = 'd'; }},
      {"no \"DDS \" magic", [](std::vector<uint8_t>& b) { b[20] = 123; }},
      {"no \"DDS \" magic", [](std::vector<uint8_t>& b) { b.resize(16 + 100), effectFilePutWord(b, 12, 100); }},
  };
  const std::vector<uint8_t> good = sprite_particles::writeTextureFile(sprite_particles::makeSoftSpriteDds(16));
  // 1152 is the 128-byte DDS header plus 16 x 16 pixels of 4 bytes; the expected texts quote this
  // number.
  ASSERT_EQ(good.size(), 16u + 1152u);
  for (const EffectFileCorruption& c : cases) {
    SCOPED_TRACE(c.expected);
    std::vector<uint8_t> bytes = good;
    c.change(bytes);
    const std::vector<uint8_t> exact(bytes.begin(), bytes.end());
    const sprite_particles::TextureFileResult read = sprite_particles::readTextureFile(exact.data(), exact.size());
    EXPECT_FALSE(read.ok);
    // A refused file must not hand out a view of its bytes.
    EXPECT_TRUE(read.dds.empty());
    EXPECT_NE(read.error.find(c.expected), std::string::npos) << read.error;
  }
}

TEST(EffectFile, TheSoftSpriteIsOpaqueWhiteInTheMiddleAndClearAtTheEdge) {
  const uint32_t size = 32;
  const std::vector<uint8_t> dds = sprite_particles::makeSoftSpriteDds(size);
  ASSERT_EQ(dds.size(), 128u + size * size * 4);
  // Rows are stored without padding after the 128-byte header, and byte 3 of a pixel is its alpha.
  // Pixel (16, 16) starts at 128 + (16 * 32 + 16) * 4 = 2240.
  auto pixel = [&](uint32_t x, uint32_t y) { return dds.data() + 128 + (y * size + x) * 4; };
  EXPECT_EQ(pixel(16, 16)[0], 255);
  // With an even size the middle falls between pixels 15 and 16, so no pixel sits exactly on it
  // and alpha may be slightly below 255.
  EXPECT_GE(pixel(16, 16)[3], 250);  // the middle
  EXPECT_EQ(pixel(0, 0)[3], 0);      // a corner lies outside the circle
  EXPECT_LE(pixel(0, 16)[3], 1);      // the outermost pixel of a row through the middle
  // Alpha falls steadily from the middle outwards.
  for (uint32_t x = 17; x < size; ++x) EXPECT_LE(pixel(x, 16)[3], pixel(x - 1, 16)[3]) << x;
  // Halfway between the middle and the edge alpha must lie strictly between the extremes, which a
  // hard-edged disc would fail.
  EXPECT_GT(pixel(24, 16)[3], 0);
  EXPECT_LT(pixel(24, 16)[3], 255);
}

// A file that cannot be opened yields an empty vector, which the readers then refuse, so the test
// fails with their message. Stream buffer iterators and binary mode keep whitespace and line ends
// as they are.
std::vector<uint8_t> effectFileTestReadBaked(const std::string& name) {
  std::ifstream in(std::string(QEL_BAKED_SCENES_DIR) + "/effects/" + name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The fixtures the build bakes from spark/sprite_particles/tests/data/*.json read back as their
// JSON says.
TEST(EffectFile, TheBakedFixturesReadBackAsTheirJsonDescribesThem) {
  struct Fixture {
    const char* name;
    size_t emitters;
    uint32_t triggerMask;
    uint32_t textureSize;  // pixels of the soft sprite; 0: none
    std::function<void(const EffectDescription&)> check;
  };
  const std::vector<Fixture> fixtures = {
      {"additive_burst", 1, 0, 32,
       [](const EffectDescription& d) {
         const EmitterDescription& e = d.emitters[0];
         EXPECT_EQ(e.burstCount, 200u);
         EXPECT_EQ(e.ratePerSecond, 0.0f);
         EXPECT_EQ(e.blend, EffectBlend::Additive);
         // The double pi / 4 has no exact float, so the comparison needs a tolerance; the rounding
         // error is about 2e-8.
         EXPECT_NEAR(e.coneAngle, std::numbers::pi / 4, 1e-6);
         // Returns from this lambda alone and guards the access to key 1 below.
         ASSERT_EQ(e.colorKeys.size(), 2u);
         EXPECT_EQ(e.colorKeys[1].rgba[3], 0.0f);
       }},
      {"alpha_smoke", 1, 0, 64,
       [](const EffectDescription& d) {
         const EmitterDescription& e = d.emitters[0];
         EXPECT_EQ(e.blend, EffectBlend::Alpha);
         EXPECT_EQ(e.ratePerSecond, 40.0f);
         EXPECT_EQ(e.gravity[1], 0.5f);
         EXPECT_EQ(e.drawLayer, 1);
         EXPECT_EQ(e.displayBit, 1);
         EXPECT_EQ(e.colorKeys.size(), 3u);
       }},
      {"bounce_sparks", 1, 0, 16,
       [](const EffectDescription& d) {
         const EmitterDescription& e = d.emitters[0];
         EXPECT_TRUE(e.bounce);
         EXPECT_EQ(e.restitution, 0.6f);
         // -1 has all bits set.
         EXPECT_EQ(e.collisionMask, -1);
         EXPECT_EQ(e.gravity[1], -9.8f);
       }},
      {"triggered", 2, 0x5, 32,
       [](const EffectDescription& d) {
         // The two start triggers together make up the fixture's mask: 0x1 | 0x4 = 0x5. Trigger
         // 0x1 starts emitter 0 and stops emitter 1.
         EXPECT_EQ(d.emitters[0].startTriggers, 0x1u);
         EXPECT_EQ(d.emitters[1].startTriggers, 0x4u);
         EXPECT_EQ(d.emitters[1].stopTriggers, 0x1u);
       }},
      {"sound_pop", 1, 0, 0,
       [](const EffectDescription& d) {
         EXPECT_EQ(d.emitters[0].soundCue, "se_pop");
         EXPECT_EQ(d.emitters[0].soundValue, 2);
       }},
      {"sprite_field", 1, 0, 8,
       [](const EffectDescription& d) {
         EXPECT_EQ(d.emitters[0].burstCount, 500u);
         EXPECT_EQ(d.emitters[0].maxCount, 500u);
         EXPECT_EQ(d.emitters[0].lifeMin, 60.0f);
       }},
  };
  for (const Fixture& f : fixtures) {
    SCOPED_TRACE(f.name);
    const std::vector<uint8_t> effect = effectFileTestReadBaked(std::string(f.name) + ".vfxb");
    const sprite_particles::EffectFileResult read = sprite_particles::readEffectFile(effect.data(), effect.size());
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(read.effect.name, f.name);  // the output's stem
    EXPECT_EQ(read.effect.triggerMask, f.triggerMask);
    // Must come before the check, which indexes the emitters without looking at their count.
    ASSERT_EQ(read.effect.emitters.size(), f.emitters);
    f.check(read.effect);
    const std::vector<uint8_t> texture = effectFileTestReadBaked(std::string(f.name) + ".desktop.vfxt");
    const sprite_particles::TextureFileResult dds = sprite_particles::readTextureFile(texture.data(), texture.size());
    ASSERT_TRUE(dds.ok) << dds.error;
    // A fixture without a sprite still has a texture file; it reads as valid with no DDS bytes.
    if (f.textureSize == 0) {
      EXPECT_TRUE(dds.dds.empty());
    } else {
      // The sprite is generated again and compared byte for byte, so changing its generator means
      // baking the fixtures again.
      const std::vector<uint8_t> expected = sprite_particles::makeSoftSpriteDds(f.textureSize);
      EXPECT_EQ(std::vector<uint8_t>(dds.dds.begin(), dds.dds.end()), expected);
    }
  }
}

}  // namespace
