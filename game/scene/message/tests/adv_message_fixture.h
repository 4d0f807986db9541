#pragma once

// The message window's test layout, written by code: a GUI manager over files in memory whose font
// settings name IPA Gothic as "Common", and two "root_message" subtrees (portrait first, landscape
// second) with the nodes the window binds: the two box placements, the single and multi roots with
// 128 line and ruby text nodes each (line text at 20, ruby at 10), speakers with a frame, the marks
// and the branch buttons. A real adventure player (no engine instance) supplies the message state.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "nmdw_fixture.h"
#include "nodes/imagenode.h"
#include "nodes/textnode.h"
#include "picture_fixture.h"
#include "player/adv_player.h"
#include "player/tests/adv_player_test_support.h"
#include "scene/message/adv_message_window.h"
#include "script/adv_script_engine.h"

namespace brisk::game::testing {

using mk::gui::GuiNode;
using mk::gui::TextNode;
using nutmeg::NmQID;

inline const std::string& ipaGothic() {
  static const std::string bytes = [] {
    std::ifstream in("/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }();
  return bytes;
}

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

class MessageWindowFixture : public mk::gui::testing::PictureFixture {
public:
  explicit MessageWindowFixture(int32_t width = 1280, int32_t height = 720) {
    EXPECT_GT(ipaGothic().size(), 1000u) << "fonts-ipafont-gothic is missing";
    access.files["/data/gui/font/ipag.ttf"] = ipaGothic();
    access.files["/data/gui/font/Font.cfg"] =
        "<FontSetting><FontParamList><FontParam><Label>Common</Label><File>ipag.ttf</File></FontParam>"
        "</FontParamList></FontSetting>";
    manager->initialize("/data/gui", width, height);
    lineTemplate = loadText(20);
    rubyTemplate = loadText(10);
    top = std::make_unique<GuiNode>(layer.get(), nullptr);
    for (int i = 0; i < 2; ++i) roots.push_back(buildRoot(top.get()));
    window = std::make_unique<AdvMessageWindow>(manager);
    // The typesetting budget's clock stands still: what a call places does not depend on the machine.
    window->setClock([] { return int64_t(0); });
    player = std::make_unique<AdvPlayer>();
    player->scriptEngine = std::make_unique<AdvScriptEngine>();
  }
  ~MessageWindowFixture() {
    window.reset();
    player.reset();
    top.reset();
    lineTemplate.reset();
    rubyTemplate.reset();
  }

  // A text node of the "Common" face at the size, kept as a template.
  std::unique_ptr<TextNode> loadText(int32_t size) {
    auto node = std::make_unique<TextNode>(layer.get(), nullptr);
    node->load(element("<TextNode><Name>t</Name><Children/><FontName>Common</FontName><FontSize>" +
                       std::to_string(size) + "</FontSize></TextNode>"));
    return node;
  }
  GuiNode* add(GuiNode* parent, GuiNode* node, const std::string& name, float x, float y, float w, float h) {
    parent->addChild(node);
    node->setName(NmQID(name.c_str()));
    node->setPosition(x, y);
    node->setSize(w, h);
    return node;
  }
  GuiNode* group(GuiNode* parent, const std::string& name, float x = 0, float y = 0, float w = 0, float h = 0) {
    return add(parent, new GuiNode(layer.get(), parent), name, x, y, w, h);
  }
  GuiNode* text(GuiNode* parent, const std::string& name, bool ruby, float x, float y, float w, float h) {
    return add(parent, (ruby ? rubyTemplate : lineTemplate)->clone(parent), name, x, y, w, h);
  }
  // A name tag: a frame picture and a text.
  GuiNode* speaker(GuiNode* parent, const std::string& name, float x, float y, float w, float h) {
    GuiNode* node = group(parent, name, x, y, w, h);
    add(node, new mk::gui::ImageNode(layer.get(), node), "frame", 0, 0, w, h);
    text(node, "name", false, 0, 0, w, h);
    return node;
  }
  GuiNode* buildRoot(GuiNode* parent) {
    using L = MessageLayout;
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
    for (int i = 0; i < 128; ++i) text(multi, "multi_msg" + std::to_string(i), false, L::kMultiLineX, 0, L::kMultiLineWidth, 30);
    for (int i = 0; i < 128; ++i) text(multi, "multi_ruby" + std::to_string(i), true, 0, L::kRubyY, 200, 12);
    group(root, "nextpage", L::kNextPageX, L::kNextPageY, 16, 16);
    group(root, "keywait", L::kKeyWaitX, L::kKeyWaitY, 16, 16);
    GuiNode* branches = group(root, "branch_root", 640, 360);
    for (int i = 0; i < 6; ++i) group(branches, "branch" + std::to_string(i), 0, 0, 400, 60);
    group(root, "msgprog", 0, 0, 1280, 720);
    return root;
  }

  // A segment as the player builds it.
  static AdvMessageSegment segment(const std::string& text, const std::string& speaker = "", bool wait = true,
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
  // Width and height of a string in the face at the size, measured apart from the window's nodes.
  std::array<float, 2> measure(const std::string& string, bool ruby = false) {
    std::array<float, 2> size{};
    (ruby ? rubyTemplate : lineTemplate)->measureText(string.c_str(), size[0], size[1]);
    return size;
  }
  static std::array<float, 2> position(GuiNode* node) {
    std::array<float, 2> p{};
    node->getPosition(p[0], p[1]);
    return p;
  }
  static std::string textOf(GuiNode* node) {
    TextNode* t = AdvTextNode::textComponent(node);
    return t ? t->getText() : "";
  }

  nutmeg::testing::RealDrawLayer drawing;
  std::unique_ptr<TextNode> lineTemplate, rubyTemplate;
  std::unique_ptr<GuiNode> top;
  std::vector<GuiNode*> roots;
  std::unique_ptr<AdvMessageWindow> window;
  std::unique_ptr<AdvPlayer> player;
  AdvLogCapture log;
};

}  // namespace brisk::game::testing
