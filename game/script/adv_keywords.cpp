/*
 * Turns the words that script attributes use into the numbers stored in records. Each accessor
 * returns one fixed table that is built on its first call and lives until the program ends, so
 * callers may keep the reference. lookupKeyword works on whichever table it is handed and reports
 * an unknown word through the returned text, with "" meaning success. The tables hold no state
 * that changes after they are built.
 */
#include "game/script/adv_keywords.h"

namespace brisk::game {

// The find takes the string_view directly because the table's comparator is transparent, so no
// temporary string is made on a hit. Check the returned text before using dest: on a miss dest
// still holds what the caller put there, which lets a caller preset a default.
std::string lookupKeyword(const AdvKeywordTable& table, std::string_view word, int32_t& dest) {
  auto it = table.find(word);
  if (it == table.end()) {
    return "unknown enum value [" + std::string(word) + "]";
  }
  dest = it->second;
  return {};
}

// Defines one accessor per use. The table is a function-local static, so its construction is
// thread-safe and does not depend on the initialisation order of other source files.
#define QEL_KEYWORD_TABLE(name, ...)             \
  const AdvKeywordTable& name() {                \
    static const AdvKeywordTable table{__VA_ARGS__}; \
    return table;                                \
  }

// Numbers need not be unique or start at 0. In the second table "default" and "deform" both give
// 0, so a number cannot always be turned back into its word, and the media stop modes start at 1.
QEL_KEYWORD_TABLE(channelModeKeywords, {"relative", 0}, {"absolute", 1})
QEL_KEYWORD_TABLE(bgProjectionKeywords, {"default", 0}, {"deform", 0}, {"scroll", 1}, {"billboard", 2},
                  {"polygon", 3}, {"scroll_char", 4}, {"billboard_char", 5}, {"polygon_char", 6})
QEL_KEYWORD_TABLE(cameraInterpKeywords, {"none", 0}, {"linear", 1}, {"pow2", 2}, {"pow3", 3}, {"pow4", 4},
                  {"pow_div2", 5}, {"pow_div3", 6}, {"pow_div4", 7})
QEL_KEYWORD_TABLE(cameraMoveWayKeywords, {"none", 0}, {"in", 1}, {"out", 2}, {"blur", 3})
QEL_KEYWORD_TABLE(charaBlendKeywords, {"normal", 0}, {"add", 1}, {"mul", 2}, {"sub", 3})
QEL_KEYWORD_TABLE(charaEyeblinkKeywords, {"default", 0}, {"none", 1})
QEL_KEYWORD_TABLE(charaMnInterpKeywords, {"smooth", 0}, {"linear", 1})
QEL_KEYWORD_TABLE(charaProjectionKeywords, {"normal", 0}, {"exclusive", 1})
QEL_KEYWORD_TABLE(charaTransitionKeywords, {"fade", 0}, {"move", 1}, {"step", 2})
QEL_KEYWORD_TABLE(timeModKeywords, {"linear", 0}, {"pow2", 1}, {"pow_div2", 2}, {"bezier", 3})
QEL_KEYWORD_TABLE(gaussianAlgorithmKeywords, {"bloom", 0}, {"softfocus", 1})
QEL_KEYWORD_TABLE(gaussianDepthOpKeywords, {"gt", 0}, {"lt", 1})
QEL_KEYWORD_TABLE(colorEffectAlgorithmKeywords, {"sincurve", 0}, {"hanabi", 1}, {"flash", 2})
QEL_KEYWORD_TABLE(mediaStopModeKeywords, {"finish", 1}, {"stop", 2}, {"through", 3})
QEL_KEYWORD_TABLE(particleShapeKeywords, {"point", 0}, {"circle", 1}, {"circle_edge", 2}, {"sphere", 3},
                  {"sphere_surface", 4}, {"line", 5}, {"plane", 6}, {"plane_edge", 7}, {"cube", 8},
                  {"cube_surface", 9}, {"cube_edge", 10})
QEL_KEYWORD_TABLE(particleShotTypeKeywords, {"infinite", 0}, {"oneshot", 1}, {"onetime", 2})
QEL_KEYWORD_TABLE(particleOpacityFuncKeywords, {"constant", 0}, {"fadeout", 1}, {"fadeinout", 2})
QEL_KEYWORD_TABLE(particleRandomTypeKeywords, {"omni", 0}, {"one", 1})

#undef QEL_KEYWORD_TABLE

const AdvKeywordTable& resolveWayKeywords() {
  // The lambda runs once, on the first call, because this list is easier to number in a loop than
  // by hand.
  static const AdvKeywordTable table = [] {
    // The transitions numbered in order from 0, then those with numbers of their own.
    static const char* const kOrdered[] = {
        "async", "convolution_horizontal", "convolution_vertical", "cross_fade", "curtain_from_left",
        "curtain_from_right", "curtain_from_top", "curtain_from_bottom", "dizzy", "dizzy_blur", "dizzy_fade",
        "fadeout", "invert_color", "look_left", "look_right", "look_up", "look_down", "mosaicin", "mosaicout",
        "pattern", "radial_blur_zoomin", "radial_blur_zoomin_end", "radial_blur_zoomout",
        "radial_blur_zoominout", "retrospective", "retrospective_flashback", "shake_rotate", "stretch_bottom",
        "stretch_horizontal", "stretch_vertical", "stretchout_horizontal", "stretchout_horizontal_end",
        "stretchout_vertical", "swirl_left", "swirl_right", "whitein", "zoomin", "zoomout", "zoomout_no_blur",
        "zoominout_no_blur", "mosaic_inout", "shake_shift", "flash"};
    AdvKeywordTable built;
    int32_t value = 0;
    // The position in the list is the stored number: "async" gets 0, "convolution_horizontal" 1
    // and the last word, "flash", 42. A word added or removed in the middle would shift the
    // numbers of those after it.
    for (const char* word : kOrdered) {
      built.emplace(word, value++);
    }
    // These words skip numbers, 43 to 52 and 54 among them, so they cannot join the counted list.
    // insert leaves an existing key alone, so a word repeated here would keep its counted number.
    built.insert({{"contrast", 53}, {"invert_shake_rotate", 55}, {"invert_end", 56}, {"ripple", 57},
                  {"wave_horizontal", 58}, {"battered", 59}});
    return built;
  }();
  return table;
}

}  // namespace brisk::game
