// Shader choice of mesh pipelines: the numbers a material kind, a pass and the variant flags select,
// and the fallback to the PBR selection with its one line when a kind has none.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/foundation/tests/captured_log.h"
#include "zu/gfx/mesh.h"

namespace {

using zu::gfx::scene::zuSelectMeshShaders;
using zu::gfx::scene::zuShaderSelection;
using zu::gfx::scene::zuShaderVariant;

// Flags: t tess, s skin, i instancing, d dither, a alphaTest, h halfgeocache.
zuShaderVariant variant(uint32_t pass, const char* flags) {
  // Letters can only switch a flag on, so a flag that a row leaves out keeps whatever default the
  // struct gives it.
  zuShaderVariant v;
  v.pass = pass;
  // Each break leaves the switch and not the loop, so "tsi" sets tess, skin and instancing in
  // turn. Letter order and repeats make no difference, and an empty string sets nothing.
  for (const char* f = flags; *f; ++f) switch (*f) {
    case 't': v.tess = true; break;
    case 's': v.skin = true; break;
    case 'i': v.instancing = true; break;
    case 'd': v.dither = true; break;
    case 'a': v.alphaTest = true; break;
    case 'h': v.halfgeocache = true; break;
    // A mistyped letter is recorded as a failure without leaving the function, so the remaining
    // letters are still read and the row still runs.
    default: ADD_FAILURE() << "flag " << *f;
  }
  return v;
}

// Rows fill this by position, so the member order here is the column order of the table below.
struct Case {
  // Two kinds can share one set of shaders: 1 and 2 both expect PBR, 6 and 7 both expect Custom.
  uint8_t kind;
  uint32_t pass;
  const char* flags;
  // The name of the selection that supplied the numbers, which after a fallback is not the kind
  // asked for: kind 6 in pass 15 expects "PBR" with 36 and 21, the same as kind 1 in that pass.
  const char* name;
  // Signed because rows expect -1 and, for the pixel number of some Custom rows, -2. The two are
  // compared as different values, so they can't be swapped.
  int32_t vertex, pixel, hull, domain;
  // The flags are listed in a fixed order, not in the order of the letters: "dasi" gives
  // skin,instancing,dither,alphaTest.
  const char* line;   // the unsupported line, or null
};

TEST(MeshShaderSelection, KindPassAndFlags) {
  const Case cases[] = {
      // PBR
      {1, 1, "", "PBR", 32, 20, -1, -1, nullptr},
      {1, 1, "tsi", "PBR", 32, 20, -1, -1, nullptr},
      {1, 2, "", "PBR", 31, 4, -1, -1, nullptr},
      {1, 2, "i", "PBR", 34, 4, -1, -1, nullptr},
      {1, 2, "s", "PBR", 33, 4, -1, -1, nullptr},
      {1, 2, "si", "PBR", 35, 4, -1, -1, nullptr},
      {1, 2, "d", "PBR", 0, 6, -1, -1, nullptr},
      {2, 2, "sa", "PBR", 2, 5, -1, -1, nullptr},
      {1, 2, "ta", "PBR", 16, 5, 0, 0, nullptr},
      {1, 2, "tsi", "PBR", 18, 4, 0, 0, nullptr},
      {1, 3, "", "PBR", 12, 7, -1, -1, nullptr},
      {1, 4, "si", "PBR", 15, 7, -1, -1, nullptr},
      {1, 5, "da", "PBR", 8, 9, -1, -1, nullptr},
      {1, 6, "ia", "PBR", 9, 8, -1, -1, nullptr},
      {1, 3, "td", "PBR", 19, 9, 1, 2, nullptr},
      {1, 6, "tia", "PBR", 20, 8, 1, 2, nullptr},
      {1, 7, "", "PBR", 0, 0, -1, -1, nullptr},
      {1, 7, "a", "PBR", 0, 1, -1, -1, nullptr},
      {1, 7, "da", "PBR", 0, 2, -1, -1, nullptr},
      {1, 7, "si", "PBR", 3, 0, -1, -1, nullptr},
      {1, 7, "ts", "PBR", 18, 0, 0, 0, nullptr},
      {1, 9, "i", "PBR", 1, 3, -1, -1, nullptr},
      {1, 9, "ti", "PBR", 17, 3, 0, 0, nullptr},
      {1, 15, "", "PBR", 36, 21, -1, -1, nullptr},
      {1, 15, "s", "PBR", 37, 21, -1, -1, nullptr},
      {1, 15, "i", "PBR", 1, 3, -1, -1, nullptr},
      {1, 15, "t", "PBR", 16, 3, 0, 0, nullptr},
      {1, 16, "s", "PBR", 39, 22, -1, -1, nullptr},
      {1, 16, "t", "PBR", 38, 22, -1, -1, nullptr},
      {1, 17, "si", "PBR", 3, 4, -1, -1, nullptr},
      {1, 17, "", "PBR", 40, 4, -1, -1, nullptr},
      {1, 8, "", "PBR", -1, -1, -1, -1, "PBRシェーダが未対応(res:mat:RENDER_TO_FORWARD)"},
      // Refraction
      {3, 1, "", "Refraction", 32, 20, -1, -1, nullptr},
      {3, 9, "", "Refraction", 22, 11, -1, -1, nullptr},
      {3, 9, "i", "Refraction", 24, 11, -1, -1, nullptr},
      {3, 9, "si", "Refraction", 23, 11, -1, -1, nullptr},
      {3, 9, "t", "Refraction", 16, 11, 2, 3, nullptr},   // the refraction hull and domain programs
      {3, 9, "ts", "Refraction", 18, 11, 2, 3, nullptr},
      {3, 9, "ti", "Refraction", 17, 11, 2, 3, nullptr},
      {3, 7, "", "PBR", 0, 0, -1, -1, "Refractionシェーダが未対応(res:mat:RENDER_TO_GBUFFER)"},
      // Movie
      {4, 1, "i", "Movie", 32, 20, -1, -1, nullptr},
      {4, 9, "", "Movie", 25, 10, -1, -1, nullptr},
      {4, 9, "i", "Movie", 26, 10, -1, -1, nullptr},
      {4, 9, "s", "PBR", 2, 3, -1, -1, "Movieシェーダが未対応(res:mat:RENDER_TO_ABUFFER,skin)"},
      // Colour-only
      {5, 2, "d", "ColorOnly", 29, 18, -1, -1, nullptr},
      {5, 2, "sa", "ColorOnly", 30, 17, -1, -1, nullptr},
      {5, 2, "", "ColorOnly", 31, 4, -1, -1, nullptr},
      {5, 1, "s", "ColorOnly", 32, 20, -1, -1, nullptr},
      {5, 4, "s", "ColorOnly", 14, 7, -1, -1, nullptr},
      {5, 7, "", "ColorOnly", 29, 13, -1, -1, nullptr},
      {5, 7, "sa", "ColorOnly", 30, 14, -1, -1, nullptr},
      {5, 7, "d", "ColorOnly", 29, 15, -1, -1, nullptr},
      {5, 9, "s", "ColorOnly", 28, 12, -1, -1, nullptr},
      {5, 7, "i", "PBR", 1, 0, -1, -1, "ColorOnlyシェーダが未対応(res:mat:RENDER_TO_GBUFFER,instancing)"},
      {5, 9, "th", "PBR", 16, 3, 0, 0, "ColorOnlyシェーダが未対応(res:mat:RENDER_TO_ABUFFER,tess,halfgeocache)"},
      // Custom
      {6, 1, "", "Custom", 32, 20, -1, -1, nullptr},
      {6, 3, "s", "Custom", 10, 7, -1, -1, nullptr},
      {7, 5, "ts", "Custom", 21, 7, 1, 2, nullptr},
      {6, 2, "i", "Custom", 1, 4, -1, -1, nullptr},
      {7, 7, "", "Custom", 0, -2, -1, -1, nullptr},
      {6, 8, "si", "Custom", 3, -2, -1, -1, nullptr},
      {7, 9, "t", "Custom", 16, -2, 0, 0, nullptr},
      {6, 16, "", "Custom", 38, 22, -1, -1, nullptr},
      {7, 17, "s", "Custom", 41, 4, -1, -1, nullptr},
      {6, 15, "", "PBR", 36, 21, -1, -1, "Customシェーダが未対応(res:mat:RENDER_LIGHTWEIGHT)"},
      // Kinds without shaders.
      {8, 7, "dasi", "PBR", 3, 2, -1, -1, "(UNDEFINED)シェーダが未対応(res:mat:RENDER_TO_GBUFFER,skin,instancing,dither,alphaTest)"},
      {1, 30, "", "PBR", -1, -1, -1, -1, "PBRシェーダが未対応(res:mat:(UNDEFINED))"},
  };
  for (const Case& c : cases) {
    // A new capture for each row, opened before the selection runs, keeps an earlier row's line
    // out of this row's count.
    CapturedLog log;
    const zuShaderSelection s = zuSelectMeshShaders(c.kind, variant(c.pass, c.flags), "res", "mat");
    // Mismatched numbers don't stop the loop, so each message carries its row, for example
    // "1/2/tsi".
    const std::string at = std::to_string(c.kind) + "/" + std::to_string(c.pass) + "/" + c.flags;
    EXPECT_STREQ(s.name, c.name) << at;
    EXPECT_EQ(s.vertex, c.vertex) << at;
    EXPECT_EQ(s.pixel, c.pixel) << at;
    EXPECT_EQ(s.hull, c.hull) << at;
    EXPECT_EQ(s.domain, c.domain) << at;
    // No row has a geometry column because the same -1 is required of all of them, fallbacks
    // included.
    EXPECT_EQ(s.geometry, -1) << at;
    std::vector<std::pair<int, std::string>> lines;
    // Searching backwards from position 0 can match only at the start of the text, which makes
    // this a prefix test. Backtrace lines are dropped so that the count below covers only the
    // messages themselves.
    for (auto& line : log.startingWith(""))
      if (line.second.rfind(">>> BACKTRACE", 0) != 0) lines.push_back(line);
    if (c.line) {
      ASSERT_EQ(lines.size(), 1u) << at << ": " << lines.back().second;
      // Indexing the first line relies on the size assertion above, which ends the whole test when
      // it fails, so later rows are then not run.
      EXPECT_EQ(lines[0].first, zuLOG_ERROR) << at;
      EXPECT_EQ(lines[0].second, c.line) << at;
    } else {
      // A supported row must leave no line of any level, so even a warning fails it.
      EXPECT_TRUE(lines.empty()) << at << ": " << (lines.empty() ? "" : lines[0].second);
    }
  }
}

// Kind 0 is expected to get the numbers that kind 1 has in pass 7 without flags, 0 and 0.
TEST(MeshShaderSelection, InvalidKindLogsAndFallsBack) {
  CapturedLog log;
  const zuShaderSelection s = zuSelectMeshShaders(0, variant(7, ""), "res", "mat");
  EXPECT_STREQ(s.name, "PBR");
  EXPECT_EQ(s.vertex, 0);
  EXPECT_EQ(s.pixel, 0);
  // The assertion only logs: the call carries on, reports the kind as unsupported as well, and
  // still returns the fallback, so both errors are expected once.
  EXPECT_EQ(log.count(zuLOG_ERROR, "<DEBUG_ASSERT> !\"不正なシェーダタイプのまま処理されています\""), 1);
  EXPECT_EQ(log.count(zuLOG_ERROR, "シェーダが未対応(res:mat:RENDER_TO_GBUFFER)"), 1);
}

}  // namespace
