#pragma once

// A GUI manager over files in memory with IPA P Gothic registered as "PGothic", and a layer, for the
// text node tests.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "gui/core/guifontholder.h"
#include "gui/tests/nmdw_fixture.h"
#include "gui/nodes/textnode.h"
#include "gui/tests/picture_fixture.h"

namespace mk::gui::testing {

class TextNodeFixture : public PictureFixture {
public:
  TextNodeFixture() {
    std::ifstream in("/usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf", std::ios::binary);
    face.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    EXPECT_GT(face.size(), 1000u) << "fonts-ipafont-gothic is missing";
    manager->initialize("/data/gui", 1280, 720);
    fonts()->addFontFromMemory(nutmeg::NmQID("PGothic"), reinterpret_cast<const uint8_t*>(face.data()),
                               int32_t(face.size()));
  }
  // The faces read from `face` go before it does.
  ~TextNodeFixture() { fonts()->clearFonts(); }
  GuiFontManager* fonts() const { return manager->getFontHolder()->fontManager; }

  // A text node of the layer in PGothic of the size, w x h design units at (x, y).
  std::unique_ptr<TextNode> makeNode(float w, float h, uint8_t fontSize = 20, float x = 0.0f, float y = 0.0f) {
    auto node = std::make_unique<TextNode>(layer.get(), nullptr);
    node->load(element("<TextNode><Name>text</Name><Children/><FontName>PGothic</FontName><FontSize>" +
                       std::to_string(fontSize) + "</FontSize></TextNode>"));
    node->setPosition(x, y);
    node->setSize(w, h);
    return node;
  }
  // A node read from the text keys (after "Children").
  std::unique_ptr<TextNode> readNode(const std::string& keys) {
    auto node = std::make_unique<TextNode>(layer.get(), nullptr);
    node->load(element("<TextNode><Name>text</Name><Size><W>200</W><H>40</H></Size><Children/>"
                       "<FontName>PGothic</FontName>" + keys + "</TextNode>"));
    return node;
  }

  std::string face;
  // Text images make their textures through a real drawing layer.
  nutmeg::testing::RealDrawLayer drawing;
};

}  // namespace mk::gui::testing
