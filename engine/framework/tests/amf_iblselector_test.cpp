// The IBL sets of a workspace of the test's own: which entries the list keeps (and the line for each
// it leaves out), the lookup by name, and the cube maps an entry hands out.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/foundation/tests/captured_log.h"
#include "engine/gfx/tests/gfx_fixture.h"
#include "engine/gfx/tests/test_texture_loader.h"
#include "engine/framework/tests/texture_images.h"
#include "engine/framework/tests/temp_workspace.h"
#include "zu/gfw/iblselector.h"
#include "zu/gfw/textureloader.h"
#include "zu/pack/yamlserializer.h"

namespace {

using zu::gfw::zuIBLSelector;

// The real loader, with the names it is asked for noted.
class CountingLoader : public gfx::testing::TestTextureLoader {
public:
  explicit CountingLoader(zuDevice* device)
      : TestTextureLoader(false), real_(new zu::gfw::zuTextureLoaderImpl(device, false)) {
    // In place of the real one, which registered itself.
    zuStonPtr<zu::gfw::zuTextureLoader>::clear(real_);
    // The selector is given no loader of its own in these tests, so this registration is what
    // makes its requests arrive in loadTexture below and show up in asked.
    zuStonPtr<zu::gfw::zuTextureLoader>::set(this);
  }
  // real_ is a plain pointer owned here, so it has to be deleted by hand.
  ~CountingLoader() override { delete real_; }
  // The name is noted before the real loader runs, so a load that fails is recorded too. The
  // lat-long test counts on this for "missing.txb".
  zuGrab<zuTexture> loadTexture(const char* name) override {
    asked.push_back(name);
    return real_->loadTexture(name);
  }

private:
  zu::gfw::zuTextureLoaderImpl* real_;
};

// The entries as "name: radiance | irradiance" with workspace paths as "ws://...", "*" marking a
// pending ".ibltex".
std::vector<std::string> entries(const zuIBLSelector& ibl, const TempWorkspace& ws) {
  const std::string root = ws.path("");
  auto shown = [&](const std::string& p) {
    return p.rfind(root, 0) == 0 ? "ws://" + p.substr(root.size()) : p;
  };
  std::vector<std::string> out;
  for (int32_t i = 0; i < ibl.size(); ++i) {
    const zuIBLSelector::Entry& e = ibl.entry(i);
    // An entry without a name has to be tested first, since a std::string cannot be built from a
    // null pointer.
    out.push_back(std::string(e.name.isNull() ? "(none)" : e.name.str()) + ": " + shown(e.radiancePath) + " | " +
                  shown(e.irradiancePath) + (e.pendingIbltex ? " *" : ""));
  }
  return out;
}

// Turns YAML text into the packed form that the selector reads from an ".ibltex" file. A failed
// assertion returns from this helper alone: the calling test carries on with the file unwritten.
void writePack(const TempWorkspace& ws, const std::string& name, const char* yaml) {
  zuMemoryBuffer::Handle pack = zuPackYamlSerializer::load(yaml, int64_t(std::strlen(yaml)), true);
  ASSERT_TRUE(pack);
  // The size is passed along because a pack is binary, and a zero byte inside it would otherwise
  // end the string early.
  ws.write(name, std::string(static_cast<const char*>(pack->data()), pack->size()));
}

// A workspace with a description "studio.zuibl" of two existing cube maps and a lat-long image.
void writeSets(const TempWorkspace& ws) {
  ws.write("envmaps/studio.zuibl", "ibl_radiance: cubes/studio_rad.txb\nibl_irradiance: cubes/studio_irr.txb\n");
  // One letter is enough while a test only loads the list, which checks that the cube maps exist
  // without reading them. The texture fixture overwrites these two with real images.
  ws.write("envmaps/cubes/studio_rad.txb", "r");
  ws.write("envmaps/cubes/studio_irr.txb", "i");
  ws.write("envmaps/sky/dawn.hdr", "h");
}

TEST(IBLSelector, ListTable) {
  struct Row {
    const char* what;
    std::string list;                  // envmaps.conf
    std::vector<std::string> kept;
    std::vector<std::string> lines;    // warnings, "ws://" for the workspace's folder
  };
  // A description that is absent is reported under its ".zuibl" name, while one that is found but
  // unusable is reported as ".zuibl.zpk". The rows keep the two forms apart, so a change in when
  // the suffix is added shows up here.
  const Row rows[] = {
      {"a description and a lat-long image",
       "- {name: studio, filename: studio.zuibl}\n- {name: dawn, latlong: sky/dawn.hdr}\n",
       {"studio: ws://envmaps/cubes/studio_rad.txb | ws://envmaps/cubes/studio_irr.txb",
        "dawn: ws://envmaps/sky/dawn.hdr |  *"},
       {}},
      {"a missing description, then one that follows moves up",
       "- {name: gone, filename: gone.zuibl}\n- {name: studio, filename: studio.zuibl}\n",
       {"studio: ws://envmaps/cubes/studio_rad.txb | ws://envmaps/cubes/studio_irr.txb"},
       {"ibl: 'ws://envmaps/gone.zuibl' is not found."}},
      {"a missing irradiance cube map is named",
       "- {name: half, filename: half.zuibl}\n- {name: studio, filename: studio.zuibl}\n",
       {"studio: ws://envmaps/cubes/studio_rad.txb | ws://envmaps/cubes/studio_irr.txb"},
       {"ibl: 'ws://envmaps/cubes/half_irr.txb' is not found."}},
      {"a missing radiance cube map is named", "- {name: norad, filename: norad.zuibl}\n", {},
       {"ibl: 'ws://envmaps/cubes/none.txb' is not found."}},
      {"a description without its irradiance", "- {name: one, filename: one.zuibl}\n", {},
       {"ibl: 'ws://envmaps/one.zuibl.zpk' names no ibl_radiance or no ibl_irradiance."}},
      {"a description that is no dictionary", "- {name: list, filename: list.zuibl}\n", {},
       {"ibl: 'ws://envmaps/list.zuibl.zpk' names no ibl_radiance or no ibl_irradiance."}},
      {"a description that cannot be read", "- {name: bad, filename: bad.zuibl}\n", {},
       {"ibl: loading 'ws://envmaps/bad.zuibl.zpk' is failed."}},
      {"a missing lat-long image", "- {name: night, latlong: sky/night.hdr}\n", {},
       {"latlong: 'ws://envmaps/sky/night.hdr' is not found."}},
      {"filename wins over latlong", "- {name: both, filename: studio.zuibl, latlong: sky/dawn.hdr}\n",
       {"both: ws://envmaps/cubes/studio_rad.txb | ws://envmaps/cubes/studio_irr.txb"}, {}},
      {"neither is left out without a line", "- {name: nothing}\n- {filename: 3}\n- 7\n", {}, {}},
      {"no name", "- {latlong: sky/dawn.hdr}\n", {"(none): ws://envmaps/sky/dawn.hdr |  *"}, {}},
      {"a list that is no list", "name: studio\nfilename: studio.zuibl\n", {}, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // Each row gets a new workspace and selector, so no entry or file carries over and the rows
    // can be reordered or added to freely.
    TempWorkspace ws;
    writeSets(ws);
    ws.write("envmaps/half.zuibl", "ibl_radiance: cubes/studio_rad.txb\nibl_irradiance: cubes/half_irr.txb\n");
    ws.write("envmaps/norad.zuibl", "ibl_radiance: cubes/none.txb\nibl_irradiance: cubes/studio_irr.txb\n");
    ws.write("envmaps/one.zuibl", "ibl_radiance: cubes/studio_rad.txb\n");
    ws.write("envmaps/list.zuibl", "- cubes/studio_rad.txb\n- cubes/studio_irr.txb\n");
    ws.write("envmaps/bad.zuibl", "ibl_radiance: [unclosed\n");
    ws.write("envmaps/envmaps.conf", r.list);
    zuIBLSelector ibl;
    // Capturing starts after the files are written, so that the lines checked below come from the
    // load alone.
    CapturedLog log;
    ibl.load(zuIBLSelector::kListPath);
    EXPECT_EQ(entries(ibl, ws), r.kept);
    std::vector<std::string> lines;
    for (const auto& [level, text] : log.startingWith("")) {
      // The selector's own lines (the file layer reports a file it cannot read as well).
      if (level != zuLOG_WARN || (text.rfind("ibl: ", 0) != 0 && text.rfind("latlong: ", 0) != 0)) continue;
      std::string shown = text;
      const std::string root = ws.path("");
      // Replaces the folder wherever it occurs in the line, not just at the start, because the
      // messages quote the path in the middle. The search starts over after each replacement and
      // ends once the folder no longer appears.
      for (size_t at; (at = shown.find(root)) != std::string::npos;) shown.replace(at, root.size(), "ws://");
      lines.push_back(shown);
    }
    // The whole vector is compared, so an extra warning, a missing one or a different order fails
    // the row.
    EXPECT_EQ(lines, r.lines);
  }
}

TEST(IBLSelector, AMissingListLeavesItEmpty) {
  TempWorkspace ws;
  zuIBLSelector ibl;
  ws.write("envmaps/envmaps.conf", "- {name: dawn, latlong: dawn.hdr}\n");
  ws.write("envmaps/dawn.hdr", "h");
  // The first load has to succeed, so that the empty result further down proves the second load
  // drops the old entries instead of keeping them.
  ibl.load(zuIBLSelector::kListPath);
  ASSERT_EQ(ibl.size(), 1);
  std::filesystem::remove(ws.path("envmaps/envmaps.conf"));
  CapturedLog log;
  ibl.load(zuIBLSelector::kListPath);
  EXPECT_EQ(ibl.size(), 0);
  EXPECT_EQ(log.count(zuLOG_WARN, "グローバルIBL一覧<ws://envmaps/envmaps.conf>が見つかりません"), 1);
}

// A path longer than the engine's paths is refused with a line, not cut short.
TEST(IBLSelector, APathThatCannotBeFormedIsRefused) {
  TempWorkspace ws;
  writeSets(ws);
  const std::string longName(600, 'a');
  // The long name is tried both as a filename and as a latlong, since each is turned into a path.
  // The valid set behind them shows that a refusal does not end the reading of the list.
  ws.write("envmaps/envmaps.conf", "- {name: long, filename: " + longName + ".zuibl}\n- {name: sky, latlong: " + longName +
                                       "}\n- {name: studio, filename: studio.zuibl}\n");
  zuIBLSelector ibl;
  CapturedLog log;
  ibl.load(zuIBLSelector::kListPath);
  ASSERT_EQ(ibl.size(), 1);
  EXPECT_STREQ(ibl.entry(0).name.str(), "studio");
  EXPECT_EQ(log.count(zuLOG_WARN, "ibl: the path '" + ws.path("envmaps") + "/" + longName + ".zuibl' cannot be formed."), 1);
  EXPECT_EQ(log.count(zuLOG_WARN, "ibl: the path '" + ws.path("envmaps") + "/" + longName + "' cannot be formed."), 1);
}

TEST(IBLSelector, NamesAreFoundInAnyLetterCase) {
  TempWorkspace ws;
  writeSets(ws);
  ws.write("envmaps/envmaps.conf",
           "- {name: Studio, filename: studio.zuibl}\n- {name: dawn, latlong: sky/dawn.hdr}\n"
           "- {name: STUDIO, latlong: sky/dawn.hdr}\n- {latlong: sky/dawn.hdr}\n");
  zuIBLSelector ibl;
  ibl.load(zuIBLSelector::kListPath);
  // Names that differ only in case are both kept as entries. The lookup then gives the first:
  // "studio" and "STUDIO" both find index 0, not 2.
  ASSERT_EQ(ibl.size(), 4);
  struct Row {
    const char* name;
    int32_t index;
  };
  // A null name and an empty one both find the nameless entry at 3, and "studi" finds nothing
  // because a prefix is no match.
  for (const Row& r : {Row{"studio", 0}, Row{"STUDIO", 0}, Row{"Dawn", 1}, Row{"", 3}, Row{nullptr, 3}, Row{"dusk", -1},
                       Row{"studi", -1}})
    EXPECT_EQ(ibl.findIndex(r.name), r.index) << (r.name ? r.name : "(null)");
}

// Sets whose cube maps the real texture loader loads on the software GPU.
class IBLSelectorTextures : public gfx::testing::GfxDeviceTest {
protected:
  void SetUp() override {
    GfxDeviceTest::SetUp();
    ws_ = std::make_unique<TempWorkspace>();
    writeSets(*ws_);
    for (const char* cube : {"envmaps/cubes/studio_rad.txb", "envmaps/cubes/studio_irr.txb"}) {
      // The real loader parses these files, so the one-letter contents from writeSets would not do
      // here.
      const std::vector<uint8_t> image = texture_images::txb(4, 4, 0x40, true);
      ws_->write(cube, std::string(image.begin(), image.end()));
    }
    loader_ = std::make_unique<CountingLoader>(device_);
  }
  // The order matters. ibl_ is a member and would outlive this function, so it is cleared by hand
  // while the loader and the device still exist, and the base class takes the device down last.
  void TearDown() override {
    ibl_.clear();
    collect();
    loader_.reset();
    ws_.reset();
    GfxDeviceTest::TearDown();
  }
  std::unique_ptr<TempWorkspace> ws_;
  std::unique_ptr<CountingLoader> loader_;
  zuIBLSelector ibl_;
};

TEST_F(IBLSelectorTextures, ADescribedSetLoadsOnceAndABadIndexThrows) {
  TempWorkspace& ws = *ws_;
  ws.write("envmaps/envmaps.conf", "- {name: studio, filename: studio.zuibl}\n");
  CountingLoader& loader = *loader_;
  zuIBLSelector& ibl = ibl_;
  ibl.load(zuIBLSelector::kListPath);
  EXPECT_TRUE(loader.asked.empty());   // nothing is loaded before the set is taken
  zuTexture* radiance = nullptr;
  zuTexture* irradiance = nullptr;
  ibl.get(0, &radiance, &irradiance);
  ASSERT_TRUE(radiance && irradiance);
  EXPECT_NE(radiance, irradiance);
  // A described set asks for its cube maps by resolved path, radiance first.
  EXPECT_EQ(loader.asked, (std::vector<std::string>{ws.path("envmaps/cubes/studio_rad.txb"),
                                                    ws.path("envmaps/cubes/studio_irr.txb")}));
  zuTexture* again = nullptr;
  // Either output may be null when the caller wants just one cube map. The same texture comes back
  // and the count stays at two, so the second call asked the loader for nothing.
  ibl.get(0, &again, nullptr);
  EXPECT_EQ(again, radiance);
  EXPECT_EQ(loader.asked.size(), 2u);
  // With one set in the list, 1 is the first index past the end.
  EXPECT_THROW(ibl.get(1, &radiance, &irradiance), std::out_of_range);
  EXPECT_THROW(ibl.get(-1, &radiance, &irradiance), std::out_of_range);
}

// A lat-long set takes its cube maps from its ".ibltex" pack; while that cannot be read the set
// gives no textures, with one line each time, and the file is tried again.
TEST_F(IBLSelectorTextures, ALatLongSetReadsItsIbltexWhenItCan) {
  TempWorkspace& ws = *ws_;
  ws.write("envmaps/envmaps.conf", "- {name: dawn, latlong: sky/dawn.hdr}\n");
  CountingLoader& loader = *loader_;
  zuIBLSelector& ibl = ibl_;
  ibl.load(zuIBLSelector::kListPath);
  // Starting from a non-null value that is never followed lets the checks below prove that get()
  // wrote null to both outputs, rather than leaving them untouched.
  zuTexture* radiance = reinterpret_cast<zuTexture*>(1);
  zuTexture* irradiance = reinterpret_cast<zuTexture*>(1);
  {
    CapturedLog log;
    ibl.get(0, &radiance, &irradiance);
    EXPECT_EQ(radiance, nullptr);
    EXPECT_EQ(irradiance, nullptr);
    // The pack sits beside the image with the extension exchanged: "sky/dawn.hdr" leads to
    // "sky/dawn.ibltex".
    EXPECT_EQ(log.count(zuLOG_WARN, "ibl: loading '" + ws.path("envmaps/sky/dawn.ibltex") + "' is failed."), 1);
    EXPECT_EQ(log.startingWith("").size(), 1u);
  }
  EXPECT_TRUE(loader.asked.empty());
  // One that lacks a cube map's path is no better.
  writePack(ws, "envmaps/sky/dawn.ibltex", "ibl_radiance: ws://envmaps/cubes/studio_rad.txb\n");
  {
    CapturedLog log;
    ibl.get(0, &radiance, &irradiance);
    EXPECT_EQ(radiance, nullptr);
    EXPECT_EQ(log.count(zuLOG_WARN, "ibl: '" + ws.path("envmaps/sky/dawn.ibltex") +
                                        "' names no ibl_radiance or no ibl_irradiance."),
              1);
  }
  // The set is still pending after two failures, which is what makes the next get() read the file
  // again.
  EXPECT_TRUE(ibl.entry(0).pendingIbltex);
  // This pack names both cube maps, though the second file does not exist.
  writePack(ws, "envmaps/sky/dawn.ibltex",
            "ibl_radiance: ws://envmaps/cubes/studio_rad.txb\nibl_irradiance: ws://envmaps/cubes/missing.txb\n");
  {
    CapturedLog quiet;   // the loader reports the missing file
    ibl.get(0, &radiance, &irradiance);
  }
  EXPECT_NE(radiance, nullptr);
  EXPECT_EQ(irradiance, nullptr);   // the loader failed it
  // Reading both names settles the set, even though one texture failed to load. A texture that
  // fails does not make it pending again.
  EXPECT_FALSE(ibl.entry(0).pendingIbltex);
  EXPECT_EQ(loader.asked,
            (std::vector<std::string>{"ws://envmaps/cubes/studio_rad.txb", "ws://envmaps/cubes/missing.txb"}));
}

}  // namespace
