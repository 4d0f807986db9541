#pragma once

// What the effect tests share: the drawing fixture with a small screen, a stepping player clock, and
// pattern images loaded into the player as a command's "/pattern/" images.

#include <gtest/gtest.h>

#include <png.h>

#include <string>
#include <vector>

#include "game/scene/draw/tests/adv_draw_test_support.h"
#include "game/player/adv_player_clock.h"
#include "game/scene/draw/adv_image_source.h"

namespace brisk::game::testing {

class AdvEffectTest : public AdvDrawTest {
 public:
  static constexpr uint32_t kWidth = 256;
  static constexpr uint32_t kHeight = 144;

  void SetUp() override {
    AdvDrawTest::SetUp();
    if (HasFatalFailure()) return;
    // The effects make their scratch textures of the screen's size.
    screen = makeSolid(kWidth, kHeight, 0x000000FFu);
    player.setRenderTarget(screen);
  }
  void TearDown() override {
    setAdvClock(nullptr);
    player.loadedImages.clear();
    AdvDrawTest::TearDown();
  }

  // From here on the player clock stands still until stepped.
  void stopClock() { setAdvClock(&clock); }
  void stepMilliseconds(int64_t milliseconds) { clock.step(milliseconds * kAdvTicksPerMillisecond); }

  // The pixels as the command's pattern image `name`, loaded and ready in the player; its texture.
  zvkTextureData* addPattern(ScenarioCommand* command, const std::string& name, uint32_t width, uint32_t height,
                             const Rgba& pixels) {
    const std::string relative = "pattern_" + name + ".png";
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGBA;
    const std::string file = (data.root / relative).string();
    EXPECT_NE(png_image_write_to_file(&image, file.c_str(), 0, pixels.data(), 0, nullptr), 0) << file;
    const std::string path = "ws://" + relative;
    tovResourceArgs args{tovRESOURCE_ARGS_VERSION, path.c_str(), 7, nullptr, nullptr};
    tovHandleData* handle = nullptr;
    EXPECT_EQ(tovLoadResource(engine->instance, &args, &handle), tovSUCCESS) << path;
    AdvRef<AdvImageSource> source(new AdvImageSource(nullptr, std::vector<tovHandleData*>{handle}));
    for (int i = 0; i < 2000 && !source->isReady() && !source->hasFailed(); ++i) {
      advClock().sleepTicks(10 * kAdvTicksPerMillisecond);
    }
    EXPECT_TRUE(source->isReady()) << path;
    player.loadedImages[player.buildPatternPath(command, name)] = source;
    return source->getTexture(0);
  }

  // Compares the texture with the reference picture of that name in the effect tests' data folder.
  static void expectEffectReference(zvkTextureData* texture, const std::string& name) {
    nutmeg::testing::expectMatchesReference(read(texture), kWidth, kHeight,
                                            std::string(ADV_CHARA_REFERENCE_DIR) + "/" + name);
  }

  AdvSteppingClock clock;
  zvkTextureData* screen = nullptr;
};

// A picture that shows a distortion: orange and brown checks of 8 pixels, a white frame, a blue bar
// across the middle and a red block in the top left corner.
inline Rgba effectPicture(uint32_t width, uint32_t height) {
  Rgba pixels(size_t(width) * height * 4);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      uint32_t rgba = ((x / 8 + y / 8) % 2) ? 0xE08020FFu : 0x503018FFu;
      if (x < 2 || y < 2 || x >= width - 2 || y >= height - 2) rgba = 0xF0F0F0FFu;
      else if (x < 12 && y < 12) rgba = 0xE01010FFu;
      else if (y >= height / 2 - 3 && y < height / 2 + 3) rgba = 0x2050C0FFu;
      uint8_t* p = &pixels[(size_t(y) * width + x) * 4];
      p[0] = uint8_t(rgba >> 24);
      p[1] = uint8_t(rgba >> 16);
      p[2] = uint8_t(rgba >> 8);
      p[3] = uint8_t(rgba);
    }
  }
  return pixels;
}

// A pattern: grey rising from black at the left to white at the right, with a brighter ring about the
// middle (so a pattern's red and green bend and its brightness orders).
inline Rgba effectPattern(uint32_t width, uint32_t height) {
  Rgba pixels(size_t(width) * height * 4);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const int dx = int(x) - int(width / 2), dy = int(y) - int(height / 2);
      const int r2 = dx * dx + dy * dy;
      uint32_t level = x * 255 / (width - 1);
      const int inner = int(height) / 5, outer = int(height) * 3 / 10;
      const bool ring = r2 > inner * inner && r2 < outer * outer;
      uint8_t* p = &pixels[(size_t(y) * width + x) * 4];
      p[0] = uint8_t(ring ? 255 : level);
      p[1] = uint8_t(ring ? 40 : level);
      p[2] = uint8_t(level);
      p[3] = 255;
    }
  }
  return pixels;
}

}  // namespace brisk::game::testing
