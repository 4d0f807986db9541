/*
 * Checks the kwd container by writing files in memory and preparing them in place, where prepare
 * finds the payload, deciphers it if needed and reports the loop points. The cipher is also tested
 * alone against stored bytes, and damaged headers must be refused without a byte changed. Key
 * material set through KwdSettings reaches later cipher calls as shared state, so a test that
 * replaces it has to put the defaults back.
 */
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mkmedia/src/sound/kwd/kwdcontainer.h"
#include "mkmedia/src/sound/kwd/kwdkeys.h"
#include "mkmedia/tests/fixtures.h"
#include "mkmedia/kwdsettings.h"

namespace {

using namespace mk::sound;

// The stored golden bytes below were made with these parameters, so changing one of them breaks
// those rows.
const uint8_t kParams[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

std::vector<uint8_t> bytesOf(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

struct PrepareCase {
  int version;
  bool loop;
  bool cipher;
};

class KwdPrepare : public ::testing::TestWithParam<PrepareCase> {};

// Versions 1 and 2, plain and enciphered, all give back the payload, once.
TEST_P(KwdPrepare, GivesThePayloadAndPreparesOnce) {
  const PrepareCase& c = GetParam();
  const std::vector<uint8_t> payload = mk_test::readFixture("pos_mono.wav");
  ASSERT_FALSE(payload.empty());
  kwd::WriteOptions options;
  options.version = c.version;
  options.loop = c.loop;
  // End and start differ, so a mix-up of the two fields would show in the checks after prepare.
  options.loopEnd = 1000;
  options.loopStart = 200;
  options.cipherParams = c.cipher ? kParams : nullptr;
  std::vector<uint8_t> file = kwd::write(payload.data(), int(payload.size()), options);
  // The payload follows a 12-byte header and one 16-byte entry each for loop and cipher: 12 with
  // neither, 28 with one, 44 with both.
  const size_t offset = size_t(12 + 16 * ((c.loop ? 1 : 0) + (c.cipher ? 1 : 0)));
  // The first 64 bytes must differ from the plain payload exactly when a cipher was asked for. The
  // fixture has to be at least that long.
  EXPECT_EQ(std::memcmp(file.data() + offset, payload.data(), 64) != 0, c.cipher);

  kwd::Prepared prepared;
  ASSERT_TRUE(kwd::prepare(file.data(), int(file.size()), &prepared));
  EXPECT_TRUE(prepared.container);
  EXPECT_EQ(prepared.payloadOffset, 12 + 16 * ((c.loop ? 1 : 0) + (c.cipher ? 1 : 0)));
  EXPECT_EQ(file[0], 0);
  // The file may run on past the payload, so only the payload's own length is compared.
  ASSERT_GE(file.size() - size_t(prepared.payloadOffset), payload.size());
  EXPECT_EQ(std::memcmp(file.data() + prepared.payloadOffset, payload.data(), payload.size()), 0);
  EXPECT_EQ(prepared.hasLoop, c.loop);
  if (c.loop) {
    EXPECT_EQ(prepared.loopEnd, 1000);
    EXPECT_EQ(prepared.loopStart, 200);
  }

  // A second prepare on the same buffer must not decipher again, which would scramble the payload
  // that the first call made plain.
  const std::vector<uint8_t> once = file;
  kwd::Prepared again;
  ASSERT_TRUE(kwd::prepare(file.data(), int(file.size()), &again));
  EXPECT_EQ(file, once);
  EXPECT_EQ(again.payloadOffset, prepared.payloadOffset);
  EXPECT_EQ(again.loopEnd, prepared.loopEnd);
}

INSTANTIATE_TEST_SUITE_P(Files, KwdPrepare,
                         ::testing::Values(PrepareCase{1, false, false}, PrepareCase{2, false, false},
                                           PrepareCase{1, true, true}, PrepareCase{2, true, true},
                                           PrepareCase{2, false, true}));

// Bytes enciphered with the project's default key material and table. Written files depend on
// them: these rows must never change.
TEST(KwdCipher, StoredGoldenBlocksStayReadable) {
  // The text is 16 bytes long, two whole 8-byte blocks, so no tail is involved here.
  const std::vector<uint8_t> plain = bytesOf("kwd golden block");
  const std::vector<uint8_t> golden = {222, 147, 40, 132, 228, 142, 67, 12, 100, 201, 21, 114, 57, 98, 37, 79};
  std::vector<uint8_t> data = plain;
  kwd::encipherPayload(data.data(), int(data.size()), kParams);
  EXPECT_EQ(data, golden);
  kwd::decipherPayload(data.data(), int(data.size()), kParams);
  EXPECT_EQ(data, plain);

  // 13 bytes: one block and a 5-byte tail deciphered as the low bits of one block.
  std::vector<uint8_t> thirteen = bytesOf("thirteen byte");
  kwd::decipherPayload(thirteen.data(), 13, kParams);
  const std::vector<uint8_t> goldenThirteen = {173, 122, 64, 144, 254, 9, 64, 196, 59, 248, 205, 251, 106};
  EXPECT_EQ(thirteen, goldenThirteen);
}

TEST(KwdCipher, SettingsReplaceTheDefaults) {
  std::vector<uint8_t> material(kwd::defaultKeyMaterial(), kwd::defaultKeyMaterial() + kwd::kKeyMaterialBytes);
  const std::vector<uint8_t> plain = bytesOf("settings");
  std::vector<uint8_t> withDefaults = plain, withOther = plain, restored = plain;
  kwd::encipherPayload(withDefaults.data(), 8, kParams);
  // One flipped bit in the material must be enough to change the enciphered block.
  material[100] ^= 1;
  KwdSettings::setKeyMaterial(material.data());
  kwd::encipherPayload(withOther.data(), 8, kParams);
  // Null brings the default material back. Without this call the tests that run later in the
  // process would use the altered key.
  KwdSettings::setKeyMaterial(nullptr);
  kwd::encipherPayload(restored.data(), 8, kParams);
  EXPECT_NE(withOther, withDefaults);
  EXPECT_EQ(restored, withDefaults);
}

// The damage is applied to a well-formed file, so each row breaks one thing only.
struct MalformedCase {
  const char* what;
  std::function<void(std::vector<uint8_t>&)> damage;
};

class KwdMalformed : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(KwdMalformed, HeaderOutsideTheBlockIsRefusedUntouched) {
  const std::vector<uint8_t> payload = bytesOf("RIFF....WAVEpayload");
  kwd::WriteOptions options;
  options.loop = true;
  std::vector<uint8_t> file = kwd::write(payload.data(), int(payload.size()), options);
  GetParam().damage(file);
  // Copied after the damage: the refusal must leave the buffer as it was handed in, not as it was
  // written.
  const std::vector<uint8_t> before = file;
  EXPECT_FALSE(kwd::prepare(file.data(), int(file.size()), nullptr)) << GetParam().what;
  EXPECT_EQ(file, before);
}

// With one loop entry the payload starts at 12 + 16 = 28. An offset of 20 therefore falls inside
// the entry, 0x7F in the next higher byte adds 32512, and 10 bytes are less than the fixed header.
INSTANTIATE_TEST_SUITE_P(
    Rows, KwdMalformed,
    ::testing::Values(MalformedCase{"entries past the end", [](std::vector<uint8_t>& f) { f[7] = 200; }},
                      MalformedCase{"offset past the end", [](std::vector<uint8_t>& f) { f[10] = 0x7F; }},
                      MalformedCase{"offset inside the entries", [](std::vector<uint8_t>& f) { f[11] = 20; }},
                      MalformedCase{"header cut short", [](std::vector<uint8_t>& f) { f.resize(10); }}));

// A file without the container is a success, not an error: the payload simply starts at 0, so a
// caller can treat both kinds alike.
TEST(Kwd, BarePayloadIsNoContainer) {
  std::vector<uint8_t> ogg = bytesOf("OggS and more");
  kwd::Prepared prepared;
  ASSERT_TRUE(kwd::prepare(ogg.data(), int(ogg.size()), &prepared));
  EXPECT_FALSE(prepared.container);
  EXPECT_EQ(prepared.payloadOffset, 0);
}

}  // namespace
