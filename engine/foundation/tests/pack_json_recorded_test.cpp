// The JSON loader and writer against recorded outputs: generated texts (valid documents, near-misses
// and damaged ones, of every size up to a few KiB) are loaded, and everything observable (the pack
// bytes or the failure with its log lines, the compact dumps of what loaded) is folded into one
// digest per group of texts. The digests were taken from the loader and writer as they stood before
// they were tuned for speed, so any change in what they accept, build, report or write shows here.

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/foundation/tests/pack_text_test_util.h"
#include "engine/foundation/tests/returning_assertions.h"
#include "zu/foundation/log.h"
#include "zu/pack/jsonserializer.h"
#include "zu/pack/packapi.h"
#include "zu/pack/packstream.h"
#include "zu/pack/yamlserializer.h"

namespace {

class Digest {
public:
  void add(const void* data, size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < n; ++i) h_ = (h_ ^ p[i]) * 0x100000001B3ull;
    h_ = (h_ ^ 0xFF) * 0x100000001B3ull;  // a separator, so that "ab"+"c" and "a"+"bc" differ
  }
  void add(const std::string& s) { add(s.data(), s.size()); }
  uint64_t value() const { return h_; }

private:
  uint64_t h_ = 0xCBF29CE484222325ull;
};

// Texts of JSON values in the loader's lenient grammar. A risky text also draws pieces the loader
// refuses (bad words, escapes and bytes, overlong strings, missing separators), now and then. Raw
// mt19937 numbers only, so the texts are the same with every standard library.
class TextGenerator {
public:
  explicit TextGenerator(uint32_t seed) : rng_(seed) {}

  std::string document(size_t target, bool risky) {
    risky_ = risky;
    std::string out;
    bool container = value(out, 0);
    while (out.size() < target) {
      out += separator(container);
      container = value(out, 0);
    }
    return out;
  }

  // A few random edits: bytes inserted, removed or replaced, or the text cut short.
  void damage(std::string& s) {
    const int edits = 1 + int(next(3));
    for (int e = 0; e < edits; ++e) {
      const size_t at = s.empty() ? 0 : next(uint32_t(s.size()));
      switch (next(5)) {
        case 0:
          s.insert(at, 1, char(next(256)));
          break;
        case 1:
          if (!s.empty()) s.erase(at, 1);
          break;
        case 2:
          if (!s.empty()) s[at] = pick({"{", "}", "[", "]", ",", ":", "\"", "'", "\\", "\n", "\x80", "\0"})[0];
          break;
        case 3:
          s.resize(at);
          break;
        default:
          s.insert(at, pick({"\"", "\\u", "\xE3\x81", "1e", "UINT(", " "}));
          break;
      }
    }
  }

  uint32_t next(uint32_t n) { return uint32_t(rng_() % n); }

private:
  const char* pick(std::initializer_list<const char*> items) { return items.begin()[next(uint32_t(items.size()))]; }
  const char* choose(std::initializer_list<const char*> valid, std::initializer_list<const char*> refused) {
    return risky_ && next(6) == 0 ? pick(refused) : pick(valid);
  }

  void space(std::string& out) {
    if (next(3) == 0) out += pick({" ", "  ", "\n", "\t", "\r\n", "\n    "});
  }

  // Between values: a comma, or after a scalar also a colon.
  const char* separator(bool afterContainer) {
    return afterContainer ? choose({",", " , ", ",\n"}, {":", "\n", " "}) : choose({",", " , ", ",\n", ":"}, {"\n", " "});
  }

