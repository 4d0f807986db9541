/*
 * Fills the backlog list from the player's records and replays their voices. Opening the panel
 * rebuilds the list and scrolls to its end, and createItem() makes a row from the record of the
 * same index. A clicked row replays through the list, which holds the sounds being played, so one
 * row's replay ends another's.
 */
#include "game/menus/backlogpanel.h"

#include "game/menus/backlogline.h"
#include "mkmedia/soundmanager.h"
#include "gui/nodes/guinode.h"
#include "gui/nodes/textnode.h"
#include "game/player/adv_player.h"

namespace brisk::game {

using mk::gui::GuiNode;

namespace {

// Searches below the node, not the node itself, and continues under a match, so nested nodes of
// the same name are found too.
void appendNamed(GuiNode* node, const nutmeg::NmQID& id, std::vector<GuiNode*>& out) {
  for (GuiNode* child = node->firstChild(); child != nullptr; child = child->nextSibling()) {
    if (*child->getName() == id) out.push_back(child);
    appendNamed(child, id, out);
  }
}

}  // namespace

// ---- item

BacklogItem::BacklogItem(int32_t row, BacklogList* list, const AdvBacklogRecord& entry)
    : row_(row),
      list_(list),
      speaker_(entry.speaker),
      text_(entry.text),
      voices_(entry.voices),
      line_(BacklogLine::build(entry.speaker, entry.text)) {}

void BacklogItem::onBound() {
  addPart(&itemcol_, "itemcol");
  itemcol_.setListenerFlag(false);
}

void BacklogItem::onNodeAdded(GuiNode* row) {
  UiContainerController::onNodeAdded(row);
  std::vector<GuiNode*> boxes, texts;
  appendNamed(row, nutmeg::NmQID("autobox"), boxes);
  appendNamed(row, nutmeg::NmQID("text"), texts);
  for (GuiNode* box : boxes) {
    float boxWidth = 0.0f, boxHeight = 0.0f;
    box->getSize(boxWidth, boxHeight);
    for (GuiNode* node : texts) {
      mk::gui::TextNode* text = node->asTextNode();
      if (text == nullptr) continue;
      float width = 0.0f, height = 0.0f;
      // Measured before the text is set, to learn how much it grows: a text going from 20 to 50
      // high turns a box 30 high into one of 60.
      node->getSize(width, height);
      // The line wraps between the break segments of the language, never inside a word.
      text->setSegmentWrap(true);
      text->setWrapping(true);
      text->setText(line_.c_str());
      text->fitHeightToText(false);
      float grownWidth = 0.0f, grownHeight = 0.0f;
      node->getSize(grownWidth, grownHeight);
      // The box keeps its margins around the text.
      box->setSize(boxWidth + (grownWidth - width), boxHeight + (grownHeight - height));
    }
  }
}

void BacklogItem::replayVoices() {
  // Stopped once before the loop, because playVoice() adds to what is playing and does not stop
  // it.
  list_->stopVoices();
  for (const std::string& voice : voices_) list_->playVoice(voice);
}

void BacklogItem::onClicked() {
  // The player's own voices are separate from the list's, so both have to be stopped.
  if (AdvPlayer* player = list_->player()) player->stopVoices(0.0f);
  replayVoices();
  applyToNodes(nutmeg::NmQID("play_st"));
}

// ---- list

BacklogList::~BacklogList() { stopVoices(); }

AdvPlayer* BacklogList::player() const { return panel_ != nullptr ? panel_->player() : nullptr; }

std::unique_ptr<UiNodeHandle> BacklogList::createItem(int32_t row) {
  const AdvPlayer* owner = player();
  // The sign is tested before the conversion, which would turn a negative row into a huge index.
  if (owner == nullptr || row < 0 || size_t(row) >= owner->getBacklog().size()) return nullptr;
  return std::make_unique<BacklogItem>(row, this, owner->getBacklog()[size_t(row)]);
}

void BacklogList::stopVoices() {
  for (const auto& voice : voices_) {
    if (voice) voice->stop(0.0f);
  }
  voices_.clear();
}

void BacklogList::playVoice(const std::string& name) {
  AdvPlayer* owner = player();
  std::shared_ptr<mk::sound::SoundObject> voice = owner != nullptr ? owner->createVoice(name, true) : nullptr;
  // A voice that cannot be created is skipped; the record's others still play.
  if (!voice) return;
  voice->setVolume(1.0f, 0.0f);
  voice->play(mk::sound::SoundPlayInfo{});
  // Kept so that stopVoices() can reach it later.
  voices_.push_back(std::move(voice));
}

// ---- panel

void BacklogPanel::onBound() {
  UiSlidePanel::onBound();
  addPart(&list_, "loglist");
  list_.setLogOption(true);
  addPart(&backcol_, "backcol");
  presetLeft();
  startClosed();
}

void BacklogPanel::onOpened() {
  const uint16_t count = player_ != nullptr ? uint16_t(player_->getBacklog().size()) : 0;
  list_.rebuild(count);
  // An empty backlog has no last row to scroll to.
  if (count > 0) list_.scrollTo(count - 1);
}

void BacklogPanel::onClosed() {
  list_.stopVoices();
  list_.clear();
}

}  // namespace brisk::game
