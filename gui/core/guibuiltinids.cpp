/*
 * Turns a fixed table of label and node texts into the id members, using the same guiMakeId rule
 * for every row.
 */
#include "gui/core/guibuiltinids.h"

#include "gui/core/guiid.h"

namespace mk::gui {

GuiBuiltinIds::GuiBuiltinIds(bool hashLongIds) { build(hashLongIds); }

// Each row pairs a member's address with its text, so the order of rows does not matter, but a new
// id member stays unfilled until it gets a row. Calling this again overwrites every listed id.
void GuiBuiltinIds::build(bool hashLongIds) {
  const struct {
    nutmeg::NmQID* id;
    const char* text;
  } table[] = {
      {&inStart, "in_start"},
      {&outStart, "out_start"},
      {&inStartL2R, "in_startL2R"},
      {&outStartL2R, "out_startL2R"},
      {&inStartR2L, "in_startR2L"},
      {&outStartR2L, "out_startR2L"},
      {&onStart, "on_start"},
      {&downOnStart, "down_on_start"},
      {&downStart, "down_start"},
      {&offStart, "off_start"},
      {&off, "off"},
      {&disable, "disable"},
      {&overStart, "over_start"},
      {&selectStart, "select_start"},
      {&select, "select"},
      {&comIn, "com_in"},
      {&comOut, "com_out"},
      {&btnHit, "btnhit"},
      {&itemView, "ravov_itemview"},
      {&image, "image"},
      {&cursorAnchor, "ravov_canchor"},
      {&backW, "ravov_back_w"},
      {&frontW, "ravov_front_w"},
      {&backB, "ravov_back_b"},
      {&back, "ravov_back"},
      {&frontC, "ravov_front_c"},
  };
  for (const auto& row : table) *row.id = guiMakeId(row.text, hashLongIds);
}

}  // namespace mk::gui