  // Returns whether the value was a list or dictionary.
  bool value(std::string& out, int depth) {
    const uint32_t kind = depth > 6 ? 2 + next(8) : next(10);
    space(out);
    if (kind == 0) {
      out += '{';
      const int n = int(next(5));
      bool container = false;
      for (int i = 0; i < n; ++i) {
        if (i) out += separator(container);
        space(out);
        key(out);
        space(out);
        out += pick({":", ":", ","});
        container = value(out, depth + 1);
      }
      space(out);
      out += '}';
    } else if (kind == 1) {
      out += '[';
      const int n = int(next(6));
      bool container = false;
      for (int i = 0; i < n; ++i) {
        if (i) out += separator(container);
        container = value(out, depth + 1);
      }
      space(out);
      out += ']';
    } else if (kind <= 4) {
      number(out);
    } else if (kind <= 7) {
      string(out);
    } else {
      out += choose({"true", "false", "null", "TRUE", "Null", "-", "+"}, {"nul", "tru e", "two words", "x_1.y"});
    }
    space(out);
    return kind <= 1;
  }

  void key(std::string& out) {
    switch (next(6)) {
      case 0:
        out += pick({"name", "id", "a b", "_k", "UINT"});
        break;
      case 1:
        out += pick({"\"UINT(0x1a2b)\"", "\"UINT(77)\"", "'UINT(0xffffffff)'", "\"UINT(0xzz)\"", "\"\""});
        break;
      default:
        string(out);
        break;
    }
  }

  void number(std::string& out) {
    switch (next(8)) {
      case 0:
        out += std::to_string(int64_t(rng_()) - 2147483648ll);
        break;
      case 1:
        out += pick({"9223372036854775807", "9223372036854775808", "-9223372036854775808", "-9223372036854775809",
                     "123456789012345678901234567890", "-0", "+0", "007", "+12"});
        break;
      case 2: {
        char b[64];
        std::snprintf(b, sizeof(b), "%.17g", double(rng_()) / double(1 + rng_() % 100000));
        out += b;
        if (!std::strchr(b, '.') && !std::strchr(b, 'e')) out += ".5";
        break;
      }
      case 3:
        out += choose({"1.", ".5", "1e5", "1E+", "-2.5e-3", "1e400", "-1e400", "1e-400", "2.2250738585072011e-308",
                       "4.9406564584124654e-324", "0.1e1", "-.", ".", "e5", "-e", "+.5e-2", "-0.0", "1e-320"},
                      {"1.2.3", "1x", "++1", "1e5e5"});
        break;
      case 4: {
        std::string digits = next(2) ? "-" : "";
        const int n = 1 + int(next(30));
        for (int i = 0; i < n; ++i) digits += char('0' + next(10));
        if (next(2)) digits += "." + std::to_string(next(100000));
        if (next(3) == 0) digits += "e" + std::to_string(int(next(700)) - 350);
        out += digits;
        break;
      }
      case 5:
        out += std::to_string(next(256));
        break;
      case 6:
        out += std::to_string(int(next(70000)) - 35000);
        break;
      default:
        out += std::to_string(int64_t(rng_()) * int64_t(rng_()));
        break;
    }
  }

  void string(std::string& out) {
    const char quote = next(5) == 0 ? '\'' : '"';
    out += quote;
    const uint32_t form = next(12);
    if (form == 0) {
      out += pick({"UINT(5)", "FLOAT32(1;2.5;)", "BLOB(aGVsbG8=)", "VECTOR32(1,2,3,4)", "INT8(1;-2;)", "(x)",
                   "FLOAT(1)", "BOOL(1;0;)", "FLOAT8N(0.5)", "UINT64(18446744073709551615)"});
    } else if (form == 1) {
      out += std::string(2030 + next(risky_ ? 20 : 12), 'l');  // around the longest string
    } else {
      const int n = int(next(24));
      for (int i = 0; i < n; ++i) {
        switch (next(14)) {
          case 0:
            out += choose({"\\n", "\\t", "\\r", "\\b", "\\f", "\\/", "\\\\", "\\\"", "\\'"}, {"\\x", "\\"});
            break;
          case 1:
            out += choose({"\\u3042", "\\u0041", "\\ud83d\\ude00", "\\ud83d", "\\ude00", "\\u00e9", "\\u001f",
                           "\\u0085", "\\uFFFF", "\\ud83dx"},
                          {"\\u0000", "\\uzzzz", "\\u12"});
            break;
          case 2:
            out += pick({"日本語", "テキスト", "森の入口", "é", "\xF0\x9F\x98\x80"});
            break;
          case 3:
            out += choose({"\x7F", "\xC2\x85", "\xEF\xBF\xBF", "\xF4\x8F\xBF\xBF", "\xE0\xA0\x80", "\xF0\x90\x80\x80"},
                          {"\xC0\x80", "\xED\xA0\x80", "\xF5\x80\x80\x80", "\xE3\x81", "\x01", "\xF4\x90\x80\x80",
                           "\xE0\x9F\xBF", "\xF0\x8F\xBF\xBF"});
            break;
          case 4:
            out += quote == '"' ? "'" : "\"";
            break;
          case 5:
            out += pick({"(", ")", "a(b)", " "});
            break;
          default:
            out += char('a' + next(26));
            break;
        }
      }
    }
    out += quote;
  }

