// The shader loader (shared, counted shader files) and the render-layer table of the engine
// configuration.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "engine/foundation/tests/captured_log.h"
#include "engine/foundation/tests/returning_assertions.h"
#include "engine/framework/tests/temp_workspace.h"
#include "zu/foundation/log.h"
#include "zu/gfw/graphicsmanager.h"
#include "zu/gfw/layertable.h"
#include "zu/gfw/shaderloader.h"
#include "zu/pack/yamlserializer.h"
#include "zu/tov/instance.h"

namespace {

using zu::gfw::zuLayerTable;
using zu::gfw::zuLayerTableImpl;
using zu::gfw::zuShaderLoader;
using zu::gfw::zuShaderLoaderImpl;

// Reads exactly `size` bytes without knowing the buffer's length, so callers must not ask for more
// than the file holds. A failed load becomes "<null>" and shows as a plain mismatch instead of a
// crash.
std::string bytesAt(const void* data, size_t size) {
  return data ? std::string(static_cast<const char*>(data), size) : "<null>";
}

// Compared with whole log lines through unknownLayerLine(), so the wording must match the table's
// warning exactly.
constexpr const char* kUnknownLayer = "レイヤーテーブルにレイヤー名(%s)が登録されていません";

std::string unknownLayerLine(const std::string& name) {
  char line[256];
  std::snprintf(line, sizeof line, kUnknownLayer, name.c_str());
  return line;
}

// ground and sky are 32 apart, so they share a mask bit. defaultLayer is what an empty name
// resolves to, and unnumbered has no layerIndex and resolves to 0.
constexpr const char* kLayers =
    "layers:\n"
    "  defaultLayer: {layerIndex: 3}\n"
    "  ground: {layerIndex: 1}\n"
    "  sky: {layerIndex: 33}\n"
    "  unnumbered: {}\n";

TEST(LayerTable, NamesListsAndNumbers) {
  TempWorkspace ws;
  ws.write("tov.conf", kLayers, true);
  // The file has to be written before this line: the constructor reads the configuration, and no
  // later call loads it.
  zuLayerTableImpl table("wsconfig://tov.conf");
  ASSERT_TRUE(table.hasLayers());
  // Constructing the table also publishes it as the current zuLayerTable, which
  // tovGetLayerIndexByName() depends on below.
  EXPECT_EQ(zuStonPtr<zuLayerTable>().get(), &table);

  struct IndexCase {
    const char* name;
    int32_t index;
    bool warns;
  };
  // "#4294967298" is 2^32 + 2, and as an index its low 32 bits remain, giving 2. "#x" gives 0
  // without a warning, while the unknown name "water" gives -1 with one.
  for (const IndexCase& c : {IndexCase{"#7", 7, false}, {"#x", 0, false}, {"#4294967298", 2, false}, {"", 3, false}, {"ground", 1, false},
                             {"sky", 33, false}, {"unnumbered", 0, false}, {"water", -1, true}}) {
    CapturedLog log;
    EXPECT_EQ(table.indexOf(zuKey(c.name)), c.index) << c.name;
    EXPECT_EQ(tovGetLayerIndexByName(c.name), c.index) << c.name;
    // The name was looked up twice, once on the table and once through the free function, so an
    // unknown name warns twice.
    EXPECT_EQ(log.count(zuLOG_WARN, unknownLayerLine(c.name)), c.warns ? 2 : 0) << c.name;
  }

  struct MaskCase {
    const char* text;
    uint32_t mask;
    const char* warning;   // the element named in a warning, or null
  };
  // "#n" items name layers 0 to 31 by number; any other "#" item is an unknown name.
  for (const MaskCase& c : {MaskCase{"ground;#3", 0b1010u, nullptr}, {"ground;", 0b1010u, nullptr},
                            {"sky", 0b10u, nullptr}, {"", 0u, nullptr}, {"water;ground", 0b10u, "water"},
                            {"ground;sky;#5", 0b100010u, nullptr}, {"#0;#31", 0x80000001u, nullptr},
                            {"#35", 0u, "#35"}, {"#32", 0u, "#32"}, {"#-1", 0u, "#-1"},
                            {"#4294967301", 0u, "#4294967301"}, {"#99999999999999999999999", 0u, "#99999999999999999999999"},
                            {"#2x;ground", 0b10u, "#2x"}, {"#;ground", 0b10u, "#"}, {" ground", 0u, " ground"}}) {
    CapturedLog log;
    // Layer n sets bit n modulo 32. For "ground;sky;#5", ground (1) and sky (33) both set bit 1
    // and #5 sets bit 5, giving 0b100010. Unknown items add no bit but leave the others standing,
    // so "water;ground" is still 0b10. Spaces belong to the name, which is why " ground" is
    // unknown.
    EXPECT_EQ(table.getLayerMask(c.text), c.mask) << c.text;
    // Matching by prefix catches a warning about an unexpected name as well; the exact line is
    // checked afterwards.
    EXPECT_EQ(log.startingWith("レイヤーテーブル").size(), c.warning ? 1u : 0u) << c.text;
    if (c.warning) {
      EXPECT_EQ(log.count(zuLOG_WARN, unknownLayerLine(c.warning)), 1) << c.text;
    }
  }
  EXPECT_EQ(table.getLayerMask(nullptr), 0u);
}

TEST(LayerTable, WithoutLayersOnlyNumbersResolve) {
  TempWorkspace ws;
  struct Case {
    const char* what;
    const char* file;   // null: no file
    std::string bytes;
  };
  zuMemoryBuffer::Handle pack = zuPackYamlSerializer::load(kLayers, int64_t(std::strlen(kLayers)), true);
  std::string damaged(static_cast<const char*>(pack->data()), pack->size());
  // The pack must be longer than six bytes, or the subtraction wraps round to a huge size.
  damaged.resize(damaged.size() - 6);   // cut short
  // The cases share one workspace and their files stay in it, so "no file" has to come first. In
  // the last case the broken tov.conf of the case before still lies beside the damaged pack.
  for (const Case& c : {Case{"no file", nullptr, ""}, {"no layers key", "tov.conf", "other: 1\n"},
                        {"layers not a dictionary", "tov.conf", "layers: [1, 2]\n"},
                        {"not YAML", "tov.conf", "layers: {a: [\n"}, {"pack cut short", "tov.conf.zpk", damaged}}) {
    if (c.file) ws.write(c.file, c.bytes, true);
    zuLayerTableImpl table("wsconfig://tov.conf");
    EXPECT_FALSE(table.hasLayers()) << c.what;
    EXPECT_EQ(table.indexOf(zuKey("#12")), 12) << c.what;
    EXPECT_EQ(table.indexOf(zuKey("a")), -1) << c.what;
    // With no defaultLayer to fall back on, an empty name is unknown here, where the full
    // configuration gave 3.
    EXPECT_EQ(table.indexOf(zuKey("")), -1) << c.what;
    // The unknown "a" is passed over and "#2" sets bit 2, so numbers work in masks without a layer
    // list.
    EXPECT_EQ(table.getLayerMask("a;#2"), 0b100u) << c.what;
  }
  // A table without layers would still resolve a number, so -1 shows that the function itself
  // needs a living table.
  EXPECT_EQ(tovGetLayerIndexByName("#4"), -1);   // no table lives any more
}

// The graphics manager makes both services with its device and takes them away with it.
TEST(LayerTable, ComesAndGoesWithTheGraphicsManager) {
  TempWorkspace ws;
  // Written before initialize(), because the manager creates its layer table there.
  ws.write("tov.conf", kLayers, true);
  zu::gfw::zuGraphicsManager manager;
  zu::gfw::zuGraphicsManagerSettings settings;
  settings.width = 16;
  settings.height = 8;
  ASSERT_TRUE(manager.initialize(settings));
  EXPECT_NE(manager.layerTable(), nullptr);
  EXPECT_EQ(zuStonPtr<zuLayerTable>().get(), manager.layerTable());
  EXPECT_EQ(zuStonPtr<zuShaderLoader>().get(), manager.shaderLoader());
  EXPECT_EQ(tovGetLayerIndexByName("ground"), 1);
  // The manager object is still in scope, so the services must disappear through terminate()
  // itself, not through the destructor.
  manager.terminate();
  EXPECT_EQ(zuStonPtr<zuLayerTable>().get(), nullptr);
  EXPECT_EQ(zuStonPtr<zuShaderLoader>().get(), nullptr);
  EXPECT_EQ(tovGetLayerIndexByName("ground"), -1);
}

// A workspace with custom shaders and a model folder, and a loader over it.
class ShaderLoaderTest : public ::testing::Test {
protected:
  std::string shader(const std::string& name, const std::string& bytes) { return ws_.write(name, bytes); }

