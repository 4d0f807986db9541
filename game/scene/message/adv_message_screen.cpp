// The message window as a screen: its layout from the menu, the fades, marks, choices and backlog of
// each frame, and the player actions that its buttons and taps record for the next update.

#include <algorithm>

#include "game/app/uiscreenmanager.h"
#include "gui/widgets/collisionnode.h"
#include "gui/nodes/guinode.h"
#include "gui/nodes/textnode.h"
#include "game/player/adv_player.h"
#include "game/scene/message/adv_message_window.h"
#include "gui/widgets/listitemcomponentnode.h"

namespace brisk::game {

using mk::gui::GuiNode;
using nutmeg::NmQID;

namespace {

// Alpha units per second. The fade-in doubles it, so at 10 a full fade out takes 0.1 s and a full
// fade in 0.05 s.
constexpr float kFadeSpeed = 10.0f;
constexpr float kSkipFadeSpeed = 5.0f;

// Takes null, because a menu may lack a mark, a panel or a choice node.
void setVisible(GuiNode* node, bool on) {
  if (!node) return;
  if (on) {
    node->show();
  } else {
    node->hide();
  }
}

bool named(const GuiNode* node, const char* name) { return node && node->getName() && *node->getName() == NmQID(name); }

}  // namespace

// Binding comes first: it refills layoutSets, which the hide calls below walk, and it replaces the
// presenter. Actions recorded against the old layout are dropped, and the window starts faded out
// until placeText finds text to show.
void AdvMessageWindow::layout() {
  bindLayout(findNodesByName("root_message"));
  backlogPanels = findNodesByName("root_backlog");
  controlRoots = findNodesByName("root_control");
  sceneRoots = findNodesByName("root_scenes");
  pendingAction = kAdvActionNone;
  pendingLabel.clear();
  pendingChoice = -1;
  hideRoots();
  hideSceneList();
  resetFade();
  hideChoices();
  hideNextPageMarks();
  hideKeyWaitMarks();
  hideControls();
  attachBehaviours(true);
  attachBehaviours(false);
  for (const char* name : {"msgprog", "backlog_cl"}) {
    for (GuiNode* node : findNodesByName(name)) {
      mk::gui::IGuiCollision* area = node->queryCollision();
      // Listens once per collision even when layout runs again or two nodes share one; the
      // destructor removes the listener once per entry of this list.
      if (area == nullptr || std::find(tapAreas_.begin(), tapAreas_.end(), area) != tapAreas_.end()) continue;
      area->addListener(this);
      tapAreas_.push_back(area);
    }
  }
}

// Starts the fade and leaves the work to update, which moves alpha while settled is false. A call
// that repeats the current state returns early, so it can't restart a fade under way.
void AdvMessageWindow::setHiddenByUser(bool hidden) {
  if (hidden == hiddenByUser) return;
  hiddenByUser = hidden;
  settled = false;
  delay = 0.0f;
  fadeSpeed = kFadeSpeed;
  fadeDirection = hidden ? 0 : 1;
}

// Does nothing while the window isn't hidden by the user, so the mode buttons can call it without
// disturbing a running fade.
void AdvMessageWindow::showAgain() {
  if (!hiddenByUser) return;
  settled = false;
  hiddenByUser = false;
  fadeDirection = 1;
  delay = 0.0f;
  fadeSpeed = kFadeSpeed;
}

void AdvMessageWindow::resetFade() {
  fadeSpeed = kFadeSpeed;
  fadeDirection = 0;
  settled = false;
  delay = 0.0f;
}

// Empties the nodes together with the remembered strings. AdvTextNode::update skips setText when a
// string equals the remembered one, so clearing the nodes alone would leave them blank if the same
// text came again.
void AdvMessageWindow::clearTexts() {
  for (AdvMessageLayoutSet& set : layoutSets) {
    const auto empty = [](GuiNode* node) {
      if (mk::gui::TextNode* text = AdvTextNode::textComponent(node)) text->setText("");
    };
    empty(set.singleSpeaker);
    set.singleSpeakerText.clear();
    for (auto* group : {&set.singleLines, &set.singleRuby, &set.multiSpeakers, &set.multiLines, &set.multiRuby})
      for (GuiNode* node : *group) empty(node);
    for (auto* texts : {&set.singleLineTexts, &set.singleRubyTexts, &set.multiSpeakerTexts, &set.multiLineTexts,
                        &set.multiRubyTexts})
      std::fill(texts->begin(), texts->end(), std::string());
  }
  // Faded out and settled is the state in which placeText may put in new text and turn the fade
  // round.
  settled = true;
  fadeDirection = 0;
  alpha = 0.0f;
  delay = 0.0f;
  for (AdvMessageLayoutSet& set : layoutSets)
    for (GuiNode* node : {set.singleRoot, set.multiRoot, set.nextPage, set.keyWait})
      if (node) node->setAlpha(0.0f);
}

void AdvMessageWindow::hideNextPageMarks() {
  for (AdvMessageLayoutSet& set : layoutSets) setVisible(set.nextPage, false);
}
void AdvMessageWindow::hideKeyWaitMarks() {
  for (AdvMessageLayoutSet& set : layoutSets) setVisible(set.keyWait, false);
}
void AdvMessageWindow::hideChoices() {
  for (AdvMessageLayoutSet& set : layoutSets) {
    for (GuiNode* node : set.branches) setVisible(node, false);
    setVisible(set.branchRoot, false);
  }
}
void AdvMessageWindow::hideBacklog() {
  for (GuiNode* node : backlogPanels) setVisible(node, false);
}
void AdvMessageWindow::hideControls() {
  for (GuiNode* node : controlRoots) setVisible(node, false);
}
void AdvMessageWindow::hideSceneList() {
  for (GuiNode* node : sceneRoots) setVisible(node, false);
}
void AdvMessageWindow::hideRoots() {
  for (AdvMessageLayoutSet& set : layoutSets) setVisible(set.root, false);
  hideBacklog();
}

bool AdvMessageWindow::isBacklogShown() const {
  // The orientation flag, 0 or 1, is used as the index of the panel; a menu with fewer panels
  // counts as having its backlog closed.
  const size_t index = size_t(isLandscape());
  return index < backlogPanels.size() && backlogPanels[index] && backlogPanels[index]->isVisible();
}

// Runs one frame in a fixed order: fade, box, text and marks, then the recorded action. The result
// is true while the backlog is closed, and it is read after the action, so a backlog opened in
// this call already gives false.
bool AdvMessageWindow::update(AdvPlayer* player, float seconds) {
  if (!player) return !isBacklogShown();
  // Handed over on each update because bindLayout replaces the presenter, and the player must talk
  // to the current one.
  player->setMessageListener(presenter);
  stepTweens(seconds);

  const bool skipping = player->isSkipMode() || player->isReadSkipMode();
  if (player->isMessageShown() && !player->getMessageLines().empty()) {
    // In portrait, or while skipping, a message undoes the user's hiding and appears at full alpha
    // without a fade. In landscape a hidden window stays hidden until showAgain or
    // setHiddenByUser(false).
    if ((hiddenByUser && isLandscape() == 0) || skipping) {
      settled = false;
      hiddenByUser = false;
      fadeDirection = 1;
      alpha = 1.0f;
      delay = 0.0f;
    }
  } else {
    // With no message the window fades out, or drops to alpha 0 at once while skipping. Clearing
    // settled makes the block below run and write that alpha to the nodes.
    fadeDirection = 0;
    if (player->isSkipping()) {
      alpha = 0.0f;
      delay = 0.0f;
    }
    settled = false;
  }

  if (!settled) {
    // The frame that uses up the delay also takes the first fade step.
    if (delay > 0.0f) delay -= seconds;
    if (delay <= 0.0f) {
      if (fadeDirection == 1) {
        // At speed 10 and a 0.02 s frame this adds 0.4, where the fade-out below takes off 0.2.
        alpha = std::clamp(alpha + seconds * fadeSpeed * 2.0f, 0.0f, 1.0f);
        settled = alpha >= 1.0f;
      } else {
        alpha = std::clamp(alpha - seconds * fadeSpeed, 0.0f, 1.0f);
        settled = alpha <= 0.0f;
      }
    }
    for (AdvMessageLayoutSet& set : layoutSets)
      for (GuiNode* node : {set.singleRoot, set.multiRoot, set.nextPage, set.keyWait})
        if (node) node->setAlpha(alpha);
  }
  // The speed changes between fades, never during one, so a skip mode switched halfway doesn't
  // alter the running fade.
  if (settled) {
    delay = 0.0f;
    fadeSpeed = skipping ? kSkipFadeSpeed : kFadeSpeed;
  }

  // The box itself stays while the text comes and goes, and fades with it only once the scenario
  // hides the window ("message_hide", before the closing credits); a message or "message_show"
  // brings it back at once.
  if (player->isMessageWindowHiddenByScript()) {
    boxAlpha = std::max(0.0f, boxAlpha - seconds * kFadeSpeed);
  } else {
    boxAlpha = 1.0f;
  }
  for (AdvMessageLayoutSet& set : layoutSets)
    for (GuiNode* node : {set.fullWindow, set.fullWindowTop})
      if (node) node->setAlpha(boxAlpha);

  for (AdvMessageLayoutSet& set : layoutSets) setVisible(set.root, true);
  hideSceneList();

  // While the backlog is open the text keeps fading out. Once it closes, placeText finds the
  // window settled at direction 0 with segments present and starts the fade in again, unless the
  // user has hidden it.
  if (isBacklogShown()) {
    hideControls();
    fadeDirection = 0;
    settled = false;
    delay = 0.0f;
    fadeSpeed = kFadeSpeed;
    hideChoices();
    hideNextPageMarks();
    hideKeyWaitMarks();
  } else {
    // Goes before the marks are decided, since it may change the remembered line strings tested
    // below and may bring the presenter to a key-wait stop.
    placeText(player);
    bool textShown = false;
    for (const AdvMessageLayoutSet& set : layoutSets) {
      for (const auto* texts : {&set.singleLineTexts, &set.multiLineTexts})
        textShown = textShown || std::any_of(texts->begin(), texts->end(), [](const std::string& t) { return !t.empty(); });
    }
    bool nextPage = false, keyWait = false;
    if (player->isWaitingForReader() && textShown && presenter) {
      // The two marks exclude each other: a key-wait stop wins, and the next-page mark also needs
      // a page that was taken over with its wait flag set.
      keyWait = presenter->isAtKeyWait();
      nextPage = !keyWait && pageWaited;
    }
    for (AdvMessageLayoutSet& set : layoutSets) {
      setVisible(set.nextPage, nextPage);
      setVisible(set.keyWait, keyWait);
    }
    // The choices are pending while the player waits at its branch for one of its records.
    if (!player->getBranchRecords().empty() && player->isBranchChosen()) {
      showChoices(player->getBranchRecords());
    } else {
      hideChoices();
    }
  }

  // Buttons and taps leave a single pending action, so the last one recorded before this update
  // wins.
  switch (pendingAction) {
    case kAdvActionAutoPlay:
      player->setAutoMode(!player->isAutoMode());
      showAgain();
      break;
    case kAdvActionSkip:
      player->setSkipMode(!player->isSkipMode());
      showAgain();
      break;
    case kAdvActionReadSkip:
      player->setReadSkipMode(!player->isReadSkipMode());
      showAgain();
      break;
    case kAdvActionProgress:
      // A tap on a hidden window is spent on bringing it back and doesn't reach the player.
      if (hiddenByUser) {
        showAgain();
      } else {
        player->checkInputAllowed();
      }
      break;
    case kAdvActionChoice: player->setSelectedBranch(pendingChoice); break;
    case kAdvActionBacklogOpen: showBacklog(player->getBacklog()); break;
    case kAdvActionBacklogClose: hideBacklog(); break;
    case kAdvActionSceneSkip: player->skipScene(); break;
    default: break;  // the scene list's item changes nothing here
  }
  // Cleared after use, so one tap acts once.
  pendingAction = kAdvActionNone;
  pendingLabel.clear();
  pendingChoice = -1;
  return !isBacklogShown();
}

// Looks at the node and its direct parent, no further, since the name may sit on either.
void AdvMessageWindow::nodeEvent(GuiNode* node) {
  for (GuiNode* at = node; at; at = at->getParent()) {
    if (named(at, "msgprog")) pendingAction = kAdvActionProgress;
    if (named(at, "backlog_cl")) pendingAction = kAdvActionBacklogClose;
    if (at != node) break;  // the collision itself or the node that holds it
  }
}

// Tries the fixed button names, then the choice nodes, and last the label. The first match ends
// the search.
void AdvMessageWindow::buttonEvent(GuiNode* button, const NmQID& label) {
  static const struct {
    const char* name;
    int32_t action;
  } kButtons[] = {{"autoplay", kAdvActionAutoPlay},
                  {"skip", kAdvActionSkip},
                  {"readskip", kAdvActionReadSkip},
                  {"backlog_op", kAdvActionBacklogOpen},
                  {"sceneskip", kAdvActionSceneSkip}};
  for (const auto& entry : kButtons) {
    if (named(button, entry.name)) {
      pendingAction = entry.action;
      pendingChoice = -1;
      return;
    }
  }
  for (const AdvMessageLayoutSet& set : layoutSets) {
    const auto found = std::find(set.branches.begin(), set.branches.end(), button);
    if (found != set.branches.end()) {
      pendingAction = kAdvActionChoice;
      // The index in branches equals the number in the node's name, because findNumberedNodes
      // stops at the first gap: "branch2" gives 2 in either orientation's set.
      pendingChoice = int32_t(found - set.branches.begin());
      return;
    }
  }
  if (label == NmQID("ravov_back")) pendingRequest = NmQID("next");
}

void AdvMessageWindow::onClick(mk::gui::CollisionNode* node, int32_t, int32_t) { nodeEvent(node); }

void AdvMessageWindow::onButtonClicked(GuiNode* button, const NmQID* id, int32_t, int32_t) {
  buttonEvent(button, id ? *id : NmQID());
}

void AdvMessageWindow::onItemClicked(mk::gui::ListItemComponentNode* item) {
  if (!named(item, "sceneitem")) return;
  pendingAction = kAdvActionSceneItem;
  mk::gui::TextNode* text = AdvTextNode::textComponent(item);
  pendingLabel = text ? text->getText() : "";
}

}  // namespace brisk::game