  std::mt19937 rng_;
  bool risky_ = false;
};

// The compact JSON of every top-level value of a pack, in both number styles.
void foldDumps(Digest& d, const zuMemoryBuffer::Handle& b) {
  for (zuPackVar v = zuPackVar::fromBuffer(b.get()); v.isok(); ++v) {
    std::string out;
    zuPackJsonSerializer::dumpToString(out, v, nullptr, false);
    d.add(out);
    zuPackJsonSerializer::dumpToString(out, v, nullptr, true);
    d.add(out);
  }
}

// Everything a load shows: the pack (header or not) or the failure, the dumps of each top-level value
// in both number styles, and with `reports` the log lines (without the backtrace blocks, which name
// code addresses).
void foldLoad(Digest& d, const std::string& text, bool withHeader, bool reports) {
  std::optional<packtext::LogCapture> log;
  if (reports) log.emplace();
  const zuMemoryBuffer::Handle b = zuPackJsonSerializer::load(text.data(), int64_t(text.size()), withHeader, -1);
  if (!b) {
    d.add("failed", 6);
  } else {
    d.add(b->data(), b->size());
    foldDumps(d, b);
  }
  if (!log) return;
  for (const std::string& line : log->lines()) {
    if (line.rfind(">>> BACKTRACE", 0) != 0) d.add(line);
  }
}

// Error lines cost a backtrace each, so most texts load with the log quiet.
class QuietLog {
public:
  QuietLog() : threshold_(zuLogLevelThreshold()) { zuLogSetLevelThreshold(100000); }
  ~QuietLog() { zuLogSetLevelThreshold(threshold_); }

private:
  int threshold_;
};

// Texts up to ~4 KiB, a third valid, a third risky and a third damaged, 64 to a group.
constexpr int kGroups = 24;
constexpr int kPerGroup = 64;

uint64_t groupDigest(int group) {
  TextGenerator gen(0x5EED0000u + uint32_t(group));
  Digest d;
  QuietLog quiet;
  for (int i = 0; i < kPerGroup; ++i) {
    const size_t target = gen.next(4096);
    const uint32_t kind = gen.next(3);  // valid, risky, damaged
    std::string text = gen.document(target, kind != 0);
    if (kind == 2) gen.damage(text);
    foldLoad(d, text, (i & 1) != 0, false);
  }
  return d.value();
}

// Shorter texts, most of them failing, with their error reports.
constexpr int kReportGroups = 4;
constexpr int kReportsPerGroup = 16;

uint64_t reportDigest(int group) {
  TextGenerator gen(0xE0000000u + uint32_t(group));
  Digest d;
  for (int i = 0; i < kReportsPerGroup; ++i) {
    std::string text = gen.document(gen.next(600), true);
    if (i % 2 != 0) gen.damage(text);
    foldLoad(d, text, false, true);
  }
  return d.value();
}

