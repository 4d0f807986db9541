#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "engine/foundation/tests/pack_text_test_util.h"
#include "zu/pack/jsonserializer.h"
#include "zu/pack/packwriter.h"
#include "zu/pack/yamlserializer.h"

namespace {

using packtext::dataPath;
using packtext::LogCapture;
using packtext::topLevelJson;

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

zuMemoryBuffer::Handle yamlBuffer(const std::string& text) {
  return zuPackYamlSerializer::load(text.c_str(), int64_t(text.size()), false, -1);
}

zuMemoryBuffer::Handle jsonBuffer(const std::string& text) {
  return zuPackJsonSerializer::load(text.c_str(), int64_t(text.size()), false, -1);
}

zuPackVar rootOf(const zuMemoryBuffer::Handle& b) { return b ? zuPackVar::fromBuffer(b.get()) : zuPackVar(); }

std::string jsonOf(const zuPackVar& v) {
  std::string s;
  zuPackJsonSerializer::dumpToString(s, v);
  return s;
}

struct LoadRow {
  const char* yaml;
  const char* json;
};

class YamlLoads : public ::testing::TestWithParam<LoadRow> {};

TEST_P(YamlLoads, LoadsIntoPacks) {
  LogCapture quiet;
  EXPECT_EQ(topLevelJson(yamlBuffer(GetParam().yaml)), GetParam().json) << "yaml: " << GetParam().yaml;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, YamlLoads,
    ::testing::Values(
        LoadRow{"", ""}, LoadRow{"just a scalar", ""}, LoadRow{"a: 1\n---\nb: 2\n", "{\"a\":1} | {\"b\":2}"},
        LoadRow{"a: true\nb: \"true\"\nc: !x \"UINT(5)\"\n", "{\"a\":true,\"b\":\"true\",\"c\":\"UINT(5)\"}"},
        LoadRow{"a:\nb: ~\nc: NONE\n", "{\"a\":null,\"b\":null,\"c\":null}"},
        LoadRow{"{UINT(0x1F): 1, uint( 0X1f ): 2, UINT(0x0000001f): 3, UINT(31): 4}",
                "{\"UINT(0x1f)\":1,\"UINT(0x1f)\":2,\"UINT(0x1f)\":3,\"UINT(31)\":4}"},
        LoadRow{"a: &x [1, 2]\nb: *x\n", "{\"a\":[1,2],\"b\":[1,2]}"},
        // An alias key is its anchored scalar's text, each one its own key.
        LoadRow{"x: &p one\ny: &q 2\n*p : 1\n*q : 2\n", "{\"x\":\"one\",\"y\":2,\"one\":1,\"2\":2}"},
        LoadRow{"- 1.5\n- 0x10\n- FLOAT32(1;2;)\n- 'single'\n- |\n  literal\n",
                "[1.5,\"UINT(16)\",\"FLOAT32(1.0;2.0;)\",\"single\",\"literal\\n\"]"},
        LoadRow{"? [1]\n: 2\nc: 3\n", "{\"c\":3}"}, LoadRow{"a: *nowhere", "{\"a\":\"*nowhere\"}"}, LoadRow{"a: [1, 2", "<failed>"},
        LoadRow{"v: [! \"VECTOR32(1,2,3,4)\"]", "{\"v\":[\"VECTOR32(1.0,2.0,3.0,4.0)\"]}"}));

TEST(YamlLoader, ScalarsKeepTheirKindTagAndAnchor) {
  zuPackVar v = rootOf(yamlBuffer("a: true\nb: \"true\"\nc: !x \"UINT(5)\"\nd: &n 7\n"));
  ASSERT_TRUE(v.isDict());
  EXPECT_EQ(v.findValue(zuKey("a")).type(), zuPackTypes::BOOL);
  EXPECT_EQ(v.findValue(zuKey("b")).type(), zuPackTypes::STRING);
  zuPackVar c = v.findValue(zuKey("c"));
  EXPECT_EQ(c.type(), zuPackTypes::UINT);
  EXPECT_EQ(c.tag().hash, zuKey("x").hash);
  EXPECT_STREQ(v.findValue(zuKey("d")).anchor().text, "n");
}

TEST(YamlLoader, LongKeysAreKeptWhole) {
  const std::string key(300, 'k');
  zuPackVar v = rootOf(yamlBuffer(key + ": 1\n"));
  ASSERT_TRUE(v.isDict());
  EXPECT_EQ(std::string(v.begin().key().str()), key);
}

TEST(YamlLoader, SyntaxErrorsAndDepth) {
  LogCapture log;
  EXPECT_FALSE(yamlBuffer("a: [1, 2\n"));
  EXPECT_TRUE(log.contains("yaml: "));
  EXPECT_TRUE(yamlBuffer(std::string(256, '[') + std::string(256, ']')));
  EXPECT_FALSE(yamlBuffer(std::string(257, '[') + std::string(257, ']')));
  EXPECT_TRUE(log.contains("yaml: nesting deeper than 256"));
  // An alias key must name a scalar.
  EXPECT_FALSE(yamlBuffer("a: &c [1]\n*c : 2\n"));
  EXPECT_TRUE(log.contains("yaml: the alias *c used as a key names no scalar (line 2)"));
  EXPECT_FALSE(yamlBuffer("a: 1\n*nowhere : 2\n"));
  EXPECT_TRUE(log.contains("yaml: the alias *nowhere used as a key names no scalar (line 2)"));
}

struct DumpRow {
  const char* json;
  const char* yaml;
};

class YamlDumps : public ::testing::TestWithParam<DumpRow> {};

TEST_P(YamlDumps, WritesTheTextForm) {
  zuPackVar v = rootOf(jsonBuffer(GetParam().json));
  const std::string text = zuPackYamlSerializer::dumpToString(v);
  EXPECT_EQ(text, GetParam().yaml) << "json: " << GetParam().json;
  // What is written loads back as the same data.
  EXPECT_TRUE(packtext::samePack(v, rootOf(yamlBuffer(text)))) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, YamlDumps,
    ::testing::Values(
        DumpRow{"{b:[1,2], a:{c:true}}", "a: {\n  c: true,\n}\nb: [1, 2]\n"},
        DumpRow{"{l:[\"x\",\"y\"]}", "l: [\n  \"x\",\n  \"y\",\n]\n"},
        DumpRow{"{l:[{a:1}]}", "l: [{\n  a: 1,\n}]\n"},
        DumpRow{"{\"UINT(0x1a2b)\": 1}", "UINT(0x00001a2b): 1\n"},
        DumpRow{"{\"a b\": 1, \"x: y\": 2, \"-k\": 3, \"k,\": 4, \"\\u0001\": 5}",
                "\"\\u0001\": 5\n\"-k\": 3\na b: 1\n\"k,\": 4\n\"x: y\": 2\n"},
        DumpRow{"{w: \"VECTOR32(1,2,3,4)\", v: [\"VECTOR16(1,2,3,4)\"], n: {u: \"UINT(5)\"}}",
                "n: {\n  u: UINT(5),\n}\nv: [! \"VECTOR16(1.0,2.0,3.0,4.0)\"]\nw: VECTOR32(1.0,2.0,3.0,4.0)\n"},
        DumpRow{"{z: {y: {x: []}}}", "z: {\n  y: {\n    x: [],\n  },\n}\n"}));

TEST(YamlDump, MarksAndHashes) {
  zuPackVar v = zuPackVar::fromWriter([](zuPackWriter& w) {
    w.setAnchor(zuKey("base"));
    zuPackWriter::DictScope d(w);
    w.writeKey(zuKey("t"));
    w.setTag(zuKey::fromHash(42));
    w.writeInt(1);
    w.writeKey(zuKey("r"));
    w.writeAlias(zuKey("base"));
  });
  const std::string text = zuPackYamlSerializer::dumpToString(v);
  EXPECT_EQ(text, "&base \nr: *base\nt: !id42 1\n");
  zuPackVar back = rootOf(yamlBuffer(text));
  EXPECT_STREQ(back.anchor().text, "base");
  EXPECT_STREQ(back.findValue(zuKey("t")).tag().text, "id42");
  EXPECT_EQ(back.findValue(zuKey("r")).type(), zuPackTypes::ALIAS);
  EXPECT_EQ(zuPackYamlSerializer::dumpToString(zuPackVar()), "");
}

// JSON -> zpk -> YAML -> zpk -> JSON keeps every value; with keys already in byte order the two JSON
// texts are the same.
TEST(PackTextRoundTrip, JsonToYamlAndBack) {
  const std::string json = readFile(dataPath("roundtrip.json"));
  ASSERT_FALSE(json.empty());
  zuMemoryBuffer::Handle first = jsonBuffer(json);
  ASSERT_TRUE(first);
  const std::string yaml = zuPackYamlSerializer::dumpToString(rootOf(first));
  zuMemoryBuffer::Handle second = yamlBuffer(yaml);
  ASSERT_TRUE(second) << yaml;
  EXPECT_TRUE(packtext::samePack(rootOf(first), rootOf(second))) << yaml;
  EXPECT_EQ(jsonOf(rootOf(first)), jsonOf(rootOf(second)));
  EXPECT_EQ(rootOf(second).findValue(zuKey("uint")).toUInt(), UINT64_MAX);
  EXPECT_EQ(rootOf(second).findValue(zuKey("vecs")).at(1).size(), 2);
  // And the YAML text is stable: the second pack writes the same text.
  EXPECT_EQ(zuPackYamlSerializer::dumpToString(rootOf(second)), yaml);
}

TEST(PackTextRoundTrip, YamlMarksSurvive) {
  const std::string yaml = "&root \nlist: [&one 1, !t 2, *one]\nmap: !m {\n  k: [1.5, 2],\n}\n";
  zuMemoryBuffer::Handle first = yamlBuffer(yaml);
  ASSERT_TRUE(first);
  const std::string again = zuPackYamlSerializer::dumpToString(rootOf(first));
  zuMemoryBuffer::Handle second = yamlBuffer(again);
  ASSERT_TRUE(second) << again;
  EXPECT_TRUE(packtext::samePack(rootOf(first), rootOf(second))) << again;
}

}  // namespace
