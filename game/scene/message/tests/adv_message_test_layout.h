#pragma once

// The message window's layout for tests and benchmarks, written by code, and the segments they show: two "root_message" subtrees
// (portrait first, landscape second) with the nodes the window binds: the two box placements, the
// single and multi roots with 128 line and ruby text nodes each (cloned from a line and a ruby text
// node of the caller's face and sizes), speakers with a frame, the marks and the branch buttons (a label text each).

#include <memory>
#include <string>
#include <vector>

#include "gui/nodes/guinode.h"
#include "game/scene/message/adv_message_document.h"
#include "gui/nodes/imagenode.h"
#include "gui/nodes/textnode.h"
#include "gui/nutmeg/nmqid.h"

namespace brisk::game::testing {

// Design geometry of the layout (both sets alike).
struct MessageLayout {
  static constexpr float kSingleRootX = 100.0f, kSingleRootY = 560.0f;
  static constexpr float kLineX = 40.0f, kLineWidth = 480.0f;
  static constexpr float kRubyY = 12.0f;
  static constexpr float kFullTopY = 0.0f, kFullY = 520.0f, kFullWidth = 1280.0f, kFullHeight = 200.0f;
  static constexpr float kSpeakerWidth = 200.0f, kSpeakerHeight = 36.0f;
  static constexpr float kMultiRootX = 100.0f, kMultiRootY = 600.0f;
  static constexpr float kMultiSpeakerX = 10.0f, kMultiSpeakerWidth = 160.0f, kMultiSpeakerHeight = 30.0f;
  static constexpr float kMultiLineX = 200.0f, kMultiLineWidth = 400.0f;
  static constexpr float kNextPageX = 8.0f, kNextPageY = -20.0f;
  static constexpr float kKeyWaitX = 4.0f, kKeyWaitY = -24.0f;
};

class MessageLayoutBuilder {
public:
  using GuiNode = mk::gui::GuiNode;
  using L = MessageLayout;

  // The templates stay the caller's.
  MessageLayoutBuilder(mk::gui::GuiLayer* layer, mk::gui::TextNode* line, mk::gui::TextNode* ruby)
      : layer_(layer), line_(line), ruby_(ruby) {}

  // The two subtrees under a new top node (owned by the caller), portrait first.
  std::unique_ptr<GuiNode> build(std::vector<GuiNode*>& roots) {
    auto top = std::make_unique<GuiNode>(layer_, nullptr);
    for (int i = 0; i < 2; ++i) roots.push_back(root(top.get()));
    return top;
  }

private:
  GuiNode* add(GuiNode* parent, GuiNode* node, const std::string& name, float x, float y, float w, float h) {
    parent->addChild(node);
    node->setName(nutmeg::NmQID(name.c_str()));
    node->setPosition(x, y);
    node->setSize(w, h);
    return node;
  }
  GuiNode* group(GuiNode* parent, const std::string& name, float x = 0, float y = 0, float w = 0, float h = 0) {
    return add(parent, new GuiNode(layer_, parent), name, x, y, w, h);
  }
  GuiNode* text(GuiNode* parent, const std::string& name, bool ruby, float x, float y, float w, float h) {
    return add(parent, (ruby ? ruby_ : line_)->clone(parent), name, x, y, w, h);
  }
  // A name tag: a frame picture and a text.
  GuiNode* speaker(GuiNode* parent, const std::string& name, float x, float y, float w, float h) {
    GuiNode* node = group(parent, name, x, y, w, h);
    add(node, new mk::gui::ImageNode(layer_, node), "frame", 0, 0, w, h);
    text(node, "name", false, 0, 0, w, h);
    return node;
  }
  GuiNode* root(GuiNode* parent) {
    GuiNode* root = group(parent, "root_message");
    group(root, "full_window_top", 0, L::kFullTopY, L::kFullWidth, L::kFullHeight);
    group(root, "full_window", 0, L::kFullY, L::kFullWidth, L::kFullHeight);
    GuiNode* single = group(root, "single_root", L::kSingleRootX, L::kSingleRootY, 1080, 160);
    for (int i = 0; i < 128; ++i) text(single, "single_msg" + std::to_string(i), false, L::kLineX, 0, L::kLineWidth, 30);
    for (int i = 0; i < 128; ++i) text(single, "single_ruby" + std::to_string(i), true, 0, L::kRubyY, 200, 12);
    speaker(root, "single_sp0", 100, 520, L::kSpeakerWidth, L::kSpeakerHeight);
    GuiNode* multi = group(root, "multi_root", L::kMultiRootX, L::kMultiRootY, 1080, 100);
    for (int i = 0; i < 6; ++i)
      speaker(multi, "multi_sp" + std::to_string(i), L::kMultiSpeakerX, 0, L::kMultiSpeakerWidth, L::kMultiSpeakerHeight);
    for (int i = 0; i < 128; ++i)
      text(multi, "multi_msg" + std::to_string(i), false, L::kMultiLineX, 0, L::kMultiLineWidth, 30);
    for (int i = 0; i < 128; ++i) text(multi, "multi_ruby" + std::to_string(i), true, 0, L::kRubyY, 200, 12);
    group(root, "nextpage", L::kNextPageX, L::kNextPageY, 16, 16);
    group(root, "keywait", L::kKeyWaitX, L::kKeyWaitY, 16, 16);
    GuiNode* branches = group(root, "branch_root", 640, 360);
    for (int i = 0; i < 6; ++i) text(group(branches, "branch" + std::to_string(i), 0, 0, 400, 60), "label", false, 0, 0, 400, 60);
    group(root, "msgprog", 0, 0, 1280, 720);
    return root;
  }

  mk::gui::GuiLayer* layer_;
  mk::gui::TextNode* line_;
  mk::gui::TextNode* ruby_;
};

// A segment as the player builds it: white text, grey name.
inline AdvMessageSegment messageSegment(const std::string& text, const std::string& speaker = "", bool wait = true,
                                        const std::string& ruby = "") {
  AdvMessageSegment s;
  s.colour = {255, 255, 255, 255};
  s.colour2 = {127, 127, 127, 255};
  s.speaker = speaker;
  s.text = text;
  s.source = text;
  s.ruby = ruby;
  s.wait = wait;
  return s;
}

// The font settings file naming IPA Gothic (file "ipag.ttf") as the "Common" face.
inline const char* commonFontSettings() {
  return "<FontSetting><FontParamList><FontParam><Label>Common</Label><File>ipag.ttf</File></FontParam>"
         "</FontParamList></FontSetting>";
}
inline const char* kIpaGothicPath = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
// A text node element of the "Common" face at the size.
inline std::string commonTextElement(int size) {
  return "<TextNode><Name>t</Name><Children/><FontName>Common</FontName><FontSize>" + std::to_string(size) +
         "</FontSize></TextNode>";
}

}  // namespace brisk::game::testing