// Recorded from the loader and writer before their speed work.
const uint64_t kRecordedGroups[kGroups] = {
    0x80c483f4dd51e398u,
    0x56bc32f272aca1c1u,
    0x704e2fe2fc4c31d4u,
    0x1e87f4fcf84e9805u,
    0x7be4405b1f70e3afu,
    0xe0a39a0477d78791u,
    0x9979aee30e603505u,
    0x5d73990bfb540588u,
    0xa48f2d4f2be2a0c9u,
    0xeb338f541522a654u,
    0xbf7b38cd9e6157abu,
    0x0672685a72fa0f07u,
    0x59a71519794b2d5bu,
    0xffff5b1892cd3d3bu,
    0xa3b0dd0553d521acu,
    0xe12bae60d46456a3u,
    0xcbd15acb7b178397u,
    0x6b709abc3582d6fbu,
    0x9225dcc264bccb39u,
    0x377995f55e3b976eu,
    0x0ca1d55009707451u,
    0x3561118cb6bdf392u,
    0x3b113e2fc858f5a2u,
    0x1e606a5ee33ece3du,
};
const uint64_t kRecordedReports[kReportGroups] = {
    0x47958c35591e21fdu,
    0xc4d7b0f1e41a1ba4u,
    0xaddc2589732caaeau,
    0xaf7e90b2b5b31c83u,
};

// Prints the digests when they differ, so that a deliberate change of output can be recorded anew.
template <size_t N>
void expectDigests(const uint64_t (&recorded)[N], uint64_t (*digest)(int), const char* what) {
  std::string all;
  bool differs = false;
  for (int g = 0; g < int(N); ++g) {
    const uint64_t got = digest(g);
    char line[48];
    std::snprintf(line, sizeof(line), "    0x%016" PRIx64 "u,\n", got);
    all += line;
    if (got != recorded[g]) {
      differs = true;
      ADD_FAILURE() << what << " group " << g << " differs from the recorded outputs";
    }
  }
  if (differs) std::fprintf(stderr, "%s digests now:\n%s", what, all.c_str());
}

TEST(JsonRecordedOutputs, GeneratedTextsLoadAndDumpAsRecorded) {
  expectDigests(kRecordedGroups, groupDigest, "load and dump");
}

TEST(JsonRecordedOutputs, ErrorReportsAsRecorded) { expectDigests(kRecordedReports, reportDigest, "error report"); }

// A compact records document and an indented scene with Japanese text, of a few hundred KiB each,
// and YAML texts with anchors and aliases (the dump expands them).
std::string recordsText(int count) {
  std::string s = "[";
  for (int i = 0; i < count; ++i) {
    char b[512];
    std::snprintf(b, sizeof(b),
                  "%s{\"id\":%d,\"name\":\"record number %d\",\"weight\":%.17g,\"visible\":%s,"
                  "\"position\":[%.17g,%.17g,42.0],\"tags\":[\"alpha\",\"beta\",\"gamma\"],"
                  "\"child\":{\"depth\":%d,\"label\":\"child\",\"ratio\":%.17g}}",
                  i ? "," : "", i, i, i * 0.25 + 0.1, i % 3 ? "true" : "false", i * 1.5, -i * 0.5, i % 7,
                  1.0 / (i + 1));
    s += b;
  }
  return s + "]";
}

std::string sceneText(int count) {
  const char* places[] = {"森の入口", "古い図書館", "駅前の広場", "地下水路"};
  std::string s = "{\n  \"scenes\": [\n";
  for (int i = 0; i < count; ++i) {
    char b[1024];
    std::snprintf(b, sizeof(b),
                  "%s    {\n      \"name\": \"%s_%d\",\n      \"visible\": %s,\n      \"transform\": {\n"
                  "        \"translate\": [\n          %.17g,\n          %.17g,\n          -3.0\n        ],\n"
                  "        \"scale\": [1.0, 1.0, 1.0]\n      },\n"
                  "      \"text\": \"「もう少しだけ、待っていてくれないか」と彼は言った。\\n\\u3042\"\n    }",
                  i ? ",\n" : "", places[i % 4], i, i % 5 ? "true" : "false", i * 0.125, 1.5 - i * 0.0625);
    s += b;
  }
  return s + "\n  ]\n}\n";
}

