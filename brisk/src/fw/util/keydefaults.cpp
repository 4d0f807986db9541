// The built-in values of the key settings: the project's own, generated once. Every default of the
// record lives in this file; tools and the game take them through keySettings().
#include "brisk/fw/util/keysettings.h"

#include <cstring>

namespace brisk::fw::util {
namespace {

constexpr std::array<uint8_t, KeySettings::kArchiveTableSize> kArchiveTable = {
    0xdf, 0xda, 0x27, 0x47, 0x32, 0x52, 0xf8, 0x93, 0x79, 0xa3, 0x7e, 0xc4,
    0xc3, 0x32, 0x75, 0x83, 0xbc, 0x1e, 0x53, 0x38, 0xad, 0xb3, 0xf3, 0x85,
    0x42, 0x96, 0x54, 0x20, 0xb1, 0x16, 0x75, 0x41, 0x28, 0xd8, 0xae, 0x66,
    0x75, 0x61, 0xa7, 0x8d, 0xb9, 0x8a, 0x3e, 0x7e, 0x0e, 0x49, 0x3f, 0xb3,
    0xa4, 0x10, 0x09, 0x8f, 0xdc, 0x6f, 0xb2, 0x2d, 0x2f, 0xcc, 0x94, 0x13,
    0x0d, 0xfb, 0xb8, 0xe5, 0x08, 0xdf, 0x91, 0x43, 0x3c, 0xf4, 0xbc, 0x11,
    0xa3, 0x0e, 0x18, 0xc7, 0x78, 0xa5, 0x98, 0x67, 0x0a, 0x31, 0xa3, 0xdc,
    0x71, 0x23, 0x02, 0x4d, 0xf1, 0x31, 0xb5, 0x47, 0xf7, 0x49, 0x93, 0x42,
    0xf1, 0xb1, 0x61, 0xdf, 0xda, 0x0c, 0xa6, 0xcd, 0x21, 0xb1, 0xdd, 0x70,
    0x57, 0x94, 0x0c, 0x8b, 0x43, 0xd2, 0x36, 0xce, 0xf5, 0xcb, 0xdb, 0x85,
    0x3b, 0x25, 0x61, 0x09, 0x31, 0xf2, 0x99, 0x45,
};
constexpr uint8_t kArchiveInitialByte = 0x9c;
constexpr std::array<uint8_t, 4> kPackCrcSeed = {0xf8, 0x7e, 0x49, 0xc2};
// The stored keystream is the output of xorshift64* from this seed: 64 KiB of fixed bytes without
// 64 KiB of source text.
constexpr uint64_t kPackKeystreamGeneratorSeed = 0xc6137e59b7297215ull;
// The cipher table and the packet key table come from the same generator, from their own seeds.
constexpr uint64_t kCipherTableGeneratorSeed = 0x5d0e8a41c97f23b6ull;
constexpr uint64_t kPacketKeyTableGeneratorSeed = 0x93b47c1fe2086ad5ull;
constexpr char kPacketDigestText[] =
    "<3y+nO;KThW4[emgiHGUv3s%{Y9X.k*&:kWA!w6OK}&=8A=q@ZP6xU.0y+A1-tgLLAY<Rq+k]$]>HL7X7la/:G@:*jA";
constexpr char kAccountKeyCheck[] =
    "!atHfL7!bnK[a+aPl}{%avcRA?Q8KmC0(Z4z{nWVgEZk88.[a3r?y*hiB4L.z4BOI1b:kTO:$BC~pA.=27SmbIST/wO!N[";
constexpr char kSecureBlockPepper[] = "L/TZ%CzGY(tFe_BmI[+,#~[mGvl#xg#R";
constexpr char kPackStringKey[] = "tq4Wn8Zr";  // with its NUL: 9 bytes
constexpr char kSaveDirectoryKey[] = "F1A86C3E02C6D93A5C8E31F6B0D74A29";
constexpr char kUserDirectorySalt[] = "5E1B0A96F3D27C48E0B6A1F59D3C7284";
constexpr char kResponderStampText[] = "_s>Pnhj_E8T$:-[%LL.&moR7$jcd3Z6&";
constexpr char kResponderDigestText[] =
    "I/25|?mH>n~]hd0O0?Af3k^*_RY(^Wqu;_8F.ebQ_Vi0|i8s{J_Nw!i+NJ=1!+b(>?U@=VVl]<2:b9Jh0yz.gL69!xG@+S}T";
constexpr uint64_t kResponderLengthKeyTableGeneratorSeed = 0x954255e55c765ec4ull;
constexpr uint64_t kResponderXorTableGeneratorSeed = 0x464125a45b4babffull;
constexpr uint64_t kResponderCipherTableGeneratorSeed = 0xa7b1272c45f0ef36ull;
constexpr char kHiScoreSealKey[] = "C45347D2A958E0B2D636322D7FDB5314";
constexpr std::array<uint8_t, KeySettings::kApplicationKeySize> kApplicationKey = {
    0xf8, 0xff, 0x0b, 0x3f, 0x73, 0x07, 0xd3, 0xe5, 0x0f, 0x89, 0x8e, 0x57, 0xc6, 0x46, 0xb2, 0x3c,
};

template <size_t N>
void fillGenerated(std::array<uint8_t, N>& out, uint64_t seed) {
  uint64_t state = seed;
  for (size_t i = 0; i < N; i += 8) {
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    const uint64_t value = state * 0x2545F4914F6CDD1Dull;
    for (size_t k = 0; k < 8 && i + k < N; ++k) out[i + k] = uint8_t(value >> (8 * k));
  }
}

template <size_t N, size_t M>
void fillText(std::array<uint8_t, N>& out, const char (&text)[M]) {
  static_assert(M == N || M == N + 1, "a text setting holds the whole text");
  std::memcpy(out.data(), text, N);
}

KeySettings buildDefaults() {
  KeySettings settings{};
  fillGenerated(settings.packKeystream, kPackKeystreamGeneratorSeed);
  settings.packCrcSeed = kPackCrcSeed;
  settings.archiveTable = kArchiveTable;
  settings.archiveInitialByte = kArchiveInitialByte;
  fillGenerated(settings.cipherTable, kCipherTableGeneratorSeed);
  fillGenerated(settings.packetKeyTable, kPacketKeyTableGeneratorSeed);
  fillText(settings.packetDigestText, kPacketDigestText);
  fillText(settings.accountKeyCheck, kAccountKeyCheck);
  fillText(settings.secureBlockPepper, kSecureBlockPepper);
  fillText(settings.packStringKey, kPackStringKey);
  fillText(settings.saveDirectoryKey, kSaveDirectoryKey);
  fillText(settings.userDirectorySalt, kUserDirectorySalt);
  fillText(settings.hiScoreSealKey, kHiScoreSealKey);
  fillText(settings.responderStampText, kResponderStampText);
  fillText(settings.responderDigestText, kResponderDigestText);
  fillGenerated(settings.responderLengthKeyTable, kResponderLengthKeyTableGeneratorSeed);
  fillGenerated(settings.responderXorTable, kResponderXorTableGeneratorSeed);
  fillGenerated(settings.responderCipherTable, kResponderCipherTableGeneratorSeed);
  settings.applicationKey = kApplicationKey;
  return settings;
}

}  // namespace

const KeySettings& defaultKeySettings() {
  static const KeySettings defaults = buildDefaults();
  return defaults;
}

}  // namespace brisk::fw::util
