#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/foundation/tests/returning_assertions.h"
#include "zu/foundation/assert.h"
#include "zu/foundation/base64.h"

namespace {

std::string bytesOf(const zuMemoryBuffer::Handle& buffer) {
  return std::string(static_cast<const char*>(buffer->data()), buffer->size());
}

struct Base64Case {
  std::string bytes;
  const char* text;
};

// RFC 4648 test vectors, plus bytes across the whole range.
const Base64Case kCases[] = {
    {"", ""},
    {"f", "Zg=="},
    {"fo", "Zm8="},
    {"foo", "Zm9v"},
    {"foob", "Zm9vYg=="},
    {"fooba", "Zm9vYmE="},
    {"foobar", "Zm9vYmFy"},
    {"a", "YQ=="},
    {"ab", "YWI="},
    {"abc", "YWJj"},
    {std::string("\x00\xFF\xFE\x80\x7F", 5), "AP/+gH8="},
    {std::string("\xFB\xEF\xBE", 3), "++++"},
    {std::string("\xFF\xFF\xFF", 3), "////"},
};

class Base64Vectors : public ::testing::TestWithParam<Base64Case> {};

TEST_P(Base64Vectors, Encodes) {
  const auto text = zuBase64::encode(GetParam().bytes.data(), int32_t(GetParam().bytes.size()));
  ASSERT_TRUE(text);
  EXPECT_EQ(text->text(), GetParam().text);
  EXPECT_EQ(text->referenceCount(), 1);
}

TEST_P(Base64Vectors, Decodes) {
  const auto buffer = zuBase64::decode(GetParam().text);
  ASSERT_TRUE(buffer);
  EXPECT_EQ(bytesOf(buffer), GetParam().bytes);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer->data()) % 16, 0u);
  EXPECT_TRUE(buffer->ownsData());
}

INSTANTIATE_TEST_SUITE_P(Rfc4648, Base64Vectors, ::testing::ValuesIn(kCases));

struct SpacingCase {
  const char* text;
  const char* bytes;
};

class Base64Spacing : public ::testing::TestWithParam<SpacingCase> {};

