#pragma once

// The message window's text side: the nodes of each "root_message" subtree of the "adv_msg_wnd"
// layout, the document built from the player's message segments, the reveal and slide state shared
// with the player through the presenter, and the placement of the tokens into the numbered line and
// ruby nodes. The screen side (fading, marks, choices, the backlog and the buttons) builds on it.

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/scene/message/adv_message_document.h"
#include "game/menus/uiscreen.h"
#include "game/scene/message/adv_message_presenter.h"

namespace mk::gui {
class GuiManager;
class GuiNode;
class TextNode;
}  // namespace mk::gui

namespace brisk::game {

class AdvPlayer;
struct AdvBacklogRecord;
struct AdvBranchRecord;

// The nodes and design geometry of one "root_message" subtree.
struct AdvMessageLayoutSet {
  using Node = mk::gui::GuiNode;
  using Pair = std::array<float, 2>;

  Node* root = nullptr;
  Node* fullWindow = nullptr;
  Node* fullWindowTop = nullptr;
  Node* multiRoot = nullptr;
  std::vector<Node*> multiSpeakers, multiLines, multiRuby;
  std::vector<std::string> multiSpeakerTexts, multiLineTexts, multiRubyTexts;
  Node* singleRoot = nullptr;
  Node* singleSpeaker = nullptr;
  std::vector<Node*> singleLines, singleRuby;
  std::string singleSpeakerText;
  std::vector<std::string> singleLineTexts, singleRubyTexts;
  Node* nextPage = nullptr;
  Node* keyWait = nullptr;
  Node* branchRoot = nullptr;
  std::vector<Node*> branches;
  std::vector<std::string> branchTexts;

  Pair fullWindowPosition{}, fullWindowSize{};
  Pair singleRootPosition{};
  Pair singleRubyPosition{0.0f, 30.0f};
  float singleSpeakerWidth = 0.0f;
  Pair multiRootPosition{};
  Pair multiSpeakerPosition{};
  float multiSpeakerWidth = 0.0f;
  float singleLineX = 40.0f, singleLineWidth = 480.0f;
  float multiLineX = 40.0f, multiLineWidth = 480.0f;
  Pair nextPagePosition{}, keyWaitPosition{};
};

// Measured (width, height) of strings, by the font key of the text component that measured them.
using AdvWidthCache = std::map<int32_t, std::map<std::string, std::array<float, 2>>>;

// Text helpers on a line, ruby or speaker node: its text components are the node itself when it is
// a text node, else its text-node children; its frame components its picture-node children.
struct AdvTextNode {
  using Colour = std::array<float, 4>;
  static mk::gui::TextNode* textComponent(mk::gui::GuiNode* node);
  static mk::gui::GuiNode* frameComponent(mk::gui::GuiNode* node);
  static void setText(mk::gui::GuiNode* node, const std::string& text, const Colour& colour, bool fit, float maxWidth);
  static void setColor(mk::gui::GuiNode* node, const Colour& colour);
  static void update(mk::gui::GuiNode* node, std::string& remembered, const std::string& text, bool setVisibility,
                     const Colour& colour, bool fit, float maxWidth);
  static bool hasText(mk::gui::GuiNode* node, const std::string& text);
  // Measures through the cache; the font key separates face, size and style.
  static std::array<float, 2> measure(AdvWidthCache& cache, mk::gui::TextNode* text, const std::string& string);
  static int32_t fontKey(const mk::gui::TextNode* text);
};

// What an input handler recorded for the next update.
enum AdvMessageAction : int32_t {
  kAdvActionNone = 0,
  kAdvActionAutoPlay = 1,
  kAdvActionSkip = 2,
  kAdvActionReadSkip = 3,
  kAdvActionProgress = 4,
  kAdvActionSceneItem = 5,
  kAdvActionChoice = 6,
  kAdvActionBacklogOpen = 7,
  kAdvActionBacklogClose = 8,
  kAdvActionSceneSkip = 9,
};

// The screen "adv_msg_wnd": the text side below, and the screen's own step (fades, marks, choices,
// backlog and the player actions of its buttons and taps).
class AdvMessageWindow : public UiScreen {
public:
  // Where a typesetting call starts and what it reports.
  struct TypesetResult {
    float textBottom = 0.0f;
    float heightAboveReveal = 0.0f;
    float revealEndX = 0.0f;
    size_t nextLine = 0;
    size_t nextRuby = 0;
    float firstLineCentre = 0.0f;
  };
  // The monotonic clock of the typesetting budget, in nanoseconds (tests hand in their own).
  using Clock = std::function<int64_t()>;

  // Made by the screen factory: the screens' GUI manager.
  explicit AdvMessageWindow(UiScreenManager* screens);
  // Over a GUI manager alone (no screen manager).
  explicit AdvMessageWindow(mk::gui::GuiManager* manager);
  ~AdvMessageWindow() override;
  AdvMessageWindow(const AdvMessageWindow&) = delete;
  AdvMessageWindow& operator=(const AdvMessageWindow&) = delete;

  // The tokens of one block (the word splitter, in adv_message_split.cpp).
  static std::vector<AdvTextToken> splitText(int32_t language, const std::vector<AdvSegmentText>& segments,
                                             const std::vector<AdvRubyPair>& rubyPairs);