  // Declared before the loader so that it is destroyed after it: the folder outlives the loader
  // that reads from it.
  TempWorkspace ws_;
  zuShaderLoaderImpl loader_;
};

TEST_F(ShaderLoaderTest, OneFileIsSharedUntilItsLastUserReleasesIt) {
  const std::string path = shader("models/hero/skin.zushader", "skin bytes");
  EXPECT_EQ(zuStonPtr<zuShaderLoader>().get(), &loader_);
  // An empty key means no model is involved, and the name is taken as a path.
  const void* first = loader_.load(zuFileKey(), path.c_str());
  // The same file under its scheme name: the entry is found by the resolved path, not by the text
  // of the request.
  const void* second = loader_.load(zuFileKey(), "ws://models/hero/skin.zushader");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(second, first);
  EXPECT_EQ(bytesAt(first, 10), "skin bytes");
  EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 16, 0u);
  // Two loads took two holds on one entry, so the count of files stays at 1 after this release and
  // drops to 0 after the next.
  loader_.release(first);
  EXPECT_EQ(loader_.loadedCount(), 1u);
  loader_.release(second);
  EXPECT_EQ(loader_.loadedCount(), 0u);

  CapturedLog log;
  // The address is no longer listed, so one release too many ends in a warning.
  loader_.release(first);
  EXPECT_EQ(log.count(zuLOG_WARN, "<zuShaderLoaderImpl::release()> 読み込んでいないシェーダを破棄しようとした。バグの予感。"), 1);
}

