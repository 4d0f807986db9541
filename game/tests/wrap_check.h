#pragma once

// Where a text node's wrapping broke its text: every line break it added lies between two of the
// break segments of its manager's language, and it added at least one.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "gui/core/guimanager.h"
#include "gui/nodes/textnode.h"
#include "gui/text/guilinebreak.h"

namespace brisk::game::testing {

inline ::testing::AssertionResult wrapsBetweenSegments(mk::gui::TextNode& node) {
  const std::string text = node.getText();
  const std::string& rendered = node.renderedText();
  const mk::gui::GuiManager* manager = node.getManager();
  std::set<size_t> boundaries{0};
  size_t end = 0;
  for (const std::string& segment : mk::gui::splitBreakSegments(manager != nullptr ? manager->getLanguage() : 0, text))
    boundaries.insert(end += segment.size());
  size_t source = 0;
  int added = 0;
  for (const char byte : rendered) {
    if (source < text.size() && byte == text[source]) {
      ++source;
      continue;
    }
    if (byte != '\n') return ::testing::AssertionFailure() << "not the text with line breaks: " << rendered;
    if (boundaries.count(source) == 0)
      return ::testing::AssertionFailure() << "a break inside a word at byte " << source << ":\n" << rendered;
    ++added;
  }
  if (source != text.size()) return ::testing::AssertionFailure() << "the text was cut: " << rendered;
  if (added == 0) return ::testing::AssertionFailure() << "no line break at all: " << rendered;
  return ::testing::AssertionSuccess();
}

// Lines long enough to wrap in the game's boxes, in English and in Japanese.
inline constexpr const char* kLongEnglishLine =
    "They're on the cover of an old book. Can you read these characters? The rain has not stopped since "
    "this morning, and the street outside the window is still dark and quiet.";
inline constexpr const char* kLongJapaneseLine =
    "この漢字、読める？古い本の表紙に書いてあるの。朝からずっと雨が降っていて、窓の外の通りはまだ暗くて静かなままだね。";

}  // namespace brisk::game::testing