TEST_P(Base64Spacing, ControlAndHighBytesAreSkipped) {
  const auto buffer = zuBase64::decode(GetParam().text);
  ASSERT_TRUE(buffer);
  EXPECT_EQ(bytesOf(buffer), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(Cases, Base64Spacing,
                         ::testing::Values(SpacingCase{"YQ==\n", "a"}, SpacingCase{"YW\nI=", "ab"},
                                           SpacingCase{" Y W J j \r\n\t", "abc"},
                                           SpacingCase{"YW\xC3\xA9Jj", "abc"},
                                           SpacingCase{"Zm9v\nYmFy\n", "foobar"}, SpacingCase{"\n \n", ""}));

TEST(Base64, TextWithItsTerminatorRoundTrips) {
  const char text[] = "workspace/\xE3\x81\x82";
  const auto encoded = zuBase64::encode(text, int32_t(sizeof text));
  const auto decoded = zuBase64::decode(encoded->text().c_str());
  EXPECT_EQ(bytesOf(decoded), std::string(text, sizeof text));
}

TEST(Base64, EveryLengthRoundTrips) {
  std::string bytes;
  for (int n = 0; n < 70; ++n) {
    const auto encoded = zuBase64::encode(bytes.data(), int32_t(bytes.size()));
    ASSERT_EQ(encoded->text().size(), (bytes.size() + 2) / 3 * 4);
    ASSERT_EQ(bytesOf(zuBase64::decode(encoded->text().c_str())), bytes) << n;
    bytes += char(n * 37 + 11);
  }
}

TEST(Base64, PrintsAsItsText) {
  std::ostringstream out;
  out << zuBase64::encode("abc", 3) << zuGrab<zuSharedText>();
  EXPECT_EQ(out.str(), "YWJj");
}

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The encoding read straight off its definition, six bits at a time.
std::string referenceEncode(const std::string& bytes) {
  std::string text;
  uint32_t bits = 0;
  int held = 0;
  for (unsigned char b : bytes) {
    bits = bits << 8 | b;
    for (held += 8; held >= 6; held -= 6) text += kAlphabet[(bits >> (held - 6)) & 63];
  }
  if (held > 0) text += kAlphabet[(bits << (6 - held)) & 63];
  while (text.size() % 4) text += '=';
  return text;
}

// The decoding rules applied one character at a time: skipped bytes dropped, other characters outside
// the alphabet (and '=') worth 0, the length cut by the padding.
std::string referenceDecode(const std::string& text) {
  std::string counted;
  for (unsigned char ch : text) {
    if (ch >= 0x21 && ch <= 0x7F) counted += char(ch);
  }
  size_t length = counted.size() * 6 / 8;
  if (counted.size() >= 2 && counted[counted.size() - 2] == '=') {
    length -= 2;
  } else if (!counted.empty() && counted.back() == '=') {
    length -= 1;
  }
  std::string bytes;
  for (size_t i = 0; i + 4 <= counted.size(); i += 4) {
    uint32_t group = 0;
    for (size_t k = i; k < i + 4; ++k) {
      const char* at = std::strchr(kAlphabet, counted[k]);
      group = group << 6 | (at ? uint32_t(at - kAlphabet) : 0u);
    }
    for (int shift = 16; shift >= 0; shift -= 8) bytes += char(group >> shift);
  }
  bytes.resize(length);
  return bytes;
}

std::string randomBytes(std::mt19937& random, size_t n) {
  std::string bytes(n, '\0');
  for (char& b : bytes) b = char(random());
  return bytes;
}

// Every length up to 4 KiB and one mebibyte, against the definition, both ways.
TEST(Base64, RandomBytesMatchTheDefinition) {
  std::mt19937 random(4648);
  for (size_t n = 0; n <= 4096; ++n) {
    const std::string bytes = randomBytes(random, n);
    const auto encoded = zuBase64::encode(bytes.data(), int32_t(n));
    ASSERT_EQ(encoded->text(), referenceEncode(bytes)) << "length " << n;
    ASSERT_EQ(bytesOf(zuBase64::decode(encoded->text().c_str())), bytes) << "length " << n;
  }
  const std::string big = randomBytes(random, 1 << 20);
  const auto encoded = zuBase64::encode(big.data(), int32_t(big.size()));
  EXPECT_EQ(encoded->text(), referenceEncode(big));
  EXPECT_EQ(bytesOf(zuBase64::decode(encoded->text().c_str())), big);
}

// Texts strewn with skipped bytes (spaces, line breaks, bytes from 0x80 up) and with counted characters
// outside the alphabet, anywhere in a group: the decoder agrees with the rules character by character.
TEST(Base64, NoisyTextsDecodeByTheRules) {
  std::mt19937 random(1421);
  const char skipped[] = {' ', '\n', '\r', '\t', '\x01', '\x80', '\xC3', '\xFF'};
  const char outside[] = {'!', '-', '=', '~', '\x7F'};
  for (int round = 0; round < 2000; ++round) {
    // Mostly short texts, every tenth one long enough for many words of groups between the noise.
    const size_t n = random() % (round % 10 == 0 ? 1500 : 200);
    std::string text = referenceEncode(randomBytes(random, n));
    for (char& ch : text) {
      if (random() % 16 == 0) ch = outside[random() % sizeof outside];
    }
    const int insertions = int(random() % 12);
    for (int i = 0; i < insertions; ++i) {
      const std::string noise(1 + random() % 3, skipped[random() % sizeof skipped]);
      text.insert(random() % (text.size() + 1), noise);
    }
    ASSERT_EQ(bytesOf(zuBase64::decode(text.c_str())), referenceDecode(text)) << "text " << text;
  }
}

// Each byte value in turn, at each place of a 40-character text (padded with "=="): a counted one takes the place of a
// character, a skipped one is put in before it. Wherever it falls (in a block of sixteen, a word of
// eight or the tail; in the first or last groups), the decoder classes it as the rules do.
TEST(Base64, EveryByteValueIsClassifiedByTheRules) {
  const std::string clean = referenceEncode("every byte value, any place.");
  ASSERT_EQ(clean.size(), 40u);
  for (int value = 1; value < 256; ++value) {
    const bool counted = value >= 0x21 && value <= 0x7F;
    for (size_t at = 0; at <= clean.size(); ++at) {
      std::string text = clean;
      if (counted && at == clean.size()) continue;
      if (counted) {
        text[at] = char(value);
      } else {
        text.insert(at, 1, char(value));
      }
      ASSERT_EQ(bytesOf(zuBase64::decode(text.c_str())), referenceDecode(text)) << value << " at " << at;
    }
  }
}

class Base64Refusal : public ::testing::Test {
protected:
  ReturningAssertions assertions_;
  std::vector<std::string>& failures_ = assertions_.failures;
};

TEST_F(Base64Refusal, CountNotAMultipleOfFourIsRefused) {
  EXPECT_FALSE(zuBase64::decode("YWJ"));
  EXPECT_FALSE(zuBase64::decode("YQ=\n= Y"));
  EXPECT_EQ(failures_, (std::vector<std::string>{"(length % 4) == 0", "(length % 4) == 0"}));
}

TEST_F(Base64Refusal, BadArgumentsAreRefused) {
  EXPECT_FALSE(zuBase64::encode("abc", -1));
  EXPECT_FALSE(zuBase64::encode(nullptr, 3));
  EXPECT_FALSE(zuBase64::decode(nullptr));
  EXPECT_EQ(failures_.size(), 3u);
}

}  // namespace