TEST(JsonRecordedOutputs, DocumentsLoadAndDumpAsRecorded) {
  Digest records;
  foldLoad(records, recordsText(1500), false, false);
  Digest scene;
  foldLoad(scene, sceneText(600), true, false);
  Digest aliases;
  for (const char* yaml : {"a: &x {b: 1, c: [1, 2.5, \"t\"]}\nd: *x\ne: [*x, *x, *missing]\n",
                           "- &l [1, 2, *l]\n- *l\n", "k: &s text\nv: [*s, *s]\n"}) {
    const zuMemoryBuffer::Handle b = zuPackYamlSerializer::load(yaml, -1, false, -1);
    ASSERT_TRUE(b) << yaml;
    foldDumps(aliases, b);
  }
  EXPECT_EQ(records.value(), 0x86dec250f0220065u);
  EXPECT_EQ(scene.value(), 0x902a1bbd82f8681fu);
  EXPECT_EQ(aliases.value(), 0x2d0a7bbe5a1e3781u);
}

// dumpToString walks a well-formed value in one pass; the stream form (dump) takes the general walk.
// Both must write the same text, anchors, aliases and the expansion budget included.
TEST(JsonRecordedOutputs, OnePassDumpWritesWhatTheGeneralWalkWrites) {
  std::vector<zuMemoryBuffer::Handle> packs;
  TextGenerator gen(0xD0D0u);
  QuietLog quiet;
  while (packs.size() < 200) {
    const std::string text = gen.document(gen.next(3000), false);
    if (zuMemoryBuffer::Handle b = zuPackJsonSerializer::load(text.data(), int64_t(text.size()), false, -1)) {
      packs.push_back(b);
    }
  }
  for (const char* yaml : {"a: &x {b: 1, c: [1, 2.5, \"t\"]}\nd: *x\ne: [*x, *x, *missing]\n",
                           "- &l [1, 2, *l]\n- *l\n", "k: &s text\nv: [*s, *s, !t &u {q: *s}, *u]\n",
                           // 2^6 copies of a 2^6-element list per level: far past the expansion budget
                           "- &a [0, 0, 0, 0, 0, 0, 0, 0]\n- &b [*a, *a, *a, *a, *a, *a, *a, *a]\n"
                           "- &c [*b, *b, *b, *b, *b, *b, *b, *b]\n- &d [*c, *c, *c, *c, *c, *c, *c, *c]\n"
                           "- &e [*d, *d, *d, *d, *d, *d, *d, *d]\n- [*e, *e, *e, *e, *e, *e, *e, *e]\n"}) {
    packs.push_back(zuPackYamlSerializer::load(yaml, -1, false, -1));
    ASSERT_TRUE(packs.back()) << yaml;
  }
  for (const zuMemoryBuffer::Handle& b : packs) {
    for (const bool plain : {false, true}) {
      const zuPackVar root = zuPackVar::fromBuffer(b.get());
      std::string onePass;
      zuPackJsonSerializer::dumpToString(onePass, root, nullptr, plain);
      std::ostringstream general;
      zuPackJsonSerializer::Anchors anchors;
      zuPackJsonSerializer::dump(general, root, nullptr, anchors, plain);
      ASSERT_EQ(onePass, general.str());
    }
  }
}

