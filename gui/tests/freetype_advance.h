#pragma once

// Where FreeType draws a text: the advances of its glyphs in a face (font file bytes) at a pixel size,
// summed, loaded as the GUI's font manager loads them.

#include <gtest/gtest.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <utf8.h>

#include <cstdint>
#include <string>

namespace mk::gui::testing {

inline int32_t drawnAdvance(const std::string& faceBytes, const std::string& text, int32_t pixels) {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  EXPECT_EQ(FT_Init_FreeType(&library), 0);
  EXPECT_EQ(FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(faceBytes.data()), FT_Long(faceBytes.size()), 0,
                               &face),
            0);
  int32_t advance = 0;
  if (face != nullptr) {
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixels));
    for (auto at = text.begin(); at != text.end();) {
      EXPECT_EQ(FT_Load_Char(face, utf8::next(at, text.end()), FT_LOAD_FORCE_AUTOHINT), 0);
      advance += int32_t(face->glyph->advance.x >> 6);
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  return advance;
}

}  // namespace mk::gui::testing
