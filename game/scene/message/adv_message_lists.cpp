// The two lists of the message window that the player keeps: the backlog panel's lines and the
// choice buttons under each set's branch root.

#include <algorithm>
#include <string_view>

#include "gui/nodes/guinode.h"
#include "gui/nodes/textnode.h"
#include "game/player/adv_player.h"
#include "game/scene/message/adv_message_window.h"
#include "gui/text/guilinebreak.h"
#include "gui/widgets/listcomponentnode.h"
#include "gui/widgets/listscrollviewcomponentnode.h"

namespace brisk::game {

using mk::gui::GuiNode;
using mk::gui::ListComponentNode;
using mk::gui::TextNode;
using nutmeg::NmQID;

namespace {

constexpr std::string_view kLineCode = "\\n";
constexpr int32_t kBacklogLineChars = 112;

void removeAll(std::string& text, std::string_view code) {
  for (size_t at = text.find(code); at != std::string::npos; at = text.find(code, at)) text.erase(at, code.size());
}

// The piece cut into parts of at most kBacklogLineChars code points; an empty piece stays one empty
// line. A byte that cannot begin a character counts as one character of its own.
void appendCut(std::vector<std::string>& lines, std::string_view piece) {
  do {
    size_t at = 0;
    for (int32_t n = 0; n < kBacklogLineChars && at < piece.size(); ++n) {
      int32_t length = mk::gui::utf8SequenceLength(uint8_t(piece[at]));
      if (length < 1 || length > 4) length = 1;
      at += std::min(size_t(length), piece.size() - at);
    }
    lines.emplace_back(piece.substr(0, at));
    piece.remove_prefix(at);
  } while (!piece.empty());
}

void writeWhite(GuiNode* item, const std::string& text) {
  TextNode* node = AdvTextNode::textComponent(item);
  if (!node) return;
  node->setText(text.c_str());
  node->setTextColor(1.0f, 1.0f, 1.0f);
}

}  // namespace

std::vector<std::string> AdvMessageWindow::backlogLines(const std::deque<AdvBacklogRecord>& backlog) {
  std::vector<std::string> lines;
  for (const AdvBacklogRecord& record : backlog) {
    for (std::string piece : mk::gui::splitText(record.speaker + record.text, kLineCode)) {
      // The reveal's wait codes are no text either: the reader never sees them.
      for (std::string_view code : {"\\p", "\\f", "\\w", "\\k"}) removeAll(piece, code);
      appendCut(lines, piece);
    }
  }
  return lines;
}

void AdvMessageWindow::showBacklog(const std::deque<AdvBacklogRecord>& backlog) {
  const std::vector<std::string> lines = backlogLines(backlog);
  for (GuiNode* panel : backlogPanels) {
    if (!panel) continue;
    panel->show();
    GuiNode* found = panel->findByName(NmQID("backlog"));
    ListComponentNode* list = found ? found->asListComponentNode() : nullptr;
    if (!list || !list->scrollView()) continue;
    list->clearItems();
    const int32_t count = std::max<int32_t>(1, int32_t(lines.size()));
    list->createItems(count);
    for (int32_t i = 0; i < list->scrollView()->itemCount(); ++i)
      writeWhite(list->scrollView()->item(i), size_t(i) < lines.size() ? lines[size_t(i)] : std::string());
    if (!lines.empty()) list->scrollToItem(count - 1);
  }
}

void AdvMessageWindow::showChoices(const std::vector<AdvBranchRecord>& choices) {
  for (AdvMessageLayoutSet& set : layoutSets) {
    if (set.branchRoot) set.branchRoot->show();
    const size_t n = std::min(choices.size(), set.branches.size());
    if (set.branchTexts.size() < set.branches.size()) set.branchTexts.resize(set.branches.size());
    for (size_t j = 0; j < n; ++j) {
      GuiNode* node = set.branches[j];
      const std::string& label = choices[j].text;
      if (label != set.branchTexts[j]) {
        set.branchTexts[j] = label;
        if (TextNode* text = AdvTextNode::textComponent(node)) text->setText(label.c_str());
      }
      float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
      node->getPosition(x, y);
      node->getSize(w, h);
      node->setPosition(x, float(j) * h - float(n) * h * 0.5f);
      node->show();
    }
    for (size_t j = n; j < set.branches.size(); ++j) set.branches[j]->hide();
  }
}

}  // namespace brisk::game
