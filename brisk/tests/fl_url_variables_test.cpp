/*
 * Feeds query-style texts through the FLURLVariables_impl constructor and checks the decoded
 * pairs, the text toString makes from them, and error 2101 for a piece that has no equals sign.
 * One further test checks that a request header keeps its name and value unchanged. The fixture
 * brings up the runtime first and the net controller second, and takes them down in the reverse
 * order.
 */
#include "brisk/src/fl/flash/net/FLURLVariables_impl.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "brisk/src/fl/FLError_impl.h"
#include "brisk/src/fl/fl_error_messages.h"
#include "brisk/tests/fl_test_support.h"
#include "brisk/src/flcore/fl_net_controller.h"

namespace brisk::fl::flash::net {
namespace {

class FlUrlVariablesTest : public fltest::FlRuntimeTest {
protected:
  void SetUp() override {
    FlRuntimeTest::SetUp();
    flcore::fl_net_controller::initialize();
  }
  void TearDown() override {
    flcore::fl_net_controller::finalize();
    FlRuntimeTest::TearDown();
  }
  // Copies only the texts into a sorted map, so the tags, the null flags and the iteration order
  // of the variables are lost here; the order is covered by the encoded text instead.
  static std::map<std::string, std::string> entries(const FLURLVariables_impl& variables) {
    std::map<std::string, std::string> out;
    for (const auto& [key, value] : variables) out[key.text] = value.text;
    return out;
  }
};

TEST_F(FlUrlVariablesTest, DecodingAndEncoding) {
  using Entries = std::map<std::string, std::string>;
  // Encoding sorts keys by byte value, so "B" comes before "a", and it escapes nothing. The text
  // is therefore not always a round trip: "a=x%26y" encodes as "a=x&y", whose piece "y" would fail
  // to decode.
  const struct {
    const char* text;
    Entries decoded;
    const char* encoded;
  } rows[] = {
      {"a=1&b=2", {{"a", "1"}, {"b", "2"}}, "a=1&b=2"},
      {"b=2&a=1", {{"a", "1"}, {"b", "2"}}, "a=1&b=2"},
      {"a=1&B=2", {{"B", "2"}, {"a", "1"}}, "B=2&a=1"},
      {"aa=2&a=1", {{"a", "1"}, {"aa", "2"}}, "a=1&aa=2"},
      {"a=1&&b=2", {{"a", "1"}, {"b", "2"}}, "a=1&b=2"},
      {"&a=1", {{"a", "1"}}, "a=1"},
      {"a=1&", {{"a", "1"}}, "a=1"},
      {"a=1=2", {{"a", "1=2"}}, "a=1=2"},
      {"=x", {{"", "x"}}, "=x"},
      {"a=", {{"a", ""}}, "a="},
      {"a=x%20y+z", {{"a", "x y+z"}}, "a=x y+z"},
      {"a=%41%4a", {{"a", "AJ"}}, "a=AJ"},
      {"a=%4&b=%zz", {{"a", "%4"}, {"b", "%zz"}}, "a=%4&b=%zz"},
      {"a=b%00c", {{"a", "b"}}, "a=b"},
      {"a=1&a=2", {{"a", "2"}}, "a=2"},
      {"n%3Dm=v", {{"n=m", "v"}}, "n=m=v"},
      {"a=x%26y", {{"a", "x&y"}}, "a=x&y"},
  };
  for (const auto& row : rows) {
    auto variables = fl_make_shared<FLURLVariables_impl>(FLString(row.text));
    EXPECT_EQ(entries(*variables), row.decoded) << row.text;
    const FLString encoded = variables->toString();
    EXPECT_EQ(encoded.text, row.encoded) << row.text;
    EXPECT_FALSE(encoded.isNull) << row.text;
  }
}

TEST_F(FlUrlVariablesTest, NothingToDecodeGivesANullEncoding) {
  // Empty pieces are skipped, so "&&&" leaves no entry, just like a null or an empty text.
  for (const FLString& text : {FLString(), FLString(""), FLString("&&&")}) {
    auto variables = fl_make_shared<FLURLVariables_impl>(text);
    EXPECT_TRUE(variables->empty());
    EXPECT_TRUE(variables->toString().isNull);
    EXPECT_EQ(variables->toString().toStdString(), "null");
  }
}

TEST_F(FlUrlVariablesTest, APieceWithoutEqualsFailsWith2101) {
  for (const char* text : {"a", "a=1&b", "x=1&&y&z=2"}) {
    try {
      fl_make_shared<FLURLVariables_impl>(FLString(text));
      // Reached only when the constructor returns; without it a missing error would pass
      // unnoticed.
      ADD_FAILURE() << "no error for " << text;
    } catch (const fl_shared_ptr<FLError_impl>& error) {
      EXPECT_EQ(error->errorID, 2101) << text;
      EXPECT_EQ(error->message.text, fl_error_2101.text) << text;
    }
  }
}

TEST_F(FlUrlVariablesTest, ARequestHeaderKeepsItsTextsWhole) {
  FLString name("X-Name ");
  // A tag other than the default shows that the whole string object is kept, not its text alone.
  name.tag = 7;
  auto header = fl_make_shared<FLURLRequestHeader_impl>(name, FLString(" v\xE3\x81\x82 "));
  EXPECT_EQ(header->name.text, "X-Name ");
  EXPECT_EQ(header->name.tag, 7);
  EXPECT_EQ(header->value.text, " v\xE3\x81\x82 ");
  EXPECT_EQ(header->toString().text, "[object class brisk::fl::flash::net::FLURLRequestHeader_impl]");
}

}  // namespace
}  // namespace brisk::fl::flash::net