  // Binds one layout set per "root_message" node (portrait first, landscape second), empties their
  // text nodes, reads their geometry, and builds the document and a new presenter.
  void bindLayout(const std::vector<mk::gui::GuiNode*>& roots);
  // The nodes "<base>0", "<base>1", ... under the parent up to the limit, hidden, in number order; the
  // group ends at its first missing number, and an absent node 0 is logged and leaves it empty.
  std::vector<mk::gui::GuiNode*> findNumberedNodes(mk::gui::GuiNode* parent, const char* base, int32_t limit);

  // Rebuilds the document when the player's segments changed.
  void syncDocument(AdvPlayer* player);
  // One reveal step by the script clock.
  void advanceReveal(AdvPlayer* player);
  // Whether the page may be left: change detection and a reveal step first.
  bool isPageDone(AdvPlayer* player);
  // Places one block into the line and ruby nodes from the first ones given; reveal -1 shows all.
  TypesetResult typesetRuby(const AdvTextBlock& block, const std::vector<mk::gui::GuiNode*>& lines,
                            const std::vector<mk::gui::GuiNode*>& ruby, size_t firstLine, size_t firstRuby,
                            int32_t reveal, std::vector<std::string>& lineTexts, std::vector<std::string>& rubyTexts,
                            float startX, float startY, float rightLimit);
  // The frame's placement of the set that matches the screen's orientation.
  void placeText(AdvPlayer* player);
  // The frame's tween step (the window's update does it with the frame time).
  void stepTweens(float seconds);

  // Shows or hides the root's child number `index` (from 1): the two placements of the box.
  static void switchPlacement(mk::gui::GuiNode* root, int32_t index, bool on);

  // The backlog's lines: per record from the oldest, the speaker followed by the text, split at each
  // "\n" code, without the codes "\p", "\f", "\w" and "\k", cut into lines of at most 112 characters.
  static std::vector<std::string> backlogLines(const std::deque<AdvBacklogRecord>& backlog);
  // Shows every backlog panel with its list "backlog" filled by those lines (one empty line when
  // there are none), scrolled to the last.
  void showBacklog(const std::deque<AdvBacklogRecord>& backlog);
  // Shows the branch root of every set and its first buttons with the choices' labels, in a column
  // centred on the root; the buttons past the choices (or past six) are hidden.
  void showChoices(const std::vector<AdvBranchRecord>& choices);

  // The screen's step: the layout from the menu's nodes once loaded (the window then hears the clicks
  // of its tap areas); each frame's update (false while the backlog is shown, so the scenario waits).
  void layout();
  bool update(AdvPlayer* player, float seconds);
  void setHiddenByUser(bool hidden);
  bool isHiddenByUser() const { return hiddenByUser; }
  void showAgain();
  void resetFade();
  // Every text node of the sets emptied and the window hidden at once (a restored game).
  void clearTexts() override;
  void hideNextPageMarks();
  void hideKeyWaitMarks();
  void hideChoices();
  void hideBacklog();
  void hideControls();
  void hideSceneList();
  void hideRoots();
  bool isBacklogShown() const;

  // Input hooks of the screen base.
  void onClick(mk::gui::CollisionNode* node, int32_t x, int32_t y) override;
  void onButtonClicked(mk::gui::GuiNode* button, const nutmeg::NmQID* id, int32_t x, int32_t y) override;
  void onItemClicked(mk::gui::ListItemComponentNode* item) override;
  uint32_t featureMask() const override { return 29; }
  // The node hook's and button hook's decisions (the GUI's callbacks reach them).
  void nodeEvent(mk::gui::GuiNode* node);
  void buttonEvent(mk::gui::GuiNode* button, const nutmeg::NmQID& label);

  void setClock(Clock clock) { clock_ = std::move(clock); }
  mk::gui::GuiManager* guiManager() const { return manager_; }
  int32_t isLandscape() const;

  // Fields the screen side shares.
  std::vector<AdvMessageLayoutSet> layoutSets;
  std::vector<AdvMessageSegment> segments;
  std::shared_ptr<AdvMessageDocument> document;
  std::shared_ptr<AdvMessagePresenter> presenter;
  std::shared_ptr<AdvWidthCache> widthCache;
  int32_t fadeDirection = 0;
  float alpha = 0.0f;
  // The box's own opacity: 1 unless the scenario has hidden the window (isMessageWindowHiddenByScript).
  float boxAlpha = 1.0f;
  bool settled = true;
  bool hiddenByUser = false;
  float delay = 0.0f;
  float fadeSpeed = 10.0f;
  bool pageWaited = true;
  // The "root_backlog" panels of the screen, portrait first; the "root_control" and "root_scenes" nodes.
  std::vector<mk::gui::GuiNode*> backlogPanels;
  std::vector<mk::gui::GuiNode*> controlRoots, sceneRoots;
  int32_t pendingAction = kAdvActionNone;
  std::string pendingLabel;
  int32_t pendingChoice = -1;
  // The request the back key leaves for the page.
  nutmeg::NmQID pendingRequest;

private:
  void placeSingle(AdvPlayer* player, AdvMessageLayoutSet& set, size_t index);
  void placeMulti(AdvMessageLayoutSet& set);
  int32_t language() const;

  mk::gui::GuiManager* manager_;
  Clock clock_;
  // The tap areas ("msgprog", "backlog_cl") the window listens to: the menu's front collision lies
  // over them see-through, so their own clicks come from them.
  std::vector<mk::gui::IGuiCollision*> tapAreas_;
};

}  // namespace brisk::game