TEST_F(ShaderLoaderTest, MissingOrEmptyFilesAreNotCached) {
  shader("empty.zushader", "");
  for (const char* name : {"ws://missing.zushader", "ws://empty.zushader"}) {
    CapturedLog log;
    EXPECT_EQ(loader_.load(zuFileKey(), name), nullptr);
    EXPECT_EQ(log.count(zuLOG_ERROR, std::string("<zuShaderLoaderImpl::loadFromFile_()> シェーダファイル読み込みに失敗 <") +
                                         name + ">"),
              1);
  }
  EXPECT_EQ(loader_.loadedCount(), 0u);
  // Creating the file after the failed load shows that a failure is not remembered: the next
  // request goes to the disk again.
  shader("missing.zushader", "now here");
  const void* data = loader_.load(zuFileKey(), "ws://missing.zushader");
  EXPECT_EQ(bytesAt(data, 8), "now here");
  loader_.release(data);
}

TEST_F(ShaderLoaderTest, ModelRelativeNames) {
  shader("models/hero/skin.zushader", "skin");
  shader("models/hero/eye.ZUSHADER", "eye");
  const zuFileKey hero = zuFileKey::of("ws://models/hero/hero.zumodel");
  const zuFileKey unknown = zuFileKey::of("ws://models/other.zumodel");
  loader_.registerModel(hero, "ws://models/hero");

  char resolved[512];
  EXPECT_TRUE(loader_.resolveModelShaderPath(resolved, "skin", hero, sizeof resolved));
  // The resolved path has no extension; load() is what adds ".zushader" to a bare name.
  EXPECT_EQ(std::string(resolved), ws_.path("models/hero/skin"));
  // Filled beforehand to prove that a failed resolve clears the buffer instead of leaving the old
  // text.
  std::strcpy(resolved, "stale");
  EXPECT_FALSE(loader_.resolveModelShaderPath(resolved, "skin", unknown, sizeof resolved));
  EXPECT_EQ(std::string(resolved), "");

  const void* skin = loader_.load(hero, "skin");
  const void* eye = loader_.load(hero, "eye.ZUSHADER");   // no second extension
  EXPECT_EQ(bytesAt(skin, 4), "skin");
  EXPECT_EQ(bytesAt(eye, 3), "eye");
  {
    CapturedLog log;
    EXPECT_EQ(loader_.load(unknown, "skin"), nullptr);
    EXPECT_EQ(log.count(zuLOG_WARN, "<zuShaderLoaderImpl::load()> 事前予告無しのシェーダ読み込みが発行された。バグの予感。"), 1);
  }
  // A model registered again names its new folder.
  shader("models/hero2/skin.zushader", "skin2");
  // The shader from the old folder is still held here. Its entry belongs to its path, so the same
  // name now leads to a second entry with the new bytes.
  loader_.registerModel(hero, "ws://models/hero2");
  const void* skin2 = loader_.load(hero, "skin");
  EXPECT_EQ(bytesAt(skin2, 5), "skin2");
  for (const void* d : {skin, eye, skin2}) loader_.release(d);
}

