#pragma once

// The message window over its test layout: a GUI manager over files in memory whose font settings
// name IPA Gothic as "Common", the layout's two "root_message" subtrees (line text at 20, ruby at 10),
// and a real adventure player (no engine instance) that supplies the message state.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "game/scene/message/tests/adv_message_test_layout.h"
#include "gui/tests/nmdw_fixture.h"
#include "gui/tests/picture_fixture.h"
#include "game/player/adv_player.h"
#include "game/player/tests/adv_player_test_support.h"
#include "game/scene/message/adv_message_window.h"
#include "game/script/adv_script_engine.h"

namespace brisk::game::testing {

using mk::gui::GuiNode;
using mk::gui::TextNode;
using nutmeg::NmQID;

inline const std::string& ipaGothic() {
  static const std::string bytes = [] {
    std::ifstream in(kIpaGothicPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }();
  return bytes;
}

class MessageWindowFixture : public mk::gui::testing::PictureFixture {
public:
  explicit MessageWindowFixture(int32_t width = 1280, int32_t height = 720) {
    EXPECT_GT(ipaGothic().size(), 1000u) << "fonts-ipafont-gothic is missing";
    access.files["/data/gui/font/ipag.ttf"] = ipaGothic();
    access.files["/data/gui/font/Font.cfg"] = commonFontSettings();
    manager->initialize("/data/gui", width, height);
    lineTemplate = loadText(20);
    rubyTemplate = loadText(10);
    top = MessageLayoutBuilder(layer.get(), lineTemplate.get(), rubyTemplate.get()).build(roots);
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
    node->load(element(commonTextElement(size)));
    return node;
  }

  static AdvMessageSegment segment(const std::string& text, const std::string& speaker = "", bool wait = true,
                                   const std::string& ruby = "") {
    return messageSegment(text, speaker, wait, ruby);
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
