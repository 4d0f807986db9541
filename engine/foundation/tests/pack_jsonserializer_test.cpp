/*
 * Loads JSON texts into packs and dumps packs as JSON, comparing the text, bytes, value types and
 * log lines with what is expected. Two tables hold accepted texts with their dumps and refused
 * texts with their reports; single tests cover limits, numbers, headers and typed strings. The
 * dump tests mostly build their packs with a writer or stream, since aliases, empty keys and
 * excessive nesting cannot all be had from the loader. Where reports matter, a LogCapture is
 * created before the call that logs them.
 */
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/foundation/tests/pack_text_test_util.h"
#include "zu/pack/jsonserializer.h"
#include "zu/pack/packwriter.h"

namespace {

using packtext::LogCapture;

// A failed load becomes a default value whose isok() is false. The handle ends with this function
// while callers go on reading the result, so they rely on the value to keep its buffer alive.
zuPackVar loadJson(const std::string& text, bool withHeader = false) {
  zuMemoryBuffer::Handle b = zuPackJsonSerializer::load(text.c_str(), int64_t(text.size()), withHeader, -1);
  return b ? zuPackVar::fromBuffer(b.get()) : zuPackVar();
}

// Every top-level value of a loaded text, dumped as JSON and joined with " | ".
std::string topLevelJson(const std::string& text, bool* loaded = nullptr) {
  zuMemoryBuffer::Handle b = zuPackJsonSerializer::load(text.c_str(), int64_t(text.size()), false, -1);
  // The flag tells a failed load from a text that holds no values, since neither yields any JSON.
  if (loaded) *loaded = bool(b);
  return packtext::topLevelJson(b);
}

struct LoadRow {
  const char* text;
  const char* json;
};

class JsonLoads : public ::testing::TestWithParam<LoadRow> {};

TEST_P(JsonLoads, LoadsTheLenientGrammar) {
  bool loaded = false;
  EXPECT_EQ(topLevelJson(GetParam().text, &loaded), GetParam().json) << "text: " << GetParam().text;
  EXPECT_TRUE(loaded);
}

// The rows fix the lenient rules: comma and colon are interchangeable, as in {a,1} and [1:2]; a
// key with no value gets null; a repeated key is kept twice; a lone surrogate becomes U+FFFD.
// Strings such as "UINT(5)" load as typed values, and a numeric key is dumped in hexadecimal, so
// UINT(16) returns as UINT(0x10).
INSTANTIATE_TEST_SUITE_P(
    Rows, JsonLoads,
    ::testing::Values(
        LoadRow{"", ""}, LoadRow{" \n\t ", ""}, LoadRow{"[1],[2]", "[1] | [2]"}, LoadRow{"{a,1}", "{\"a\":1}"},
        LoadRow{"{'a':1, \"b\":'x'}", "{\"a\":1,\"b\":\"x\"}"}, LoadRow{"[1:2]", "[1,2]"},
        LoadRow{"{}", "{}"}, LoadRow{"[]", "[]"},
        LoadRow{"[TRUE, Null, 1.5, -7, +3, 1e3, -]", "[true,null,1.5,-7,3,1000.0,0]"},
        LoadRow{"{two words : 1}", "{\"two words\":1}"}, LoadRow{"{a:1,a:2}", "{\"a\":1,\"a\":2}"},
        LoadRow{"[\"\\u3042\", \"\\u0041\", \"\\ud83d\\ude00\", \"\\/\\'\"]",
                "[\"\xE3\x81\x82\",\"A\",\"\xF0\x9F\x98\x80\",\"/'\"]"},
        LoadRow{"[\"\\ud83d\"]", "[\"\xEF\xBF\xBD\"]"},
        // Backspace and form feed are read as their bytes and written back as the same escapes.
        LoadRow{"[\"a\\bb\\fc\"]", "[\"a\\bb\\fc\"]"}, LoadRow{"[\"UINT(5)\", 'FLOAT(1)']", "[\"UINT(5)\",1.0]"},
        LoadRow{"{\"UINT(0x1a2b)\": 1, \"UINT(16)\": 2}", "{\"UINT(0x1a2b)\":1,\"UINT(0x10)\":2}"},
        LoadRow{"{a}", "{\"a\":null}"}, LoadRow{"{\"\": 1, b: 2}", "{\"b\":2}"},
        LoadRow{"\xEF\xBB\xBF[1]", "[1]"}, LoadRow{"{\"k\":{\"n\":[{}]}}", "{\"k\":{\"n\":[{}]}}"}));

struct ErrorRow {
  const char* text;
  std::vector<const char*> reports;  // in order
};

class JsonErrors : public ::testing::TestWithParam<ErrorRow> {};

TEST_P(JsonErrors, FailsWithTheReports) {
  LogCapture log;
  const std::string text = GetParam().text;
  EXPECT_FALSE(zuPackJsonSerializer::load(text.c_str(), int64_t(text.size()), false, -1)) << text;
  const std::vector<std::string> lines = log.lines();
  // The position only moves forward and passes each matched line, so reports must appear in order
  // and one log line cannot satisfy two of them. After a missing report the later ones fail too.
  size_t at = 0;
  for (const char* report : GetParam().reports) {
    bool found = false;
    for (; at < lines.size() && !found; ++at) found = lines[at].find(report) != std::string::npos;
    EXPECT_TRUE(found) << "missing report \"" << report << "\" for " << text << "\nlog:\n" << log.all();
  }
}

// Rows count from 1 and columns from 0: in "[1] [2]" the second bracket has four characters before
// it, so the caret follows four spaces and the report says row=1,col=4.
INSTANTIATE_TEST_SUITE_P(
    Rows, JsonErrors,
    ::testing::Values(
        ErrorRow{"[1] [2]", {"json parse failed!", "[1] [2]", "    ^ parse error!! (row=1,col=4)"}},
        ErrorRow{"[1,]", {"parse error!!"}}, ErrorRow{"[,1]", {"parse error!!"}}, ErrorRow{"{,}", {"parse error!!"}},
        ErrorRow{"[0x10]", {"^ (prev token) parse error!! value text is invalid."}},
        ErrorRow{"['a\tb']", {"bad character!!", "parse error!!"}},
        ErrorRow{"[\"\\q\"]", {"bad escape sequence!!", "parse error!!"}},
        ErrorRow{"[\"\\u12G4\"]", {"bad escape sequence!!", "parse error!!"}},
        ErrorRow{"[\"\\u0000\"]", {"bad escape sequence!!"}}, ErrorRow{"[\"abc", {"bad character!!"}},
        ErrorRow{"[\"a\xFF\"]", {"bad character!!"}},
        ErrorRow{"[1}", {"JSON解析エラー（閉じカッコの対応が取れていない）"}},
        ErrorRow{"]", {"JSON解析エラー（閉じカッコの対応が取れていない）"}},
        ErrorRow{"[[1]", {"JSON解析エラー（閉じカッコが足りない）"}},
        ErrorRow{"[/]", {"<zuJsonTokenizer::readone()> トークンエラー", "parse error!!"}},
        ErrorRow{"{[1]: 2}", {"parse error!!"}}, ErrorRow{"{a: 1: {}}", {"parse error!!"}},
        // A value word is judged after its follower is read, so the caret stands on the follower.
        ErrorRow{"{\n  a: 1,\n  b: x y z\n}", {"json parse failed!", "}", "^ (prev token) parse error!! value text is invalid. (row=4,col=0)"}}));

TEST(JsonLoader, StringLengthLimit) {
  LogCapture log;
  // 2041 bytes is the longest string accepted. Unquoted words have a limit and a report of their
  // own, checked below.
  EXPECT_TRUE(loadJson("['" + std::string(2041, 'a') + "']").isok());
  EXPECT_FALSE(loadJson("['" + std::string(2042, 'a') + "']").isok());
  EXPECT_TRUE(log.contains("string is too long!!"));
  EXPECT_FALSE(loadJson(std::string(3000, 'w')).isok());
  EXPECT_TRUE(log.contains("word is too long!!"));
}

// Number words read as the C library reads them: integers as strtoll (saturating), anything with a
// point or an exponent as strtod, to the last bit. The random words stay near the edges of the
// one-step conversion (18 and 19 digits, 2^53, scales of 22 and 23 either way).
TEST(JsonLoader, NumbersReadAsTheCLibraryReadsThem) {
  std::vector<std::string> words = {"9007199254740992.0", "9007199254740993.0", "9007199254740995e0", "1e22",
                                    "1e23", "-1e-22", "4.35e-23", "0.0000000000000000000001", "123456789012345678",
                                    "-123456789012345678", "1234567890123456789", "9223372036854775807",
                                    "-9223372036854775809", "18446744073709551616", "-0.0", "+0.5", "1.5E+3", "1.e5",
                                    ".5", "007", "+12", "-0", "0e0", "1234567.1234567891", "2.4999375015624608e-05"};
  std::mt19937 rng(2024);
  auto digits = [&](int n) {
    std::string d;
    for (int i = 0; i < n; ++i) d += char('0' + rng() % 10);
    return d;
  };
  for (int i = 0; i < 20000; ++i) {
    std::string w = rng() % 3 == 0 ? "-" : rng() % 8 == 0 ? "+" : "";
    const int whole = int(rng() % 21);
    // Without whole digits there is at least one fraction digit, and the point below is then
    // forced, so no word is empty or a bare sign. Otherwise the fraction may be empty, which gives
    // words like "12.".
    const int fraction = whole == 0 ? 1 + int(rng() % 20) : int(rng() % 21);
    w += digits(whole);
    if (whole == 0 || rng() % 4 != 0) w += "." + digits(fraction);
    if (rng() % 3 == 0) w += std::string(rng() % 2 ? "e" : "E") + (rng() % 2 ? "-" : "") + std::to_string(rng() % 40);
    words.push_back(w);
  }
  std::string text = "[";
  for (const std::string& w : words) text += w + ",";
  // Replaces the comma after the last word, since a trailing comma is a parse error.
  text.back() = ']';
  const zuPackVar list = loadJson(text);
  ASSERT_TRUE(list.isList());
  // The loop below indexes words in step with the list, so the sizes must agree first.
  ASSERT_EQ(list.size(), int64_t(words.size()));
  size_t i = 0;
  for (zuPackVar e = list.begin(); e.isok(); ++e, ++i) {
    const std::string& w = words[i];
    if (w.find_first_of(".eE") == std::string::npos) {
      ASSERT_TRUE(e.isFixed()) << w;
      // For 18446744073709551616 both sides must give 9223372036854775807, the value strtoll
      // saturates to.
      EXPECT_EQ(e.toInt(), std::strtoll(w.c_str(), nullptr, 10)) << w;
    } else {
      ASSERT_TRUE(e.isFloat()) << w;
      const double expected = std::strtod(w.c_str(), nullptr);
      const double loaded = e.toDouble();
      // Comparing bytes tells -0.0 from 0.0, which == would treat as equal.
      EXPECT_EQ(std::memcmp(&loaded, &expected, sizeof(double)), 0) << w << " loaded as " << loaded;
    }
  }
}

TEST(JsonLoader, NestingIsBounded) {
  LogCapture log;
  EXPECT_TRUE(loadJson(std::string(256, '[') + std::string(256, ']')).isok());
  EXPECT_FALSE(loadJson(std::string(257, '[') + std::string(257, ']')).isok());
  EXPECT_TRUE(log.contains("nesting is too deep!!"));
  EXPECT_FALSE(loadJson(std::string(100000, '[')).isok());  // refused long before memory matters
}

TEST(JsonLoader, ContainersGetTheirCountPatched) {
  zuMemoryBuffer::Handle b = zuPackJsonSerializer::load("[1,2,3]", -1, false, -1);
  ASSERT_TRUE(b);
  // A9 opens the list, the next four bytes are its count of 3 with the low byte first, and the two
  // 85 bytes close the list and the pack.
  EXPECT_EQ(packtext::hexOf(static_cast<const uint8_t*>(b->data()), b->size()), "A9 03 00 00 00 01 02 03 85 85");
  // A big list is counted as it is built, not walked again at its end.
  std::string big = "[";
  for (int i = 0; i < 200000; ++i) big += "[1],";
  big += "2]";
  zuPackVar v = loadJson(big);
  EXPECT_EQ(v.size(), 200001);
}

TEST(JsonLoader, FileHeaderGivesTheCanonicalBytes) {
  zuMemoryBuffer::Handle b = zuPackJsonSerializer::load("{\"id\":5}", -1, true, -1);
  ASSERT_TRUE(b);
  EXPECT_EQ(packtext::hexOf(static_cast<const uint8_t*>(b->data()), b->size()),
            "5A 50 4B 00 03 02 10 00 1C 00 00 00 00 00 00 00 AF 01 00 00 00 86 69 64 00 05 85 85");
  // The header is 16 bytes long, so an aligned buffer puts the first value on a 16-byte boundary
  // too.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(b->data()) % 16, 0u);
}

TEST(JsonLoader, TypedKeysAndValues) {
  zuPackVar v = loadJson("{\"UINT(0x1a2b)\": \"UINT(5)\", k: \"BLOB(AAECAw==)\", s: \"plain (text)\"}");
  ASSERT_TRUE(v.isDict());
  zuPackVar item = v.begin();
  // A UINT(...) key carries only a hash and no text. Parentheses alone do not make a typed value:
  // "plain (text)" stays a string.
  EXPECT_EQ(item.key().text, nullptr);
  EXPECT_EQ(item.key().hash, 0x1A2Bu);
  EXPECT_EQ(item.value().type(), zuPackTypes::UINT);
  EXPECT_EQ(v.findValue(zuKey("k")).type(), zuPackTypes::BLOB);
  EXPECT_EQ(v.findValue(zuKey("s")).type(), zuPackTypes::STRING);
}

TEST(JsonLoader, ShiftJisIsConverted) {
  // "あ" in Shift-JIS is 82 A0.
  const char text[] = "{\"k\":\"\x82\xA0\"}";
  // The byte 82 cannot start a UTF-8 character, so this text loads only through conversion. The
  // JsonErrors row with a lone FF is still refused.
  zuPackVar v = loadJson(text);
  ASSERT_TRUE(v.isDict());
  EXPECT_STREQ(v.findValue(zuKey("k")).toString(""), "\xE3\x81\x82");
}

// Covers three kinds of alias: b refers to an earlier value, c to an anchor that is never set, and
// the list under self to itself. An anchor is set after the key and just before the value it
// names.
zuPackVar anchoredPack() {
  return zuPackVar::fromWriter([](zuPackWriter& w) {
    zuPackWriter::DictScope d(w);
    w.writeKey(zuKey("a"));
    w.setAnchor(zuKey("x"));
    w.writeInt(1);
    w.writeKey(zuKey("b"));
    w.writeAlias(zuKey("x"));
    w.writeKey(zuKey("c"));
    w.writeAlias(zuKey("y"));
    w.writeKey(zuKey("self"));
    w.setAnchor(zuKey("s"));
    {
      zuPackWriter::ListScope l(w);
      w.writeAlias(zuKey("s"));
    }
  });
}

TEST(JsonDump, AliasesExpandOnceAndNeverLoop) {
  std::string out;
  ASSERT_EQ(zuPackJsonSerializer::dumpToString(out, anchoredPack()), 0);
  EXPECT_EQ(out, "{\"a\":1,\"b\":1,\"c\":\"*y\",\"self\":[\"*s\"]}");
}

TEST(JsonDump, AliasExpansionHasABudget) {
  LogCapture log;
  // Seven levels of ten aliases each would expand to ten million values.
  zuPackVar v = zuPackVar::fromWriter([](zuPackWriter& w) {
    zuPackWriter::ListScope root(w);
    // Level 0 holds ten integers and each later level ten aliases of the one before, so level 1
    // expands to 100 values and level 2 to 1,000. The anchor is set before the list opens and
    // therefore names the whole list.
    for (int level = 0; level < 8; ++level) {
      w.setAnchor(zuKey(("l" + std::to_string(level)).c_str()));
      zuPackWriter::ListScope l(w);
      for (int i = 0; i < 10; ++i) {
        if (level == 0) {
          w.writeInt(i);
        } else {
          w.writeAlias(zuKey(("l" + std::to_string(level - 1)).c_str()));
        }
      }
    }
  });
  std::string out;
  // Running out of budget is not an error: the dump still returns 0 and only logs.
  ASSERT_EQ(zuPackJsonSerializer::dumpToString(out, v), 0);
  EXPECT_LT(out.size(), size_t(64) << 20);
  EXPECT_TRUE(log.contains("alias expansion budget"));
}

TEST(JsonDump, KeysAndControlBytesAreEscaped) {
  zuPackVar v = zuPackVar::fromWriter([](zuPackWriter& w) {
    zuPackWriter::DictScope d(w);
    w.writeKey(zuKey("q\"k\x01"));
    // The literal is split because b and c are hex digits and would otherwise be read as part of
    // the \x escapes.
    w.writeString("a\x02" "b\xFF" "c");
    w.writeKey(zuKey::fromHash(0x1A2B));
    w.writeUInt(5);
    w.writeKey(zuKey(""));
    w.writeInt(9);
  });
  std::string out;
  zuPackJsonSerializer::dumpToString(out, v, nullptr, false);
  EXPECT_EQ(out, "{\"q\\\"k\\u0001\":\"a\\u0002b\xEF\xBF\xBD" "c\",\"UINT(0x1a2b)\":\"UINT(5)\"}");
  // The escaped text loads back.
  EXPECT_TRUE(loadJson(out).isDict());
  EXPECT_STREQ(loadJson(out).findValue(zuKey("q\"k\x01")).toString(""), "a\x02" "b\xEF\xBF\xBD" "c");

  zuPackNameTable names;
  names.add("named", 5);
  zuPackVar hashed = zuPackVar::fromWriter([](zuPackWriter& w) {
    zuPackWriter::DictScope d(w);
    // The key is stored as a bare hash; the dump finds its text in the name table and writes that
    // instead of the UINT(...) form.
    w.writeKey(zuKey::fromHash(zuKey("named").hash));
    w.writeInt(1);
  });
  zuPackJsonSerializer::dumpToString(out, hashed, &names);
  EXPECT_EQ(out, "{\"named\":1}");
}

// Keyless items stand first, in the middle and last, so a misplaced comma would show at either end
// or between k and m. The middle one is a list, which must be skipped whole.
TEST(JsonDump, ItemsWithoutAKeyAreLeftOutWhereverTheyStand) {
  zuPackVar v = zuPackVar::fromWriter([](zuPackWriter& w) {
    zuPackWriter::DictScope d(w);
    w.writeKey(zuKey(""));
    w.writeString("first");
    w.writeKey(zuKey("k"));
    w.writeInt(1);
    w.writeKey(zuKey::fromHash(0));
    {
      zuPackWriter::ListScope l(w);
      w.writeInt(2);
    }
    w.writeKey(zuKey("m"));
    w.writeInt(3);
    w.writeKey(zuKey(""));
    w.writeInt(4);
  });
  std::string out;
  zuPackJsonSerializer::dumpToString(out, v);
  EXPECT_EQ(out, "{\"k\":1,\"m\":3}");
}

TEST(JsonDump, PlainNumbers) {
  zuPackVar v = loadJson("{k: \"UINT(5)\", f: \"FLOAT(nan.0)\", a: \"INT16(1;2)\"}");
  std::string out;
  // Plain style gives up the type names, and NaN becomes a quoted string because JSON has no such
  // number.
  zuPackJsonSerializer::dumpToString(out, v, nullptr, true);
#ifdef TOV_RODUVA
  // This build always writes the typed forms.
  EXPECT_EQ(out, "{\"k\":\"UINT(5)\",\"f\":\"FLOAT(nan.0)\",\"a\":\"INT16(1;2;)\"}");
#else
  EXPECT_EQ(out, "{\"k\":5,\"f\":\"NaN\",\"a\":[1,2]}");
#endif
  zuPackJsonSerializer::dumpToString(out, v, nullptr, false);
  EXPECT_EQ(out, "{\"k\":\"UINT(5)\",\"f\":\"FLOAT(nan.0)\",\"a\":\"INT16(1;2;)\"}");
}

TEST(JsonDump, InvalidValueAndDeepNesting) {
  // The old content shows that a failed dump clears the string.
  std::string out = "x";
  EXPECT_EQ(zuPackJsonSerializer::dumpToString(out, zuPackVar()), -1);
  EXPECT_TRUE(out.empty());

  LogCapture log;
  // Built through the stream because the loader refuses more than 256 levels. The dump still
  // succeeds, with null in place of what lies too deep.
  zuPackVar deep = packtext::packOf([](zuPackStream& s) {
    for (int i = 0; i < 300; ++i) s.beginList(1);
    s.writeInt(1);
    for (int i = 0; i < 300; ++i) s.writeEnd();
  });
  ASSERT_EQ(zuPackJsonSerializer::dumpToString(out, deep), 0);
  EXPECT_NE(out.find("null"), std::string::npos);
  EXPECT_TRUE(log.contains("nesting deeper than 256"));
}

}  // namespace

namespace {

TEST(JsonLoader, TextEndsAtItsFirstZeroByte) {
  // The length is explicit because the constructor would otherwise stop at the zero byte: 6
  // characters, the zero and 7 more make 14. All 14 are passed to the loader.
  const std::string text("[1, 2]\0garbage", 14);
  zuPackVar v = loadJson(text);
  ASSERT_TRUE(v.isList());
  EXPECT_EQ(v.size(), 2);
}

}  // namespace
