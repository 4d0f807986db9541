/*
 * Flattens a message into one line: speaker "A" with text "b\nc" (backslash and letter) gives
 * "【A】bc".
 */
#include "game/menus/backlogline.h"

#include "game/script/adv_text.h"

namespace brisk::game {

std::string BacklogLine::build(const std::string& speaker, const std::string& text) {
  std::string line;
  if (!speaker.empty()) line = "【" + speaker + "】";
  for (const std::string& piece : splitString(stripAllTextControlCodes(text), "\\n")) line += piece;
  return line;
}

}  // namespace brisk::game
