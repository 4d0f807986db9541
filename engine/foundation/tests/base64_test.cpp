#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "returning_assertions.h"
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