// A damaged pack (cut short, bytes changed) gives the one-pass walk up before it writes a log line or
// raises an assertion of its own, and dumpToString then writes, logs and asserts what it did with a
// separate validation pass: the general walk's text and reports.
TEST(JsonRecordedOutputs, DamagedPacksDumpAsTheGeneralWalkDumpsThem) {
  std::vector<std::vector<uint8_t>> packs;
  TextGenerator gen(0xDA3Au);
  while (packs.size() < 24) {
    const std::string text = gen.document(gen.next(160), false);
    QuietLog quiet;
    const zuMemoryBuffer::Handle b = zuPackJsonSerializer::load(text.data(), int64_t(text.size()), false, -1);
    if (!b) continue;
    // Only packs whose first value (the one dumped) is most of the bytes, so most damage lands in it.
    const auto* data = static_cast<const uint8_t*>(b->data());
    const uint8_t* rootEnd = pack_validate(data, data + b->size());
    if (rootEnd && size_t(rootEnd - data) * 2 > b->size()) packs.emplace_back(data, rootEnd);
  }
  for (const char* yaml : {"a: &x {b: 1, c: [1, 2.5, \"t\"]}\nd: *x\ne: [*x, *x, *missing]\n",
                           "k: &s text\nv: [*s, *s, !t &u {q: *s}, *u]\n"}) {
    const zuMemoryBuffer::Handle b = zuPackYamlSerializer::load(yaml, -1, false, -1);
    ASSERT_TRUE(b) << yaml;
    const auto* data = static_cast<const uint8_t*>(b->data());
    packs.emplace_back(data, data + b->size());
  }
  // The text, the assertions and the log lines (backtraces left out: they name the call paths).
  struct Observed {
    std::string text;
    std::vector<std::string> assertions, log;
  };
  auto observe = [](auto&& dump) {
    Observed o;
    packtext::LogCapture log;
    ReturningAssertions assertions;
    o.text = dump();
    o.assertions = assertions.failures;
    for (std::string& line : log.lines()) {
      if (line.find("BACKTRACE") == std::string::npos && line.rfind("  ", 0) != 0) o.log.push_back(std::move(line));
    }
    return o;
  };
  size_t givenUp = 0;
  for (size_t i = 0; i < packs.size(); ++i) {
    for (int variant = 0; variant < 9; ++variant) {
      std::vector<uint8_t> bytes = packs[i];
      size_t size = bytes.size();
      const size_t at = gen.next(uint32_t(size));
      if (variant % 3 == 0) {
        size = at;  // cut short
      } else if (variant % 3 == 1) {
        bytes.erase(bytes.begin() + std::ptrdiff_t(at));  // every token after it misread
        --size;
      } else {
        // A byte replaced, often by a code that changes the shape: an end, padding, a key, a container.
        const uint8_t codes[] = {0x85, 0x84, 0x83, 0x86, 0x87, 0xA6, 0xA7, 0xAD, 0xC2, 0xD1, 0x00, 0xFF};
        bytes[at] = gen.next(2) ? codes[gen.next(sizeof(codes))] : uint8_t(gen.next(256));
      }
      const zuPackVar root(bytes.data(), bytes.data() + size, nullptr);
      if (!root.isok()) continue;
      givenUp += pack_validate(bytes.data(), bytes.data() + size) == nullptr;
      for (const bool plain : {false, true}) {
        const Observed onePass = observe([&] {
          std::string out;
          zuPackJsonSerializer::dumpToString(out, root, nullptr, plain);
          return out;
        });
        // What dumpToString did before it had a one-pass walk of its own: a validation pass (whose
        // array checks raise debug assertions of their own), then the general walk.
        const Observed general = observe([&] {
          if (pack_skip_padding(bytes.data(), root.end()) == bytes.data()) pack_validate(bytes.data(), root.end());
          std::ostringstream out;
          zuPackJsonSerializer::Anchors anchors;
          zuPackJsonSerializer::dump(out, root, nullptr, anchors, plain);
          return out.str();
        });
        ASSERT_EQ(onePass.text, general.text) << "pack " << i << " variant " << variant;
        ASSERT_EQ(onePass.assertions, general.assertions) << "pack " << i << " variant " << variant;
        ASSERT_EQ(onePass.log, general.log) << "pack " << i << " variant " << variant;
      }
    }
  }
  EXPECT_GT(givenUp, packs.size() * 9 / 3);  // many variants are damaged where the walk can see it
}

}  // namespace