TEST_F(ShaderLoaderTest, CustomShadersByEffectNameAndShortName) {
  // Effect names drop their folder and extension and ignore case, so "dir/Water.FX" finds this
  // file. Short names are compared with case: "WATER" finds it, "water" does not.
  shader("customshaders/sea/deep/WATER.zushader", "water");
  // Folders starting with a dot are left out of the search, so "fire.fx" is not found.
  shader("customshaders/.hidden/fire.zushader", "hidden");
  shader("customshaders/lava.zumat", "material");
  // A shader's name ends at its first dot, so this file answers to "lava". The plain .zumat beside
  // it is no shader and must not be picked.
  shader("customshaders/lava.zumat.zushader", "lava");
  const std::string longName = "a_shader_name_well_over_thirty_one_bytes";
  shader("customshaders/long/" + longName + ".v2.zushader", "long");
  // Agrees with the long name in its first 32 bytes and differs at the 33rd ("n" against "t"), yet
  // the lookup must return "long".
  shader("customshaders/long/" + longName.substr(0, 30) + "_other.zushader", "other");

  // A found shader holds its bytes; a missing one logs its name at the given level.
  struct Case {
    bool byShortName;
    const char* name;
    const char* bytes;   // null: not found
  };
  for (const Case& c : {Case{false, "water.fx", "water"}, {false, "dir/Water.FX", "water"}, {false, "lava.fx", "lava"},
                        {false, "fire.fx", nullptr}, {true, "water", nullptr}, {true, "WATER", "water"},
                        {true, "lava", "lava"}, {true, longName.c_str(), "long"}}) {
    CapturedLog log;
    zuShortName32 shortName;
    shortName.assign(c.name);
    // The key names no registered model, but ".fx" names go to the custom shaders and are not
    // refused for it.
    const void* data = c.byShortName ? loader_.loadByName(shortName)
                                     : loader_.load(zuFileKey::of("ws://ignored.zumodel"), c.name);
    if (c.bytes) {
      EXPECT_EQ(bytesAt(data, std::strlen(c.bytes)), c.bytes) << c.name;
      loader_.release(data);
    } else {
      EXPECT_EQ(data, nullptr) << c.name;
      EXPECT_EQ(log.count(c.byShortName ? zuLOG_ERROR : zuLOG_WARN,
                          std::string("ワークスペース内にシェーダファイルを見つけることができませんでした。<") + c.name + ">"),
                1);
    }
  }
  EXPECT_EQ(loader_.loadedCount(), 0u);
}

