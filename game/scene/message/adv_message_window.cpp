/*
 * Binds the menu's message nodes, splits the player's current lines into a document, reveals its
 * characters by script time and places them with their readings, speakers and marks. A call to
 * placeText goes through all of it: syncDocument rebuilds the document when the lines change,
 * advanceReveal moves the presenter's count, and placeSingle or placeMulti typesets through
 * typesetRuby. Bind the layout first, as it creates the presenter and the resting positions that
 * placement adds to. The fade state is shared with the frame update, and new text waits until the
 * old has faded out.
 */
#include "game/scene/message/adv_message_window.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "game/app/textmanager.h"
#include "game/app/uiscreenmanager.h"
#include "gui/core/guimanager.h"
#include "gui/nodes/guinode.h"
#include "gui/nodes/textnode.h"
#include "gui/widgets/guicollision.h"
#include "platform/os/clock.h"
#include "game/player/adv_player.h"
#include "game/script/adv_script_engine.h"
#include "gui/text/guilinebreak.h"

namespace brisk::game {

using mk::gui::GuiNode;
using mk::gui::TextNode;
using nutmeg::NmQID;

namespace {

constexpr std::string_view kIdeographicSpace = "　";
constexpr std::string_view kDot = "・";
constexpr float kLineMaxWidth = 240.0f;
// Past this many spaces round each reading character, the letter-spacing gives up.
constexpr int32_t kMaxRubySpaces = 64;
// Once a typesetting call has run this long, it changes at most kLateChanges line texts in all.
constexpr int64_t kTypesetBudgetNs = 6000000;
constexpr int32_t kLateChanges = 3;

// A null parent gives null, so a missing part of the menu passes quietly through the lookups in
// bindLayout.
GuiNode* child(GuiNode* parent, const char* name) { return parent ? parent->findByName(NmQID(name)) : nullptr; }

std::array<float, 2> positionOf(GuiNode* node) {
  std::array<float, 2> p{};
  if (node) node->getPosition(p[0], p[1]);
  return p;
}

std::array<float, 2> sizeOf(GuiNode* node) {
  std::array<float, 2> s{};
  if (node) node->getSize(s[0], s[1]);
  return s;
}

// Node and remembered string are emptied together, so the next AdvTextNode::update sees a
// difference and writes the text.
void clearNode(GuiNode* node, std::string* remembered) {
  if (TextNode* text = AdvTextNode::textComponent(node)) text->setText("");
  if (node) node->hide();
  if (remembered) remembered->clear();
}

// The reading when it is made of dots alone: their number, else 0.
int32_t dotCount(std::string_view reading) {
  // "・・" gives 2, while an empty reading or one with another character in it gives 0 and is set as
  // ordinary text.
  int32_t n = 0;
  for (; !reading.empty(); ++n) {
    if (reading.substr(0, kDot.size()) != kDot) return 0;
    reading.remove_prefix(kDot.size());
  }
  return n;
}

// Every character of the reading with k spaces on each side.
std::string spaced(std::string_view reading, int32_t k) {
  // The padding goes on both sides of a character, so "かな" with k = 1 gets one space at either end
  // and two in the middle.
  const std::string pad(size_t(k), ' ');
  std::string out;
  for (size_t at = 0; at < reading.size();) {
    int32_t length = mk::gui::utf8SequenceLength(uint8_t(reading[at]));
    // A byte that is no lead byte counts as one character, and the clamp below stops a cut-off
    // sequence at the end of the text, so the loop moves on and stays inside the reading.
    if (length < 1 || length > 4) length = 1;
    const size_t n = std::min(size_t(length), reading.size() - at);
    out += pad;
    out += reading.substr(at, n);
    out += pad;
    at += n;
  }
  return out;
}

}  // namespace

// ---- node text helpers

TextNode* AdvTextNode::textComponent(GuiNode* node) {
  // The node itself when it is a text node, else its first text child; deeper descendants aren't
  // searched.
  if (!node) return nullptr;
  if (TextNode* text = node->asTextNode()) return text;
  for (GuiNode* c = node->firstChild(); c; c = c->nextSibling())
    if (TextNode* text = c->asTextNode()) return text;
  return nullptr;
}

GuiNode* AdvTextNode::frameComponent(GuiNode* node) {
  if (!node) return nullptr;
  for (GuiNode* c = node->firstChild(); c; c = c->nextSibling())
    if (c->asImageNode() || c->asNineGridNode()) return c;
  return nullptr;
}

// Brings 0-255 components to 0-1. A node with a frame has the frame tinted and its text colour
// left alone; without one the text takes the colour.
void AdvTextNode::setColor(GuiNode* node, const Colour& colour) {
  const float r = colour[0] / 255.0f, g = colour[1] / 255.0f, b = colour[2] / 255.0f;
  if (GuiNode* frame = frameComponent(node)) {
    frame->setMulColor(r, g, b);
  } else if (TextNode* text = textComponent(node)) {
    text->setTextColor(r, g, b);
  }
}

void AdvTextNode::setText(GuiNode* node, const std::string& string, const Colour& colour, bool fit, float maxWidth) {
  TextNode* text = textComponent(node);
  if (!text) return;
  if (string.empty()) {
    node->hide();
  } else {
    node->show();
  }
  text->setText(string.c_str());
  setColor(node, colour);
  GuiNode* frame = frameComponent(node);
  // Fits the frame to the text plus 32 units of width, capped by maxWidth when that is positive,
  // and keeps the node's height. A text 100 wide gives 132, or 120 under a cap of 120.
  if (fit && frame) {
    float w = 0.0f, h = 0.0f;
    text->measureText(string.c_str(), w, h);
    w += 32.0f;
    if (maxWidth > 0.0f) w = std::min(w, maxWidth);
    const float height = sizeOf(node)[1];
    node->setSize(w, height);
    frame->setSize(w, height);
    // A text node that is the node itself already has the new size, and moving it to 0,0 would
    // shift the whole node.
    if (text != node) {
      text->setSize(w, height);
      text->setPosition(0.0f, 0.0f);
    }
  }
}

void AdvTextNode::update(GuiNode* node, std::string& remembered, const std::string& string, bool setVisibility,
                         const Colour& colour, bool fit, float maxWidth) {
  if (!node) return;
  // Setting and measuring text is skipped while the string is unchanged. The colour is applied
  // either way, as it can differ for equal text.
  if (string != remembered) {
    remembered = string;
    setText(node, string, colour, fit, maxWidth);
  } else {
    setColor(node, colour);
  }
  // Needed for an unchanged string too: typesetRuby hides nodes without clearing their remembered
  // text, and this shows them again.
  if (setVisibility) {
    if (string.empty()) {
      node->hide();
    } else {
      node->show();
    }
  }
}

bool AdvTextNode::hasText(GuiNode* node, const std::string& string) {
  TextNode* text = textComponent(node);
  return text && string == text->getText();
}

// FNV-1a hash over both font names, the size and the style flags, so that one string measured in
// two fonts gets two cache entries.
int32_t AdvTextNode::fontKey(const TextNode* text) {
  uint32_t h = 2166136261u;
  const auto mix = [&h](uint8_t byte) { h = (h ^ byte) * 16777619u; };
  for (char c : text->fontName().text) mix(uint8_t(c));
  for (char c : text->subFontName().text) mix(uint8_t(c));
  mix(text->getFontSize());
  mix(text->styleFlags());
  return int32_t(h);
}

// Measures a string once per font key. Without a text node the size is zero and nothing is stored.
std::array<float, 2> AdvTextNode::measure(AdvWidthCache& cache, TextNode* text, const std::string& string) {
  if (!text) return {};
  auto& sizes = cache[fontKey(text)];
  const auto found = sizes.find(string);
  if (found != sizes.end()) return found->second;
  std::array<float, 2> size{};
  text->measureText(string.c_str(), size[0], size[1]);
  sizes.emplace(string, size);
  return size;
}

// ---- window

AdvMessageWindow::AdvMessageWindow(UiScreenManager* screens)
    : UiScreen(screens), widthCache(std::make_shared<AdvWidthCache>()),
      manager_(screens ? screens->getGuiManager() : nullptr), clock_([] { return platform::os::performanceCounter(); }) {}

// Works without a screen manager. Both constructors set clock_ to the performance counter, which
// typesetRuby reads against its time budget.
AdvMessageWindow::AdvMessageWindow(mk::gui::GuiManager* manager)
    : UiScreen(nullptr), widthCache(std::make_shared<AdvWidthCache>()), manager_(manager),
      clock_([] { return platform::os::performanceCounter(); }) {}

AdvMessageWindow::~AdvMessageWindow() {
  // The presenter is shared and can outlive the window, so its plain pointer back has to be
  // cleared here.
  if (presenter) presenter->detachWindow();
  // The screen goes before its menu: the tap areas are still there.
  for (mk::gui::IGuiCollision* area : tapAreas_) area->removeListener(this);
}

// Landscape is assumed when there is no manager.
int32_t AdvMessageWindow::isLandscape() const { return manager_ ? manager_->isLandscape() : 1; }

int32_t AdvMessageWindow::language() const {
  const TextManager* texts = TextManager::getInstance();
  return texts ? texts->language : 0;
}

// The index counts children from 1; an index below 1 or past the last child changes nothing.
void AdvMessageWindow::switchPlacement(GuiNode* root, int32_t index, bool on) {
  if (!root || index < 1) return;
  GuiNode* c = root->firstChild();
  for (int32_t i = 1; c && i < index; ++i) c = c->nextSibling();
  if (!c) return;
  if (on) {
    c->show();
  } else {
    c->hide();
  }
}

// Collects base0, base1 and so on up to base<limit>, hidden, and stops at the first gap, so a
// node's index equals its number. The limit is the highest number, not a count: 5 allows six
// nodes. Without base0 the result is empty.
std::vector<GuiNode*> AdvMessageWindow::findNumberedNodes(GuiNode* parent, const char* base, int32_t limit) {
  std::vector<GuiNode*> nodes;
  const std::string first = std::string(base) + "0";
  GuiNode* node = child(parent, first.c_str());
  if (!node) {
    advLog(400, "最初のノードが見つかりませんでした (%s)", first.c_str());
    return nodes;
  }
  node->hide();
  nodes.push_back(node);
  for (int32_t n = 1; n <= limit; ++n) {
    node = child(parent, (std::string(base) + std::to_string(n)).c_str());
    if (!node) break;
    node->hide();
    nodes.push_back(node);
  }
  return nodes;
}

void AdvMessageWindow::bindLayout(const std::vector<GuiNode*>& roots) {
  // The sets are all created before they are filled, so the references taken in the loop below
  // aren't invalidated by a growing vector.
  layoutSets.clear();
  for (GuiNode* root : roots) {
    AdvMessageLayoutSet& set = layoutSets.emplace_back();
    set.root = root;
  }
  const int32_t count = int32_t(layoutSets.size());
  for (int32_t i = 0; i < count; ++i) {
    AdvMessageLayoutSet& set = layoutSets[size_t(i)];
    set.fullWindow = child(set.root, "full_window");
    set.fullWindowTop = child(set.root, "full_window_top");
    set.singleRoot = child(set.root, "single_root");
    set.singleSpeaker = child(set.root, "single_sp0");
    if (set.singleRoot) {
      set.singleLines = findNumberedNodes(set.singleRoot, "single_msg", 127);
      set.singleRuby = findNumberedNodes(set.singleRoot, "single_ruby", 127);
    }
    clearNode(set.singleSpeaker, &set.singleSpeakerText);
    // The remembered strings run parallel to the nodes; typesetRuby uses one index for both, so
    // the sizes must match.
    set.singleLineTexts.assign(set.singleLines.size(), "");
    set.singleRubyTexts.assign(set.singleRuby.size(), "");
    for (GuiNode* node : set.singleLines) clearNode(node, nullptr);
    for (GuiNode* node : set.singleRuby) clearNode(node, nullptr);
    set.multiRoot = child(set.root, "multi_root");
    if (set.multiRoot) {
      set.multiSpeakers = findNumberedNodes(set.multiRoot, "multi_sp", 5);
      set.multiLines = findNumberedNodes(set.multiRoot, "multi_msg", 127);
      set.multiRuby = findNumberedNodes(set.multiRoot, "multi_ruby", 127);
    }
    set.multiSpeakerTexts.assign(set.multiSpeakers.size(), "");
    set.multiLineTexts.assign(set.multiLines.size(), "");
    set.multiRubyTexts.assign(set.multiRuby.size(), "");
    for (auto* group : {&set.multiSpeakers, &set.multiLines, &set.multiRuby})
      for (GuiNode* node : *group) clearNode(node, nullptr);
    set.nextPage = child(set.root, "nextpage");
    set.keyWait = child(set.root, "keywait");
    set.branchRoot = child(set.root, "branch_root");
    if (set.branchRoot) set.branches = findNumberedNodes(set.branchRoot, "branch", 5);
    // Six entries, matching the most that a limit of 5 can find for the branches.
    set.branchTexts.assign(6, "");

    // Resting positions and sizes are read before any text is placed. Placement adds its offsets
    // to these stored values rather than to the nodes' current positions, so repeated frames don't
    // accumulate shifts.
    set.fullWindowPosition = positionOf(set.fullWindow);
    set.fullWindowSize = sizeOf(set.fullWindow);
    set.singleRootPosition = positionOf(set.singleRoot);
    if (!set.singleRuby.empty()) set.singleRubyPosition = positionOf(set.singleRuby[0]);
    set.singleSpeakerWidth = sizeOf(set.singleSpeaker)[0];
    set.multiRootPosition = positionOf(set.multiRoot);
    if (!set.multiSpeakers.empty()) {
      set.multiSpeakerPosition = positionOf(set.multiSpeakers[0]);
      set.multiSpeakerWidth = sizeOf(set.multiSpeakers[0])[0];
    }
    if (!set.singleLines.empty()) {
      set.singleLineX = positionOf(set.singleLines[0])[0];
      set.singleLineWidth = sizeOf(set.singleLines[0])[0];
    }
    if (!set.multiLines.empty()) {
      set.multiLineX = positionOf(set.multiLines[0])[0];
      set.multiLineWidth = sizeOf(set.multiLines[0])[0];
    }
    set.nextPagePosition = positionOf(set.nextPage);
    set.keyWaitPosition = positionOf(set.keyWait);

    const auto p = set.fullWindowPosition, s = set.fullWindowSize;
    advLog(200, "fullWindow[%d/%d]:\n root/pos(%6.1f,%6.1f) size(%6.1f,%6.1f)\n", i + 1, count, p[0], p[1], s[0], s[1]);
    GuiNode* line0 = set.singleLines.empty() ? nullptr : set.singleLines[0];
    GuiNode* ruby0 = set.singleRuby.empty() ? nullptr : set.singleRuby[0];
    const auto rp = positionOf(set.singleRoot), rs = sizeOf(set.singleRoot);
    const auto sp = positionOf(set.singleSpeaker), ss = sizeOf(set.singleSpeaker);
    const auto mp = positionOf(line0), ms = sizeOf(line0);
    const auto yp = positionOf(ruby0), ys = sizeOf(ruby0);
    advLog(200,
           "single[%d/%d]:\n root/pos(%6.1f,%6.1f) size(%6.1f,%6.1f)\n spek/pos(%6.1f,%6.1f) size(%6.1f,%6.1f)\n msg "
           "/pos(%6.1f,%6.1f) size(%6.1f,%6.1f)\n ruby/pos(%6.1f,%6.1f) size(%6.1f,%6.1f)\n",
           i + 1, count, rp[0], rp[1], rs[0], rs[1], sp[0], sp[1], ss[0], ss[1], mp[0], mp[1], ms[0], ms[1], yp[0], yp[1],
           ys[0], ys[1]);
  }
  // The segments outlive the layout, so a page on display is built again for the new nodes. The
  // fresh presenter starts its reveal from zero, and the old one is detached because others may
  // still hold it.
  document = AdvMessageDocument::build(segments, language(), isLandscape());
  if (presenter) presenter->detachWindow();
  presenter = std::make_shared<AdvMessagePresenter>(this);
}

// ---- document and reveal

void AdvMessageWindow::syncDocument(AdvPlayer* player) {
  // Takes over the player's lines when their number, text, speaker or ruby differs from the stored
  // copy; otherwise it returns without touching the reveal, so it can be called several times a
  // frame.
  if (!player) return;
  const std::vector<AdvMessageSegment>& current = player->getMessageLines();
  bool same = document != nullptr && current.size() == segments.size();
  for (size_t i = 0; same && i < current.size(); ++i) {
    same = current[i].text == segments[i].text && current[i].speaker == segments[i].speaker &&
           current[i].ruby == segments[i].ruby;
  }
  if (same) return;
  // Saved before pageWaited is overwritten below: the snap and the fade depend on whether the page
  // being left was a waited one.
  const bool oldWaited = pageWaited;
  segments = current;
  document = AdvMessageDocument::build(segments, language(), isLandscape());
  if (presenter) {
    // After a waited page, or at a page start, the box jumps to its new height; otherwise it
    // slides there. The pending flags are needed in both cases, as a tween takes no target without
    // one.
    presenter->snap = oldWaited || player->pageStart;
    for (AdvSlideTween& tween : presenter->tweens) {
      tween.retargetPending = true;
      tween.resetPending = true;
    }
    pageWaited = presenter->isWait();
  }
  // Direction 0 and unsettled makes placeText hold back the new text until the old has faded out.
  // While skipping there is no fade, so the text changes at once. The width cache is emptied here
  // too, which keeps it from growing page after page.
  if (oldWaited && !player->isSkipMode() && !player->isReadSkipMode()) {
    fadeDirection = 0;
    settled = false;
    if (widthCache) widthCache->clear();
  }
}

void AdvMessageWindow::advanceReveal(AdvPlayer* player) {
  // Moves the reveal on by the script time since the last call, then holds it at the first
  // key-wait stop it has passed. A second call at the same script time adds no time.
  AdvMessagePresenter* p = presenter.get();
  if (!p || !player || !document) return;
  const float now = AdvMessagePresenter::scriptTime(player);
  const float dt = now - p->lastTime;
  p->lastTime = now;
  const float speed = player->getTextSpeed();
  const bool skipping = player->isSkipping();
  const bool oneBlock = document->blocks.size() == 1;
  // Speed 0 means no letter-by-letter reveal. The whole page is shown, though a key-wait stop
  // still holds it unless the player is skipping. This branch also keeps 1 / speed below from
  // dividing by zero.
  if (speed == 0.0f || skipping) {
    if (!p->atKeyWait_ || skipping) {
      p->revealed = AdvMessagePresenter::kAll;
      player->finishMessage();
    }
  } else if (!oneBlock) {
    // Several speakers at once are shown whole.
    p->revealed = AdvMessagePresenter::kAll;
    player->finishMessage();
  } else if (p->revealed >= 0 && !p->atKeyWait_) {
    // Time left over from the last frame is added. At speed 20 a character costs 0.05 s: with
    // 0.016 s new and 0.04 s carried, the budget of 0.056 s allows floor(1.12) = 1 character and
    // leaves 0.006 s to carry.
    float budget = dt + p->carry;
    const double most = std::floor(double(budget) * double(speed));
    const float perChar = 1.0f / speed;
    const float waitSeconds = player->getWaitUnit();
    int32_t shown = 0;
    int32_t position = 0;
    bool stop = false;
    for (const AdvTextToken& token : document->blocks[0].tokens) {
      if (token.isControl()) continue;
      const int32_t chars = mk::gui::countUtf8Chars(token.text);
      // Tokens revealed in full are passed over by their length; a half-revealed one is entered
      // and its shown characters are skipped one by one.
      if (position + chars <= p->revealed) {
        position += chars;
        continue;
      }
      for (int32_t c = 0; c < chars; ++c, ++position) {
        if (position < p->revealed) continue;
        // The cap comes from the starting budget, so rounding in the repeated subtraction below
        // can't let an extra character through.
        if (double(shown) >= most) {
          stop = true;
          break;
        }
        float cost = perChar;
        // A wait is stored as the number of characters before it, which is the index of the next
        // one, so the pause falls before that character. With a wait unit of 0.5 s and 0.05 s per
        // character, it appears once the saved budget exceeds 0.55 s.
        if (std::find(token.waits.begin(), token.waits.end(), uint32_t(position)) != token.waits.end()) cost += waitSeconds;
        if (!(budget > cost)) {
          stop = true;
          break;
        }
        ++shown;
        budget -= cost;
      }
      if (stop) break;
    }
    p->revealed += shown;
    // An unspent budget is kept whole, which is how a wait longer than a frame gets paid over
    // several frames.
    p->carry = budget;
  }
  // Repeated on later calls for as long as the page stays fully revealed.
  if (p->revealed == AdvMessagePresenter::kAll || p->revealed >= document->totalChars) player->finishMessage();
  if (!skipping && oneBlock && !p->atKeyWait_) {
    for (const auto& [position, command] : document->blocks[0].pageStops) {
      // Reveal may have run past the stop, so it is pulled back: with a stop at 5 and 7 characters
      // revealed it returns to 5 and holds. Recording the stop as taken prevents the same one from
      // catching the reveal again after the reader goes on.
      if ((p->revealed == AdvMessagePresenter::kAll || position < p->revealed) && !p->stopsTaken.count(position)) {
        p->revealed = position;
        p->atKeyWait_ = true;
        p->stopsTaken.insert(position);
        p->setKeyWaitNode(player, position, command);
        break;
      }
    }
  }
}

bool AdvMessageWindow::isPageDone(AdvPlayer* player) {
  // Brings document and reveal up to date first, so that the answer fits the player's lines of
  // this moment.
  syncDocument(player);
  advanceReveal(player);
  if (!presenter || !document) return true;
  if (presenter->revealed == AdvMessagePresenter::kAll) return true;
  // Done refers to key-wait stops, not to the last character. With stops at 5 and 12 the page
  // isn't done below 12, nor while held at 12, but it is once that wait is cleared, even if
  // characters remain. Pages without stops, or with several blocks, are done from the start.
  if (document->blocks.size() != 1 || document->blocks[0].pageStops.empty()) return true;
  const int32_t last = document->blocks[0].pageStops.rbegin()->first;
  if (presenter->revealed < last) return false;
  if (presenter->revealed == last && presenter->isAtKeyWait()) return false;
  return true;
}

void AdvMessageWindow::stepTweens(float seconds) {
  if (!presenter) return;
  for (AdvSlideTween& tween : presenter->tweens) tween.step(seconds);
}

// ---- typesetting

AdvMessageWindow::TypesetResult AdvMessageWindow::typesetRuby(const AdvTextBlock& block, const std::vector<GuiNode*>& lines,
                                                              const std::vector<GuiNode*>& ruby, size_t firstLine,
                                                              size_t firstRuby, int32_t reveal,
                                                              std::vector<std::string>& lineTexts,
                                                              std::vector<std::string>& rubyTexts, float startX,
                                                              float startY, float rightLimit) {
  // Lays out a block with one node per token, not per line of text, starting at the given indexes
  // of the two node lists. Tokens are measured at full length even when partly revealed, so
  // nothing shifts while the letters appear.
  TypesetResult result;
  AdvWidthCache& cache = *widthCache;
  const int64_t started = clock_();
  int32_t changes = 0;
  const bool revealGiven = reveal != AdvMessagePresenter::kAll;

  float x = startX, lineTop = startY, textHeight = 0.0f, rubyHeight = 0.0f;
  // The end of the revealed text, as an x and the height of the lines above it; placeSingle puts
  // the key-wait mark there.
  float revealEndX = startX, aboveReveal = 0.0f;
  size_t line = firstLine, rubyIndex = firstRuby;
  int32_t sofar = 0;
  std::vector<GuiNode*> lineNodes;
  bool onFirstLine = true;
  result.firstLineCentre = startY;

  const auto endLine = [&](bool tokenHidden, bool last) {
    // The tallest reading is known only when the line ends, so the text nodes are moved below it
    // here. With lineTop 0, readings 12 high and text 24 high, the text goes to 12, its centre is
    // 24 and the next line starts at 36.
    for (GuiNode* node : lineNodes) node->setPosition(positionOf(node)[0], lineTop + rubyHeight);
    if (onFirstLine) {
      result.firstLineCentre = lineTop + rubyHeight + textHeight * 0.5f;
      onFirstLine = false;
    }
    // The reveal end moves down a line only if the token that ended this one has begun to show.
    // The closing call at the end of the block leaves it where the text stops.
    if (!last && !tokenHidden) {
      revealEndX = startX;
      aboveReveal += textHeight + rubyHeight;
    }
    lineTop += rubyHeight + textHeight;
    x = startX;
    textHeight = rubyHeight = 0.0f;
    lineNodes.clear();
  };

  for (const AdvTextToken& token : block.tokens) {
    // Stops when either list has run out, even if the next token has no reading, because the code
    // below indexes both.
    if (line >= lines.size() || rubyIndex >= ruby.size()) break;
    if (token.isLineFeed()) {
      endLine(revealGiven && sofar >= reveal, false);
      continue;
    }
    GuiNode* node = lines[line];
    TextNode* text = AdvTextNode::textComponent(node);
    std::string whole, shown;
    bool hidden = true;
    std::array<float, 2> size{};
    // A key-wait token has no text and no width, yet it uses up a line node, which stays hidden.
    if (!token.isKeyWait()) {
      whole = token.text;
      const int32_t chars = mk::gui::countUtf8Chars(whole);
      hidden = revealGiven && sofar >= reveal;
      // With 5 characters revealed, 3 of them in earlier tokens, a token of 4 shows its first 2.
      if (!hidden) shown = revealGiven && reveal - sofar < chars ? mk::gui::utf8Slice(whole, 0, reveal - sofar) : whole;
      sofar += chars;
      size = AdvTextNode::measure(cache, text, whole);
    }
    // Wraps before the token. The test against startX leaves a token wider than the limit alone on
    // its line, instead of ending an empty line first.
    if (x + size[0] > rightLimit && x > startX) endLine(hidden, false);

    if (token.isRuby() && !token.rubyReading.empty()) {
      const float baseWidth = AdvTextNode::measure(cache, text, token.rubyBase)[0];
      const std::string& reading = token.rubyReading;
      TextNode* rubyText = AdvTextNode::textComponent(ruby[rubyIndex]);
      const auto readingSize = AdvTextNode::measure(cache, rubyText, reading);
      // A reading made of dots is emphasis: each dot gets its own ruby node, centred in an equal
      // share of the base. For a base 48 wide and two dots measuring 24 together, the dots go to x
      // + 6 and x + 30.
      if (const int32_t dots = dotCount(reading); dots > 0) {
        for (int32_t j = 0; j < dots && rubyIndex < ruby.size(); ++j, ++rubyIndex) {
          GuiNode* dot = ruby[rubyIndex];
          AdvTextNode::update(dot, rubyTexts[rubyIndex], std::string(kDot), true, block.textColour, false, kLineMaxWidth);
          dot->setPosition(x + float(j) * baseWidth / float(dots) + (baseWidth - readingSize[0]) * 0.5f / float(dots), lineTop);
        }
        rubyHeight = std::max(rubyHeight, readingSize[1]);
      } else {
        std::string chosen = reading;
        auto chosenSize = readingSize;
        if (chosenSize[0] < baseWidth) {
          // Letter-spaced while still narrower than the base; a step that no longer widens it ends too.
          for (int32_t k = 1; k <= kMaxRubySpaces; ++k) {
            const std::string candidate = spaced(reading, k);
            const auto candidateSize = AdvTextNode::measure(cache, rubyText, candidate);
            // Keeps the last spacing that is still narrower than the base. For a base of 60 and a
            // reading of 20 that grows by 12 a step, 56 is kept and 68 rejected.
            if (candidateSize[0] >= baseWidth || candidateSize[0] <= chosenSize[0]) break;
            chosen = candidate;
            chosenSize = candidateSize;
          }
        }
        GuiNode* node2 = ruby[rubyIndex];
        AdvTextNode::update(node2, rubyTexts[rubyIndex], chosen, true, block.textColour, false, kLineMaxWidth);
        // Centres the reading on its base; one wider than the base gets a negative offset and
        // overhangs equally on both sides.
        node2->setPosition(x + (baseWidth - chosenSize[0]) * 0.5f, lineTop);
        ++rubyIndex;
        rubyHeight = std::max(rubyHeight, chosenSize[1]);
      }
    }

    // A line doesn't begin with the full-width space of a longer token, while a token that is just
    // that space is kept. The space was already counted in sofar, so later reveal positions still
    // agree with the document's.
    if (x == startX && whole.size() > kIdeographicSpace.size() &&
        std::string_view(whole).substr(0, kIdeographicSpace.size()) == kIdeographicSpace) {
      whole.erase(0, kIdeographicSpace.size());
      if (std::string_view(shown).substr(0, kIdeographicSpace.size()) == kIdeographicSpace)
        shown.erase(0, kIdeographicSpace.size());
      size = AdvTextNode::measure(cache, text, whole);
    }

    if (hidden) {
      node->hide();
    } else {
      const bool differs = lineTexts[line] != shown;
      // A change put off here leaves the remembered string as it was, so the next call sees the
      // difference again and can write it then.
      const bool mayChange = clock_() - started < kTypesetBudgetNs || changes < kLateChanges;
      if (!differs || mayChange) {
        if (differs) ++changes;
        AdvTextNode::update(node, lineTexts[line], shown, true, block.textColour, false, kLineMaxWidth);
      } else {
        AdvTextNode::setColor(node, block.textColour);
      }
    }
    // The y is provisional: endLine lowers the node once the line's ruby height is settled.
    node->setPosition(x, lineTop);
    lineNodes.push_back(node);
    textHeight = std::max(textHeight, size[1]);
    x += size[0];
    // Adds the token's full width as soon as part of it shows, so the reveal end lies at the end
    // of that token.
    if (!hidden) revealEndX += size[0];
    ++line;
  }

  if (line >= lines.size()) advLog(400, "メッセージ表示領域が不足しています (Single)");
  if (rubyIndex >= ruby.size()) advLog(400, "rubyメッセージ表示領域が不足しています (Single)");
  endLine(false, true);
  // Nodes left over from a longer text are hidden. When several blocks share the lists, the next
  // block's call starts at these indexes and shows again the ones it needs.
  for (size_t i = line; i < lines.size(); ++i) lines[i]->hide();
  for (size_t i = rubyIndex; i < ruby.size(); ++i) ruby[i]->hide();
  result.textBottom = lineTop;
  result.heightAboveReveal = aboveReveal;
  result.revealEndX = revealEndX;
  result.nextLine = line;
  result.nextRuby = rubyIndex;
  return result;
}

void AdvMessageWindow::placeText(AdvPlayer* player) {
  // Both steps run even if nothing is placed below, so the reveal clock goes on during a fade out.
  syncDocument(player);
  advanceReveal(player);
  if (!document) return;
  // While fading out, the nodes keep the old text. When the fade has settled and there is
  // something to show, the fade in begins and the new text is placed in this same call, still at
  // alpha 0. A window hidden by the user has its text placed but stays out.
  if (fadeDirection == 0) {
    if (!settled) return;
    if (segments.empty()) {
      for (AdvMessageLayoutSet& set : layoutSets) {
        if (set.singleRoot) set.singleRoot->hide();
        if (set.multiRoot) set.multiRoot->hide();
      }
      return;
    }
    if (!hiddenByUser) {
      fadeDirection = 1;
      settled = false;
    }
  }
  const int32_t landscape = isLandscape();
  // After a rotation the box belongs elsewhere, so it jumps there instead of sliding from the
  // other orientation's height.
  if (document->orientation != landscape) {
    if (presenter) {
      presenter->snap = true;
      for (AdvSlideTween& tween : presenter->tweens) {
        tween.retargetPending = true;
        tween.resetPending = true;
      }
    }
    document->orientation = landscape;
  }
  for (size_t i = 0; i < std::min<size_t>(2, layoutSets.size()); ++i) {
    // The set index is compared with the orientation flag: set 0 is portrait, set 1 landscape, and
    // the one not in use is left untouched.
    if (int32_t(i) != landscape) continue;
    AdvMessageLayoutSet& set = layoutSets[i];
    if (document->blocks.empty()) {
      if (set.singleRoot) set.singleRoot->hide();
      if (set.multiRoot) set.multiRoot->hide();
    } else if (document->blocks.size() == 1) {
      placeSingle(player, set, i);
    } else {
      placeMulti(set);
    }
  }
}

void AdvMessageWindow::placeSingle(AdvPlayer* player, AdvMessageLayoutSet& set, size_t index) {
  if (!presenter) return;
  const AdvTextBlock& block = document->blocks[0];
  if (set.multiRoot) set.multiRoot->hide();
  if (set.singleRoot) set.singleRoot->show();
  AdvTextNode::update(set.singleSpeaker, set.singleSpeakerText, block.speaker, true, block.nameColour, true,
                      set.singleSpeakerWidth);

  float startX = set.singleLineX;
  float rightLimit = startX + set.singleLineWidth;
  float boxX = set.singleRootPosition[0];
  float boxTop = set.singleRootPosition[1];
  float boxBottom = boxTop;
  const float rubyOffset = set.singleRubyPosition[1];
  // The script's box is given in fractions of the full window. With a window 800 wide, fx 0.25
  // puts the root 200 to the right of the window's x, and fw 0.5 sets the right limit to 400. Line
  // positions are relative to the root, so they start at 0.
  if (player && player->messageBox) {
    const auto& [fx, fy, fw, fh] = *player->messageBox;
    const auto& full = set.fullWindowPosition;
    const auto& fullSize = set.fullWindowSize;
    boxX = full[0] + fullSize[0] * fx;
    startX = 0.0f;
    rightLimit = fullSize[0] * fw;
    boxTop = full[1] + fullSize[1] * fy;
    boxBottom = full[1] + fullSize[1] * (fy + fh) - rubyOffset;
  }
  const TypesetResult r = typesetRuby(block, set.singleLines, set.singleRuby, 0, 0, presenter->revealed, set.singleLineTexts,
                                      set.singleRubyTexts, startX, rubyOffset, rightLimit);
  const int32_t mode = presenter->layoutMode;
  float target = 0.0f;
  if (mode == 785 && isLandscape() == 1) {
    // The text grows upwards from the bottom of the box.
    target = boxBottom - (r.textBottom - rubyOffset);
  } else if (mode == 0 || mode == 785) {
    target = boxTop;
  } else {
    advLog(400, "ERROR:未対応のレイアウト %d", mode);
    return;
  }
  AdvSlideTween& tween = presenter->tweens[std::min<size_t>(index, 1)];
  tween.setTarget(target, presenter->snap);
  // The slide affects y alone; x takes its new value at once.
  if (set.singleRoot) set.singleRoot->setPosition(boxX, tween.value);
  // The key-wait mark follows the end of the revealed text, the next-page mark sits at the right
  // limit below the whole text. Their resting positions serve as offsets, and the tween's current
  // value makes them slide along with the box.
  if (presenter->isAtKeyWait()) {
    if (set.keyWait)
      set.keyWait->setPosition(r.revealEndX + boxX + set.keyWaitPosition[0], tween.value + set.keyWaitPosition[1] + r.heightAboveReveal);
  } else if (set.nextPage) {
    set.nextPage->setPosition(rightLimit + boxX + set.nextPagePosition[0], tween.value + set.nextPagePosition[1] + r.textBottom);
  }
}

void AdvMessageWindow::placeMulti(AdvMessageLayoutSet& set) {
  if (set.singleRoot) set.singleRoot->hide();
  if (set.multiRoot) set.multiRoot->show();
  const size_t blocks = document->blocks.size();
  const size_t speakers = std::min(blocks, set.multiSpeakers.size());
  float widest = 0.0f, height = 0.0f;
  // The names are fitted first and then all widened to the widest, so that the text of every
  // speaker starts in one column.
  for (size_t j = 0; j < speakers; ++j) {
    const AdvTextBlock& block = document->blocks[j];
    AdvTextNode::update(set.multiSpeakers[j], set.multiSpeakerTexts[j], block.speaker, true, block.nameColour, true,
                        set.multiSpeakerWidth);
    const auto size = sizeOf(set.multiSpeakers[j]);
    widest = std::max(widest, size[0]);
    height = size[1];
  }
  for (size_t j = 0; j < speakers; ++j) set.multiSpeakers[j]->setSize(widest, height);

  // Leaves 8 units after the name column: a column at 20 and 100 wide puts the text at 128.
  const float startX = widest + set.multiSpeakerPosition[0] + 8.0f;
  const float rightLimit = set.multiSpeakerPosition[0] + set.multiSpeakerWidth + set.multiLineWidth;
  float y = 0.0f;
  size_t nextLine = 0, nextRuby = 0;
  for (size_t j = 0; j < blocks; ++j) {
    // All blocks draw from the same lists, each starting where the one before stopped. They are
    // typeset whole, since advanceReveal doesn't reveal several speakers letter by letter.
    const TypesetResult r = typesetRuby(document->blocks[j], set.multiLines, set.multiRuby, nextLine, nextRuby,
                                        AdvMessagePresenter::kAll, set.multiLineTexts, set.multiRubyTexts, startX, y,
                                        rightLimit);
    if (j < speakers) set.multiSpeakers[j]->setPosition(set.multiSpeakerPosition[0], r.firstLineCentre - height * 0.5f);
    // Keeps a short text from letting the next name overlap: with a first-line centre of 20, a
    // name 30 high and a text bottom of 40, the next block starts at 50.
    y = std::max(r.firstLineCentre + height, r.textBottom);
    nextLine = r.nextLine;
    nextRuby = r.nextRuby;
  }
  for (size_t j = speakers; j < set.multiSpeakers.size(); ++j) set.multiSpeakers[j]->hide();
  // In landscape the root is raised by the full height, so the blocks grow upwards from its
  // resting position; in portrait they grow down from it.
  const float rootY = set.multiRootPosition[1] - (isLandscape() == 1 ? y : 0.0f);
  if (set.multiRoot) set.multiRoot->setPosition(set.multiRootPosition[0], rootY);
  if (set.nextPage)
    set.nextPage->setPosition(set.multiLineX + set.multiRootPosition[0] + set.multiLineWidth + set.nextPagePosition[0],
                              rootY + set.nextPagePosition[1] + y);
}

}  // namespace brisk::game
