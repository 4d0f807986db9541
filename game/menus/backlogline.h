#pragma once

#include <string>

namespace brisk::game {

// The one-line text of a message as the backlog rows and the save slots' summaries show it.
struct BacklogLine {
  // The speaker between "【" and "】" (nothing when there is none), then the text without its
  // control codes ("\w", "\k", "\p", "\f") and with every "\n" taken out, so its lines run on.
  static std::string build(const std::string& speaker, const std::string& text);
};

}  // namespace brisk::game