// Two files whose 16-byte keys collide are two entries, each with its own bytes.
TEST_F(ShaderLoaderTest, FilesSharingAKeyStayApart) {
  std::map<std::pair<uint64_t, uint64_t>, std::string> seen;
  std::string a, b;
  // Tries folder numbers until a key repeats. emplace() keeps the earlier entry, so on a repeat
  // it->second is the first name and `name` the second. No files exist during the search; the
  // loader sees just the final pair.
  for (int i = 0; a.empty(); ++i) {
    const std::string name = "keys/" + std::to_string(i) + "/same_long_prefix.zushader";
    const zuFileKey key = zuFileKey::of(("ws://" + name).c_str());
    auto [it, fresh] = seen.emplace(std::make_pair(key.first(), key.second()), name);
    if (!fresh) a = it->second, b = name;
  }
  ASSERT_EQ(zuFileKey::of(("ws://" + a).c_str()), zuFileKey::of(("ws://" + b).c_str()));
  shader(a, "first file");
  shader(b, "other file");
  const void* first = loader_.load(zuFileKey(), ("ws://" + a).c_str());
  const void* other = loader_.load(zuFileKey(), ("ws://" + b).c_str());
  EXPECT_EQ(bytesAt(first, 10), "first file");
  EXPECT_EQ(bytesAt(other, 10), "other file");
  EXPECT_EQ(loader_.loadedCount(), 2u);
  loader_.release(first);
  loader_.release(other);
}

TEST_F(ShaderLoaderTest, TerminateWithShadersStillHeldIsAnAssertion) {
  const std::string path = shader("held.zushader", "held");
  const void* data = loader_.load(zuFileKey(), path.c_str());
  {
    // Records the failed assertion's text and lets execution go on, so the test survives
    // terminate() and can still release the shader.
    ReturningAssertions assertions;
    loader_.terminate();
    EXPECT_EQ(assertions.failures, std::vector<std::string>{"m_.shaders.empty()"});
  }
  loader_.release(data);
}

// Four threads load and release the same files and one model's shaders: every load sees the file's
// bytes, and the last release takes every file away (run it in the ThreadSanitizer build too).
TEST_F(ShaderLoaderTest, LoadsFromFourThreads) {
  const zuFileKey model = zuFileKey::of("ws://models/m.zumodel");
  std::vector<std::string> names;
  for (int f = 0; f < 6; ++f) {
    names.push_back("s" + std::to_string(f));
    shader("models/" + names.back() + ".zushader", "shader " + std::to_string(f));
  }
  loader_.registerModel(model, "ws://models");
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // `t` is captured by value because the loop changes it while threads run. The rest is captured
    // by reference and must outlive the join.
    threads.emplace_back([&, t] {
      for (int round = 0; round < 200; ++round) {
        // Each thread starts one file further on: in round 0 threads 0 to 3 take files 0 to 3, and
        // in round 5 thread 1 wraps to file 0.
        const size_t f = size_t(round + t) % names.size();
        const void* data = loader_.load(model, names[f].c_str());
        const std::string expected = "shader " + std::to_string(f);
        // Failures are counted in an atomic and checked after the join. A null load also counts,
        // since "<null>" never equals the expected text.
        if (bytesAt(data, expected.size()) != expected) ++wrong;
        char path[512];
        if (!loader_.resolveModelShaderPath(path, names[f].c_str(), model, sizeof path)) ++wrong;
        if (data) loader_.release(data);
        // Changes the model registrations while the other threads are resolving names through
        // them.
        if (t == 3) loader_.registerModel(zuFileKey::of("ws://models/other.zumodel"), "ws://models");
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(loader_.loadedCount(), 0u);
}

}  // namespace
