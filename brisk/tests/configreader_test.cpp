#include "brisk/fw/client/configreader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace brisk::fw::client {
namespace {

// The values of an entry in bucket order, or {"<none>"} when the section or key is missing.
std::vector<std::string> valuesOf(const ConfigTree* tree, const char* section, const char* key) {
  const ConfigDetail* entry = findConfigDetail(findConfigElement(tree, section), key);
  if (!entry) return {"<none>"};
  std::vector<std::string> out;
  for (const auto& bucket : entry->values)
    for (auto* v = bucket.first; v; v = static_cast<ConfigDetailString*>(v->next)) out.push_back(v->text);
  return out;
}

std::vector<std::string> sorted(std::vector<std::string> values) {
  std::sort(values.begin(), values.end());
  return values;
}

int sectionCount(const ConfigTree* tree) {
  int count = 0;
  for (const auto& bucket : tree->sections) count += bucket.count;
  return count;
}

struct ParseCase {
  const char* name;
  std::string text;
  const char* section;
  const char* key;
  std::vector<std::string> values;  // sorted; {"<none>"} when absent
};

TEST(ConfigReader, ParsesLines) {
  const std::string longName(127, 'n');
  const ParseCase cases[] = {
      {"plain", "brisk {\nlog_level_threshold: warn\n}\n", "brisk", "log_level_threshold", {"warn"}},
      {"carriage returns", "brisk {\r\nk: v\r\n}\r\n", "brisk", "k", {"v"}},
      {"blanks removed", "s {\n  max players: 4\n}\n", "s", "maxplayers", {"4"}},
      {"escaped blank", "s {\ntitle: big\\ game\n}\n", "s", "title", {"big game"}},
      {"list", "s {\nk: a, b ,c\n}\n", "s", "k", {"a", "b", "c"}},
      {"empty value", "s {\nk:\n}\n", "s", "k", {""}},
      {"trailing comma", "s {\nk: a,b,\n}\n", "s", "k", {"", "a", "b"}},
      {"comment after values", "s {\nk: a,b#note\n}\n", "s", "k", {"a", "b"}},
      {"last line without feed", "s {\nk: v\n}", "s", "k", {"v"}},
      {"unfinished last line", "s {\nk: v", "s", "k", {"<none>"}},
      {"comment lines", "s {\n# k: 1\n  # k: 2\nk: 3\n}\n", "s", "k", {"3"}},
      {"later value wins", "s {\nk: 1\nk: 2\n}\ns {\nj: 3\n}\n", "s", "k", {"2"}},
      {"merged sections", "s {\nk: 1\n}\ns {\nj: 3\n}\n", "s", "j", {"3"}},
      {"escaped brace", "s {\nk: a\\}b\n}\n", "s", "k", {"a}b"}},
      {"brace after a high byte", "s {\nk: \xE3\x81}\nj: 2\n}\n", "s", "j", {"2"}},
      {"closing brace on an entry line", "s {\nk: v}ignored\nj: w\n", "s", "j", {"<none>"}},
      {"entries after the brace line", "s {\nk: v}\n", "s", "k", {"v"}},
      {"stop on a bare brace", "a {\nk: 1\n}\n}\nb {\nk: 2\n}\n", "b", "k", {"<none>"}},
      {"indented hash brace stops", "  #}\nb {\nk: 2\n}\n", "b", "k", {"<none>"}},
      {"no colon", "s {\nlonely\n}\n", "s", "lonely", {}},
      {"escaped colon", "s {\na\\:b\n}\n", "s", "a", {"b"}},
      {"127-character name", longName + " {\nk: v\n}\n", longName.c_str(), "k", {"v"}},
      {"case matters", "S {\nK: v\n}\n", "s", "k", {"<none>"}},
      {"text after the opening brace", "s { k: ignored\nk: v\n}\n", "s", "k", {"v"}},
      {"line without a brace outside", "s\nk: v\n", "s", "k", {"<none>"}},
      {"address values", "s {\nallow: 10.0.0.1, 192.168.0.0/16\n}\n", "s", "allow", {"10.0.0.1", "192.168.0.0/16"}},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.name);
    ConfigTree* tree = createConfigFile(c.text.data(), int64_t(c.text.size()));
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(sorted(valuesOf(tree, c.section, c.key)), c.values);
    releaseConfigFile(tree);
  }
}

