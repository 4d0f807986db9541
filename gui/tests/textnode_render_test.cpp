// Text nodes drawn for real through the drawing layer into the 256 x 144 target on the software GPU
// and compared with reference pictures in tests/data/text (each channel within 8, at most 0.5 % of the
// pixels off); QEL_UPDATE_GOLDEN=1 writes the references instead and fails.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gui/tests/nmdw_fixture.h"
#include "gui/nodes/textnode.h"
#include "gui/nutmeg/nmdwapi.h"
#include "qel_build_paths.h"
#include "gui/tests/text_node_fixture.h"

namespace mk::gui {
namespace {

using nutmeg::NmDwApi;

class TextNodeFramesTest : public ::testing::Test, public testing::TextNodeFixture {
protected:
  void SetUp() override {
    const float w = float(nutmeg::testing::kTargetWidth), h = float(nutmeg::testing::kTargetHeight);
    const float projection[16] = {2.0f / w, 0, 0, 0, 0, -2.0f / h, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1};
    NmDwApi::clear(0xFF403020u);
    NmDwApi::setViewport(0, 0, int32_t(w), int32_t(h));
    NmDwApi::setViewProjection(projection);
    NmDwApi::setBlendFunc(zvk::DrawQueue::BLEND_ALPHA);
    NmDwApi::setDepthState(false, false);
    NmDwApi::setCullMode(0);
  }
  TextNode& add(const std::string& keys, float x, float y, float w, float h, const char* text) {
    auto node = readNode(keys);
    node->setPosition(x, y);
    node->setSize(w, h);
    node->setText(text);
    nodes.push_back(std::move(node));
    return *nodes.back();
  }
  void drawAll() {
    for (const auto& node : nodes) {
      node->refresh(0.0f, true);
      node->draw();
    }
  }

  std::vector<std::unique_ptr<TextNode>> nodes;
};

// Wrapped Japanese text with an outline; a line whose "。" hangs past the node's edge instead of
// starting the next line; a Latin line cut with an ellipsis, centred; text wrapped by its phrases
// under a shadow; and a line with a coloured span.
TEST_F(TextNodeFramesTest, WrappedHangingAndEllipsisedText) {
  // The line-break rules of the data's "prohibited.xml": no "。、」』）" at a line's start, no "「『（" at
  // its end.
  fonts()->lineHeadChars = {0x3002, 0x3001, 0x300D, 0x300F, 0xFF09};
  fonts()->lineEndChars = {0x300C, 0x300E, 0xFF08};
  add("<FontSize>14</FontSize><Wapping>true</Wapping><MultiLine>true</MultiLine><OutlineSize>1</OutlineSize>"
      "<OutlineColorValue>402000</OutlineColorValue>",
      8, 6, 112, 44, "吾輩は猫である。名前はまだ無い。");
  add("<FontSize>14</FontSize><Wapping>true</Wapping><MultiLine>true</MultiLine><TextColorValue>80FFFF</TextColorValue>",
      136, 6, 90, 40, "あいうえおかき。くけこ");
  add("<FontSize>16</FontSize><IsEllipsis>true</IsEllipsis><Alignment>CenterMiddle</Alignment>"
      "<TextColorValue>60D0FF</TextColorValue>",
      8, 54, 240, 20, "とても長い一行の文章はここで切られて省略されます");
  TextNode& phrases = add("<FontSize>12</FontSize><Wapping>true</Wapping><ShadowAlpha>0.8</ShadowAlpha>"
                          "<ShadowDistance>2</ShadowDistance><ShadowAngle>45</ShadowAngle><ShadowColorValue>0</ShadowColorValue>",
                          8, 86, 120, 50, "");
  phrases.setSegmentWrap(true);
  phrases.setText("今日は良い天気ですね。明日は雨。");
  add("<FontSize>14</FontSize><Alignment>RightBottom</Alignment><TextColorValue>FFFFFF</TextColorValue>", 136, 88, 112,
      48, "<font color=\"#FF6060\">赤い</font>文字と<font color=\"#60FF60\">緑</font>");
  drawAll();
  nutmeg::testing::expectMatchesReference(drawing.frame(), nutmeg::testing::kTargetWidth,
                                          nutmeg::testing::kTargetHeight,
                                          std::string(QEL_SOURCE_ROOT + "/gui/tests/data/text/textnodes.png"));
}

}  // namespace
}  // namespace mk::gui
