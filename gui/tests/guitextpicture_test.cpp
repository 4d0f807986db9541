// Text images drawn through the real drawing layer on the software GPU, against reference pictures.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gui/core/guidraw.h"
#include "gui/tests/nmdw_fixture.h"
#include "gui/nutmeg/nmdwapi.h"
#include "gui/nutmeg/nmqid.h"
#include "gui/nutmeg/nmtexture.h"
#include "qel_build_paths.h"
#include "gui/text/GuiFontManager.h"
#include "gui/text/guitextimage.h"

namespace mk::gui {
namespace {

using nutmeg::NmDwApi;
using nutmeg::NmQID;

constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

std::string referencePath(const char* name) { return std::string(QEL_SOURCE_ROOT + "/gui/tests/data/text/") + name; }

class GuiTextPictureTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::ifstream in("/usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf", std::ios::binary);
    face.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    ASSERT_GT(face.size(), 1000u) << "fonts-ipafont-gothic is missing";
    ASSERT_EQ(FT_Init_FreeType(&fonts.library), 0);
    fonts.addFontFromMemory(NmQID("PGothic"), reinterpret_cast<const uint8_t*>(face.data()), int32_t(face.size()));
    const float w = float(nutmeg::testing::kTargetWidth), h = float(nutmeg::testing::kTargetHeight);
    // Pixels of the target, origin top left, y down.
    const float projection[16] = {2.0f / w, 0, 0, 0, 0, -2.0f / h, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1};
    NmDwApi::clear(0xFF604830u);
    NmDwApi::setViewport(0, 0, int32_t(w), int32_t(h));
    NmDwApi::setViewProjection(projection);
    NmDwApi::setColorMatrix(kIdentity);
    NmDwApi::setBlendFunc(zvk::DrawQueue::BLEND_ALPHA);
    NmDwApi::setDepthState(false, false);
    NmDwApi::setCullMode(0);
  }
  void TearDown() override {
    fonts.clearFonts();
    FT_Done_FreeType(fonts.library);
  }

  nutmeg::testing::RealDrawLayer layer;
  std::string face;
  GuiFontManager fonts;
};

// Japanese text with its shadow, blur and outline under a two-colour gradation, as a text node draws
// a text with every effect.
TEST_F(GuiTextPictureTest, JapaneseTextWithOutlineShadowBlurAndGradation) {
  nutmeg::NmRefCounted<GuiTextImage> image = fonts.createTextImage(
      NmQID("PGothic"), NmQID(), "日本語の文字\n影と縁どり", 32, 2, 2, 3, 240, 4, 0, 1, 0, 0, GuiFontManager::kProportional);
  ASSERT_NE(image.get(), nullptr);
  ASSERT_NE(image->mainTexture.get(), nullptr);
  const float x = 20.0f, y = 30.0f;
  const float shadow[4] = {0.0f, 0.0f, 0.0f, 0.6f}, blur[4] = {0.4f, 0.8f, 1.0f, 0.8f}, outline[4] = {0.1f, 0.1f, 0.2f, 1.0f};
  image->drawShadow(x, y, 3.0f, 3.0f, shadow, kIdentity);
  image->drawBlur(x, y, blur, kIdentity);
  image->drawOutline(x, y, outline, kIdentity);
  // Gradation: the under colour at the lower edge, the text colour at the upper one.
  GuiDraw::setGradientColors(0xFF2080FFu, 0xFFFFFFFFu);
  const float rect[4] = {x - 4.0f, y - 4.0f, x - 4.0f + float(image->mainTexture->width()),
                         y - 4.0f + float(image->mainTexture->height())};
  GuiDraw::drawGradientRect(image->mainTexture.get(), GuiDraw::unitUvRect(), rect, kIdentity, nullptr);
  nutmeg::testing::expectMatchesReference(layer.frame(), nutmeg::testing::kTargetWidth, nutmeg::testing::kTargetHeight,
                                          referencePath("effects.png"));
}

// A coloured line (markup turned into colour units) and a plain one in a clip rectangle that cuts it.
TEST_F(GuiTextPictureTest, ColouredMarkupAndAClippedLine) {
  nutmeg::NmRefCounted<GuiTextImage> colored = fonts.createTextImage(
      NmQID("PGothic"), NmQID(), "\x02" "ff4040赤い\x02" "40ff40緑\x03と白\x02" "4080ffBlue", 24, 0, 0, 0, 1000, 0, 0, 0, 0,
      0, GuiFontManager::kColored | GuiFontManager::kProportional);
  ASSERT_NE(colored.get(), nullptr);
  EXPECT_EQ(colored->mainFormat, 0);
  const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  colored->drawText(12.0f, 20.0f, white, kIdentity);

  nutmeg::NmRefCounted<GuiTextImage> clipped = fonts.createTextImage(
      NmQID("PGothic"), NmQID(), "切り取られた行", 24, 0, 0, 0, 1000, 0, 0, 0, 0, 0, GuiFontManager::kProportional);
  ASSERT_NE(clipped.get(), nullptr);
  clipped->setScale(1.5f, 1.5f);
  clipped->setClipRect(12, 70, 180, 100);
  const float yellow[4] = {1.0f, 0.9f, 0.3f, 1.0f};
  clipped->drawText(12.0f, 70.0f, yellow, kIdentity);
  nutmeg::testing::expectMatchesReference(layer.frame(), nutmeg::testing::kTargetWidth, nutmeg::testing::kTargetHeight,
                                          referencePath("markup.png"));
}

}  // namespace
}  // namespace mk::gui