TEST(ConfigReader, SectionsThatAreNotCreated) {
  const struct {
    const char* name;
    std::string text;
    int sections;
  } cases[] = {
      {"only an opening line without feed", "brisk {", 0},
      {"opened and closed", "brisk {\n}\n", 1},
      {"opened, never closed", "brisk {\n", 0},
      {"128-character name stops", "a {\n}\n" + std::string(128, 'n') + " {\nk: v\n}\n", 1},
      {"comment only", "# brisk {\n", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ConfigTree* tree = createConfigFile(c.text.data(), int64_t(c.text.size()));
    EXPECT_EQ(sectionCount(tree), c.sections);
    releaseConfigFile(tree);
  }
}

TEST(ConfigReader, CopyRequests) {
  const std::string text =
      "child : parent {\nown: c\nshared: child\n}\n"
      "parent {\nshared: parent\nonly: p\n}\n"
      "orphan : missing {\nk: o\n}\n"
      "grand : child {\n}\n";
  ConfigTree* tree = createConfigFile(text.data(), int64_t(text.size()));
  EXPECT_EQ(valuesOf(tree, "child", "own"), std::vector<std::string>{"c"});
  EXPECT_EQ(valuesOf(tree, "child", "shared"), std::vector<std::string>{"child"});
  EXPECT_EQ(valuesOf(tree, "child", "only"), std::vector<std::string>{"p"});
  EXPECT_EQ(valuesOf(tree, "orphan", "k"), std::vector<std::string>{"o"});
  // Requests apply in file order: grand copies child after child has copied parent.
  EXPECT_EQ(valuesOf(tree, "grand", "only"), std::vector<std::string>{"p"});
  releaseConfigFile(tree);

  const std::string stopped = "child : parent {\nown: c\n}\nparent {\nonly: p\n}\n}\n";
  tree = createConfigFile(stopped.data(), int64_t(stopped.size()));
  EXPECT_EQ(valuesOf(tree, "child", "only"), std::vector<std::string>{"<none>"});
  releaseConfigFile(tree);
}

TEST(ConfigReader, Lookups) {
  const std::string text = "s {\nk: a, b ,c\nempty:\n}\n";
  ConfigTree* tree = createConfigFile(text.data(), int64_t(text.size()));
  const std::string first = findConfigValue(tree, "s", "k");
  EXPECT_TRUE(first == "a" || first == "b" || first == "c");
  EXPECT_EQ(first, firstConfigValue(findConfigDetail(findConfigElement(tree, "s"), "k")));
  EXPECT_STREQ(findConfigValue(tree, "s", "empty"), "");
  EXPECT_STREQ(findConfigValue(tree, "s", "missing"), "");
  EXPECT_STREQ(findConfigValue(tree, "missing", "k"), "");
  EXPECT_STREQ(findConfigValue(nullptr, "s", "k"), "");
  EXPECT_EQ(findConfigElement(tree, (std::string("s") + std::string(200, 'x')).c_str()), nullptr);
  releaseConfigFile(tree);
}

TEST(ConfigReader, AddressCompares) {
  const struct {
    const char* a;
    const char* b;
    bool equal;
  } rows[] = {
      {"10.0.0.1", "10.0.0.1", true},         {"10.0.0.1", "10.0.0.2", false},
      {"10.1.2.3", "10.1.0.0/16", true},      {"10.2.2.3", "10.1.0.0/16", false},
      {"1.2.3.4", "0.0.0.0/0", true},         {"255.255.255.255", "255.255.255.254/31", true},
      {"1.2.3.4", "1.2.3.5/40", false},       {"999.999.999.999", "999.999.999.999", true},
      {"a.b.c", "a.b.c", true},               {"10.0.0.1", "10.0.0.1x", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.a) + " vs " + row.b);
    ConfigDetailString a{}, b{};
    a.text = const_cast<char*>(row.a);
    b.text = const_cast<char*>(row.b);
    a.flags = isAddressForm(row.a) ? ConfigDetailString::kAddressForm : 0;
    b.flags = isAddressForm(row.b) ? ConfigDetailString::kAddressForm : 0;
    EXPECT_EQ(configValuesEqual(a, b), row.equal);
  }
  ConfigDetailString none{}, some{};
  some.text = const_cast<char*>("x");
  EXPECT_TRUE(configValuesEqual(none, none));
  EXPECT_FALSE(configValuesEqual(none, some));
}

TEST(ConfigReader, HeapTreesAndPoolAccounting) {
  const std::string text = "s {\nk: v\n}\n";
  ConfigTree* heapTree = createConfigFile(text.data(), int64_t(text.size()), heapMemory());
  EXPECT_STREQ(findConfigValue(heapTree, "s", "k"), "v");
  releaseConfigFile(heapTree);
  // Every block of a pool tree goes back on release.
  ClientPool* pool = ClientAllocator::createClientPool();
  const int64_t before = ClientAllocator::freeBytes(pool);
  ConfigTree* tree = createConfigFile(text.data(), int64_t(text.size()));
  EXPECT_LT(ClientAllocator::freeBytes(pool), before);
  releaseConfigFile(tree);
  EXPECT_EQ(ClientAllocator::freeBytes(pool), before);
}

TEST(ConfigReader, ParseOutOfMemoryDropsLinesAndGoesOn) {
  // A memory that fails every 7th request: the parse never crashes and frees what it took.
  static int calls = 0, live = 0;
  static const ClientMemory flaky{[](size_t size) -> void* {
                                    if (++calls % 7 == 0) return nullptr;
                                    ++live;
                                    return std::malloc(size);
                                  },
                                  [](void* block) {
                                    if (block) --live;
                                    std::free(block);
                                  }};
  std::string text;
  for (int s = 0; s < 5; ++s) {
    text += "sec" + std::to_string(s) + " : sec0 {\n";
    for (int k = 0; k < 20; ++k) text += "key" + std::to_string(k) + ": a, b, 10.0.0." + std::to_string(k) + "\n";
    text += "}\n";
  }
  for (int shift = 0; shift < 7; ++shift) {
    calls = shift;
    if (ConfigTree* tree = createConfigFile(text.data(), int64_t(text.size()), flaky)) releaseConfigFile(tree);
    EXPECT_EQ(live, 0);
  }
}

TEST(ConfigReader, ClientCodes) {
  EXPECT_EQ(toClientErrorCode(-1), -48);
  EXPECT_EQ(toClientErrorCode(-10), -57);
  EXPECT_EQ(toClientErrorCode(-11), -11);
  EXPECT_EQ(toClientErrorCode(0), 0);
}

}  // namespace
}  // namespace brisk::fw::client
