// The backlog's one-line text of a message.

#include <gtest/gtest.h>

#include <string>

#include "menus/backlogline.h"

namespace brisk::game {
namespace {

TEST(BacklogLine, SpeakerInBracketsThenTheTextOnOneLine) {
  const struct {
    const char* speaker;
    const char* text;
    const char* line;
  } rows[] = {
      {"", "", ""},
      {"澪", "この漢字、読める？", "【澪】この漢字、読める？"},
      {"", "雨が降る", "雨が降る"},
      {"", "two\\nwords", "twowords"},
      {"澪", "\\n", "【澪】"},
      {"", "a\\wb\\kc\\pd\\fe", "abcde"},
      {"", "line\\n\\nbreaks\\n", "linebreaks"},
      // A real line feed and a lone backslash are text, not codes.
      {"", "a\nb\\", "a\nb\\"},
      // The codes go first, so a code between backslash and n leaves a line break to take out.
      {"", "x\\\\kny", "xy"},
  };
  for (const auto& row : rows) EXPECT_EQ(BacklogLine::build(row.speaker, row.text), row.line) << row.text;
}

}  // namespace
}  // namespace brisk::game
