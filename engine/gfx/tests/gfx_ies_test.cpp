// Light profiles: ".ies.zpk" packs written by the test, sampled against a reference written apart
// from the engine's code (double precision, binary searches), baked into textures, and refused when
// their counts and lists disagree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/gfx/tests/gfx_fixture.h"
#include "engine/gfx/tests/gfx_ies_util.h"
#include "zu/fs/path.h"
#include "zu/gfx/ies.h"
#include "zu/pack/packstream.h"
#include "zu/pack/packwriter.h"

namespace {

using Bytes = std::vector<uint8_t>;

using Profile = gfx::testing::IesProfile;
using gfx::testing::iesImage;

Bytes write(const Profile& p) { return iesImage(p); }

// The reference: texture angles to profile angles, the profile's symmetries, then bilinear
// interpolation between the bracketing grid angles (the last angle holds beyond the grid; below the
// first angle the first interval's slope goes on).
double reference(const Profile& p, double a, double b) {
  // Type 1 looks the horizontal angle up by a and the vertical one by b; the other types swap
  // them. Type 2 also turns b by 90 degrees and wraps only above 360, so b = 300 gives 30 while b
  // = 270 stays at 360.
  double x = p.type == 1 ? a : p.type == 2 ? (b + 90 > 360 ? b + 90 - 360 : b + 90) : b;
  double y = p.type == 1 ? b : a;
  const double lastH = p.horizontal.back(), lastV = p.vertical.back();
  // Each fold applies only when the grid stops short of the angle, and the order matters, since
  // the second one rewrites x for the third. On the type 2 grid below, a = 270 and b = 135 start
  // as x = 225, y = 270; y folds to 90 and x becomes -45, which bracket then extrapolates below
  // the first angle.
  if (x > 180 && lastH <= 180) x = 360 - x;
  if (y > 180 && lastV <= 180) y = 360 - y, x = 180 - x;
  if (x > 90 && lastH <= 90) x = 180 - x;
  // Returns the two grid indices around v and sets t to the weight of the second. An angle exactly
  // on the grid is its own lower index with t = 0. The binary search needs rising angles, so the
  // out-of-order profile further down is checked against a number worked out by hand.
  const auto bracket = [](const std::vector<float>& angles, double v, double& t) -> std::pair<size_t, size_t> {
    const auto above = std::upper_bound(angles.begin(), angles.end(), v);
    // At or beyond the last angle both indices name it, so no index runs past the list.
    if (above == angles.end()) {
      t = 0;
      return {angles.size() - 1, angles.size() - 1};
    }
    if (above == angles.begin()) {
      // A single angle has no interval to take a slope from, and reading angles[1] would leave the
      // list.
      if (angles.size() == 1) return t = 0, std::pair<size_t, size_t>{0, 0};
      // t is negative here: x = -45 in a first interval of 0 to 30 gives -1.5.
      t = (v - angles[0]) / (double(angles[1]) - angles[0]);
      return {0, 1};
    }
    const size_t lo = size_t(above - angles.begin()) - 1;
    t = (v - angles[lo]) / (double(angles[lo + 1]) - angles[lo]);
    return {lo, lo + 1};
  };
  double tx, ty;
  const auto [i, i2] = bracket(p.horizontal, x, tx);
  const auto [j, j2] = bracket(p.vertical, y, ty);
  const auto r = [&p](size_t h, size_t v) { return double(p.radiance[h][v]); };
  // Rows are horizontal angles and columns vertical ones: ty blends within each of the two rows,
  // then tx blends between the rows.
  return ((1 - tx) * ((1 - ty) * r(i, j) + ty * r(i, j2)) + tx * ((1 - ty) * r(i2, j) + ty * r(i2, j2))) *
         p.maxRadiance;
}

std::vector<float> range(float from, float to, float step) { return gfx::testing::iesRange(from, to, step); }
Profile grid(int type, std::vector<float> vertical, std::vector<float> horizontal) {
  return gfx::testing::iesGrid(type, vertical, horizontal);
}

class IesTest : public gfx::testing::GfxDeviceTest {
protected:
  void SetUp() override {
    GfxDeviceTest::SetUp();
    // Read before the scheme is redirected, because TearDown puts this value back for the tests
    // that follow in the same process.
    saved_ = zuPath::schemeDir("ws");
    // The process id keeps test processes running side by side out of each other's directory.
    root_ = std::filesystem::path(::testing::TempDir()) / ("ies_" + std::to_string(getpid()));
    std::filesystem::create_directories(root_);
    zuPath::setSchemeDir("ws", root_.c_str());
  }
  void TearDown() override {
    zuPath::setSchemeDir("ws", saved_.c_str());
    // With an error code remove_all reports a failure here instead of throwing out of TearDown.
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
    GfxDeviceTest::TearDown();
  }
  // The name must carry the full ".ies.zpk" ending, while the path given to createIESTexture
  // leaves ".zpk" off.
  void file(const std::string& name, const Bytes& bytes) {
    std::ofstream(root_ / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }

  std::filesystem::path root_;
  std::string saved_;
};

TEST_F(IesTest, SamplesMatchTheReference) {
  struct Case {
    const char* what;
    Profile profile;
  };
  // The grids take different ways through the reference: the first needs no fold, the second ends
  // its vertical angles at 90 so that larger ones hold the last value, the third folds x above 90,
  // and the fourth has no horizontal interval to blend over.
  const Case cases[] = {
      {"type 1", grid(1, range(0, 180, 22.5f), range(0, 360, 45))},
      {"type 2", grid(2, range(0, 90, 10), range(0, 360, 30))},
      {"quadrant-symmetric", grid(3, range(0, 180, 15), range(0, 90, 15))},
      {"one horizontal angle", grid(1, range(0, 180, 30), {0})},
      {"uneven grid", grid(3, {0, 5, 25, 60, 90, 120, 180}, {0, 10, 45, 90, 170, 180})},
  };
  // The first angle stays below 360 and the second reaches 180, the ranges the baked texture
  // spreads over its rows and columns.
  const float angles[][2] = {{0, 0},     {12.5f, 7},  {45, 90},   {90, 45},    {135, 100}, {180, 180}, {200, 33},
                             {270, 135}, {300, 170},  {359, 179}, {22.5f, 10}, {95, 12.5f}, {181, 91}, {60, 170}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes bytes = write(c.profile);
    zuIES ies;
    ASSERT_TRUE(ies.loadImage(bytes.data(), bytes.size(), c.what));
    EXPECT_EQ(ies.type(), c.profile.type);
    for (const auto& [a, b] : angles) {
      EXPECT_NEAR(ies.sample(a, b), reference(c.profile, a, b), 1e-5) << a << ", " << b;
    }
  }
}

TEST_F(IesTest, FoldsGridValuesAndTypeTwoOffset) {
  const Profile one = grid(1, range(0, 180, 30), {0});
  const Profile quadrant = grid(3, range(0, 180, 15), range(0, 90, 15));
  const Profile two = grid(2, range(0, 90, 10), range(0, 360, 30));
  zuIES a, q, t;
  const Bytes oneBytes = write(one), quadrantBytes = write(quadrant), twoBytes = write(two);
  ASSERT_TRUE(a.loadImage(oneBytes.data(), oneBytes.size(), "one"));
  ASSERT_TRUE(q.loadImage(quadrantBytes.data(), quadrantBytes.size(), "quadrant"));
  ASSERT_TRUE(t.loadImage(twoBytes.data(), twoBytes.size(), "two"));
  // One horizontal angle: every row (angle a) gives the same values.
  for (float b : {0.0f, 30.0f, 75.0f}) EXPECT_FLOAT_EQ(a.sample(0, b), a.sample(250, b));
  // Horizontal angles up to 90: x = 270 folds to 90, x = 135 to 45 (type 3 looks x up by b).
  EXPECT_FLOAT_EQ(q.sample(30, 270), q.sample(30, 90));
  EXPECT_FLOAT_EQ(q.sample(30, 135), q.sample(30, 45));
  // A sample on grid angles is the grid value times the maximum radiance.
  EXPECT_FLOAT_EQ(q.sample(60, 30), quadrant.radiance[2][4] * quadrant.maxRadiance);
  // Type 2 looks b + 90 - 360 up among the horizontal angles: b = 300 is x = 30, the second row.
  EXPECT_FLOAT_EQ(t.sample(20, 300), two.radiance[1][2] * two.maxRadiance);
  // Angles out of order are walked from the first: x = 60 falls between 0 and 90, the first two rows
  // (1 and 4), two thirds of the way: 3, times the maximum radiance 2.
  Profile unsorted;
  unsorted.vertical = {0, 180};
  unsorted.horizontal = {0, 90, 45};
  // Each row is flat along the vertical angle, so the result depends only on which rows are
  // blended: 1 + 60 / 90 * 3 = 3. Had the angles been sorted first, 60 would fall between 45 and
  // 90 and blend 9 with 4.
  unsorted.radiance = {{1, 1}, {4, 4}, {9, 9}};
  const Bytes unsortedBytes = write(unsorted);
  zuIES u;
  ASSERT_TRUE(u.loadImage(unsortedBytes.data(), unsortedBytes.size(), "unsorted"));
  EXPECT_FLOAT_EQ(u.sample(60, 0), 6.0f);
}

TEST_F(IesTest, BakedTextureHoldsTheSamples) {
  const Profile p = grid(1, range(0, 180, 22.5f), range(0, 360, 45));
  file("lamp.ies.zpk", write(p));
  zuGrab<zuTexture> texture = createIESTexture(device_, "ws://lamp.ies", 64);
  ASSERT_TRUE(texture);
  EXPECT_EQ(texture->getWidth(), 64u);
  EXPECT_EQ(texture->getFormat(), zvkFormat::R32_FLOAT);
  EXPECT_STREQ(texture->getName(), "ws://lamp.ies");
  std::vector<float> texels(64 * 64);
  const zvkTextureSubresource sub{0, 0, 1};
  const zvkOffset3D offset{0, 0, 0};
  const zvkExtent3D extent{64, 64, 1};
  ASSERT_EQ(zvkReadTexture(texture->getZvkTexture(), &sub, &offset, &extent, uint32_t(texels.size() * 4), texels.data()),
            zvkSUCCESS);
  for (uint32_t r : {0u, 5u, 31u, 63u}) {
    for (uint32_t c : {0u, 9u, 40u, 63u}) {
      // Row r stands for a = 360 * r / 64 and column c for b = 180 * c / 64, with no half-texel
      // shift: texel 0 is angle 0 and row 63 is 354.375 degrees.
      EXPECT_NEAR(texels[r * 64 + c], reference(p, 360.0 * r / 64, 180.0 * c / 64), 1e-5) << r << ", " << c;
    }
  }
}

TEST_F(IesTest, RefusedProfilesGiveTheOnePixelZeroTexture) {
  const Profile good = grid(1, range(0, 180, 45), range(0, 360, 90));
  Profile noVertical = good;
  // Zero is written as it stands, although the list still holds five angles; only a negative count
  // means the list's own size.
  noVertical.verticalCount = 0;
  Profile longVertical = good;
  longVertical.verticalCount = 9;   // the list has 5
  Profile fewRows = good;
  // Leaves four rows for five horizontal angles.
  fewRows.radiance.pop_back();
  Profile shortRow = good;
  shortRow.radiance[2].pop_back();
  Profile noRadiance = good;
  noRadiance.withRadiance = false;
  struct Case {
    const char* name;
    Bytes bytes;
    std::string line;
  };
  // A Profile can't carry this case, because iesImage replaces a negative count by the list's
  // size. The bytes are therefore overwritten below with a pack built by hand.
  Bytes negativeBytes = write(good);
  {
    // A negative horizontal count, written directly.
    zuPackWriterInline<256, 16> out;
    zuPackFileHeaderWriter header(out);
    {
      // The writer and its dictionary scope live in this inner block, so both have ended before
      // header.finish() completes the file.
      zuPackWriter w(&out);
      zuPackWriter::DictScope root(w);
      w.writeKey(zuKey("verticalAngleCount"));
      w.writeInt(5);
      w.writeKey(zuKey("horizontalAngleCount"));
      w.writeInt(-3);
    }
    header.finish();
    negativeBytes.assign(out.data(), out.data() + out.position());
  }
  const std::string disagree = "zuIES::angle counts and lists disagree. ";
  const Case cases[] = {
      {"zero.ies", write(noVertical), disagree},
      {"long.ies", write(longVertical), disagree},
      {"negative.ies", negativeBytes, disagree},
      {"rows.ies", write(fewRows), disagree},
      {"row.ies", write(shortRow), disagree},
      {"none.ies", write(noRadiance), disagree},
      {"text.ies", Bytes{'n', 'o', 't', ' ', 'a', ' ', 'p', 'a', 'c', 'k'}, "zuIES::.ies.zpk break file."},
      {"missing.ies", {}, "zuIES::file read error. "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Empty bytes mean that no file is written, which is how the "missing.ies" case gets its read
    // error.
    if (!c.bytes.empty()) file(std::string(c.name) + ".zpk", c.bytes);
    // A new capture for each case keeps the counts below to the messages of one load.
    CapturedLog log;
    const std::string path = std::string("ws://") + c.name;
    zuGrab<zuTexture> texture = createIESTexture(device_, path.c_str(), 64);
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->getWidth(), 1u);
    EXPECT_EQ(texture->getHeight(), 1u);
    // Starts at a value the texture should not hold, so the zero compared below must come from the
    // read.
    float texel = -1;
    const zvkTextureSubresource sub{0, 0, 1};
    const zvkOffset3D offset{0, 0, 0};
    const zvkExtent3D extent{1, 1, 1};
    ASSERT_EQ(zvkReadTexture(texture->getZvkTexture(), &sub, &offset, &extent, 4, &texel), zvkSUCCESS);
    EXPECT_EQ(texel, 0.0f);
    EXPECT_EQ(log.startingWith(c.line).size(), 1u);
    // A refusal logs two things: the reason, matched by its beginning above, and one error that
    // names the path.
    EXPECT_EQ(log.count(zuLOG_ERROR, "<" + path + "> load failed"), 1);
  }
}

}  // namespace
