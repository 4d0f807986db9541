// Text images: createTextImage of 200 Japanese characters at 48 pixels wrapped at 1200 (IPA P Gothic,
// line-break rules on), plain and with an outline (3), a drop shadow (2) and a blur (4) layer, each
// image made, uploaded as textures on a windowless software-GL instance and released; against
// FreeType loading and rendering the same glyphs once into an 8-bit buffer of the text's size
// (goal: plain within 2.5x).
#include <benchmark/benchmark.h>
#include <utf8.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gui/nutmeg/nmdwapi.h"
#include "gui/nutmeg/nmqid.h"
#include "gui/text/GuiFontManager.h"
#include "bench/windowless_drawing.h"
#include "zu/zvk/zvk.h"

namespace {

constexpr int32_t kSize = 48;
constexpr int32_t kWrapWidth = 1200;
// 40 characters, five times.
constexpr char kSentence[] = "今日は朝から雨が降っていたので、駅まで歩くのをやめて、久々に市バスに乗ってみた。";

struct Setup {
  zvk::Instance* instance = nullptr;
  std::string face;
  std::string text;
  mk::gui::GuiFontManager fonts;

  Setup() {
    instance = windowlessDrawingInstance();
    std::ifstream in("/usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf", std::ios::binary);
    face.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    FT_Init_FreeType(&fonts.library);
    fonts.addFontFromMemory(nutmeg::NmQID("Common"), reinterpret_cast<const uint8_t*>(face.data()),
                            int32_t(face.size()));
    fonts.lineHeadChars = {0x3002, 0x3001};
    for (int i = 0; i < 5; ++i) text += kSentence;
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

void BM_CreateTextImage(benchmark::State& state, int32_t outline, int32_t shadow, int32_t blur) {
  Setup& s = setup();
  if (!s.fonts.hasFont(nutmeg::NmQID("Common")) || !s.instance) {
    state.SkipWithError("no face or no instance");
    return;
  }
  if (utf8::distance(s.text.begin(), s.text.end()) != 200) state.SkipWithError("not 200 characters");
  for (auto _ : state) {
    nutmeg::NmRefCounted<mk::gui::GuiTextImage> image =
        s.fonts.createTextImage(nutmeg::NmQID("Common"), nutmeg::NmQID(), s.text.c_str(), kSize, outline, shadow, blur,
                                kWrapWidth, 0, 0, 1, 0, 0, mk::gui::GuiFontManager::kProportional);
    if (!image.get() || !image->mainTexture.get()) {
      state.SkipWithError("no image");
      return;
    }
    benchmark::DoNotOptimize(image.get());
  }
}

// The glyphs loaded and rendered once each, ORed into a buffer at their pen positions.
void BM_FreeTypeAlone(benchmark::State& state) {
  Setup& s = setup();
  FT_Face face = s.fonts.faces.begin()->second;
  std::vector<uint16_t> units;
  utf8::utf8to16(s.text.begin(), s.text.end(), std::back_inserter(units));
  const int32_t width = kWrapWidth + 8, lineHeight = kSize + 2;
  const int32_t height = (int32_t(units.size()) * (kSize + 2) / kWrapWidth + 2) * lineHeight;
  std::vector<uint8_t> buffer(size_t(width) * size_t(height));
  for (auto _ : state) {
    FT_Set_Pixel_Sizes(face, 0, kSize);
    std::fill(buffer.begin(), buffer.end(), 0);
    int32_t penX = 0, top = 0;
    for (const uint16_t unit : units) {
      if (FT_Load_Glyph(face, FT_Get_Char_Index(face, unit), FT_LOAD_FORCE_AUTOHINT) != 0) continue;
      if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) continue;
      const FT_GlyphSlot slot = face->glyph;
      const int32_t advance = int32_t(slot->advance.x >> 6);
      if (penX + advance > kWrapWidth) {
        penX = 0;
        top += lineHeight;
      }
      for (int32_t row = 0; row < int32_t(slot->bitmap.rows); ++row) {
        const int32_t y = top + kSize - slot->bitmap_top + row + 4;
        if (y < 0 || y >= height) continue;
        const uint8_t* from = slot->bitmap.buffer + int64_t(row) * slot->bitmap.pitch;
        uint8_t* to = &buffer[size_t(y) * size_t(width)];
        for (int32_t col = 0; col < int32_t(slot->bitmap.width); ++col) {
          const int32_t x = penX + slot->bitmap_left + col + 4;
          if (x >= 0 && x < width) to[x] |= from[col];
        }
      }
      penX += advance;
    }
    benchmark::DoNotOptimize(buffer.data());
  }
}

BENCHMARK_CAPTURE(BM_CreateTextImage, plain, 0, 0, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CreateTextImage, outline_shadow_blur, 3, 2, 4)->Unit(benchmark::kMillisecond);
// Each effect layer alone.
BENCHMARK_CAPTURE(BM_CreateTextImage, outline, 3, 0, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CreateTextImage, shadow, 0, 2, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CreateTextImage, blur, 0, 0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreeTypeAlone)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
