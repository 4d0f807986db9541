/*
 * Checks the table of built-in label and node names, its tuning defaults, and guiMakeId, which
 * turns a name into an id. Names of up to 15 characters are stored as text; longer ones are hashed
 * or cut, depending on the option.
 */
#include "gui/core/guibuiltinids.h"

#include <gtest/gtest.h>

#include <memory>

#include "gui/core/guiid.h"

namespace mk::gui {
namespace {

using nutmeg::NmQID;

TEST(GuiBuiltinIds, LabelsAndNodeNamesAreInlineIdsWithEitherHashSetting) {
  // Pointers to members let one loop compare the fields after each build. Each name here fits in
  // 15 characters, so the hash setting must not change it.
  const struct {
    NmQID GuiBuiltinIds::*id;
    const char* text;
  } rows[] = {
      {&GuiBuiltinIds::inStart, "in_start"},         {&GuiBuiltinIds::outStart, "out_start"},
      {&GuiBuiltinIds::inStartL2R, "in_startL2R"},   {&GuiBuiltinIds::outStartL2R, "out_startL2R"},
      {&GuiBuiltinIds::inStartR2L, "in_startR2L"},   {&GuiBuiltinIds::outStartR2L, "out_startR2L"},
      {&GuiBuiltinIds::onStart, "on_start"},         {&GuiBuiltinIds::downOnStart, "down_on_start"},
      {&GuiBuiltinIds::downStart, "down_start"},     {&GuiBuiltinIds::offStart, "off_start"},
      {&GuiBuiltinIds::off, "off"},                  {&GuiBuiltinIds::disable, "disable"},
      {&GuiBuiltinIds::overStart, "over_start"},     {&GuiBuiltinIds::selectStart, "select_start"},
      {&GuiBuiltinIds::select, "select"},            {&GuiBuiltinIds::comIn, "com_in"},
      {&GuiBuiltinIds::comOut, "com_out"},           {&GuiBuiltinIds::btnHit, "btnhit"},
      {&GuiBuiltinIds::itemView, "ravov_itemview"},  {&GuiBuiltinIds::image, "image"},
      {&GuiBuiltinIds::cursorAnchor, "ravov_canchor"}, {&GuiBuiltinIds::backW, "ravov_back_w"},
      {&GuiBuiltinIds::frontW, "ravov_front_w"},     {&GuiBuiltinIds::backB, "ravov_back_b"},
      {&GuiBuiltinIds::back, "ravov_back"},          {&GuiBuiltinIds::frontC, "ravov_front_c"},
  };
  std::unique_ptr<GuiBuiltinIds> ids(new GuiBuiltinIds(false));
  // Differs from the default of 2, so a rebuild that reset the tuning values would show.
  ids->longPressTime = 5.0f;
  for (bool hash : {false, true}) {
    ids->build(hash);
    for (const auto& row : rows) EXPECT_STREQ((ids.get()->*row.id).text, row.text) << row.text << " hash " << hash;
  }
  EXPECT_EQ(ids->longPressTime, 5.0f);  // a rebuild leaves the tuning values alone

  const GuiBuiltinIds fresh(true);
  EXPECT_EQ(fresh.frontC, NmQID("ravov_front_c"));
  EXPECT_EQ(fresh.transitionTime, 0.2f);
  EXPECT_EQ(fresh.dragThreshold, 20.0f);
  EXPECT_EQ(fresh.longPressTime, 2.0f);
}

// The 15-character name stays text even with hashing on. With 16 characters the option decides: on
// gives the hash of the whole name, off drops the last character. Null and empty names both give
// the empty id.
TEST(GuiId, LongNamesAreHashedOnlyWithTheOption) {
  const struct {
    const char* name;
    bool hash;
    NmQID expected;
  } rows[] = {
      {"exactly15chars_", true, NmQID("exactly15chars_")},
      {"sixteen_chars_ab", true, NmQID::fromHash("sixteen_chars_ab")},
      {"sixteen_chars_ab", false, NmQID("sixteen_chars_a")},
      {"", true, NmQID()},
  };
  for (const auto& row : rows) EXPECT_EQ(guiMakeId(row.name, row.hash), row.expected) << row.name << " " << row.hash;
  EXPECT_EQ(guiMakeId(nullptr, true), NmQID());
}

}  // namespace
}  // namespace mk::gui
