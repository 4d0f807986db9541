// A log drawn for real through the drawing layer into the 256 x 144 target on the software GPU and
// compared with its reference picture in tests/data/frames (each channel within 8, at most 0.5 % of
// the pixels off; QEL_UPDATE_GOLDEN=1 writes it and fails): three lines added at once, half a second
// apart, drawn when two of them have appeared, each a bar with its text in IPA P Gothic.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "gui/tests/nmdw_fixture.h"
#include "gui/nutmeg/nmdwapi.h"
#include "qel_build_paths.h"
#include "gui/tests/text_node_fixture.h"
#include "gui/widgets/logcomponentnode.h"

namespace mk::gui {
namespace {

using nutmeg::NmDwApi;

std::string logRenderPlace(int x, int y, int w, int h) {
  return "<Position><X>" + std::to_string(x) + "</X><Y>" + std::to_string(y) + "</Y></Position><Size><X>" +
         std::to_string(w) + "</X><Y>" + std::to_string(h) + "</Y></Size>";
}
std::string plain(const char* name, int x, int y, int w, int h, float r, float g, float b) {
  return std::string("<ImageNode><Name>") + name + "</Name>" + logRenderPlace(x, y, w, h) + "<MulColor><R>" +
         std::to_string(r) + "</R><G>" + std::to_string(g) + "</G><B>" + std::to_string(b) +
         "</B></MulColor><Children/><ImageAssetLabel/><NoTexture>true</NoTexture></ImageNode>";
}

// A log 240 x 128 at (8, 8) on a dark panel; each line a bar 240 x 28 with white text of size 16.
std::string logXml() {
  const std::string line = "<ListItemComponentNode><Name>line</Name>" + logRenderPlace(0, 0, 240, 28) + "<Children>" +
                           plain("bar", 2, 2, 236, 24, 0.25f, 0.35f, 0.6f) +
                           "<TextNode><Name>text</Name><Tag>logtext</Tag>" + logRenderPlace(8, 4, 224, 20) +
                           "<Children/><FontName>PGothic</FontName><FontSize>16</FontSize>"
                           "<TextColorValue>FFFFFF</TextColorValue></TextNode></Children></ListItemComponentNode>";
  const std::string view = "<ScrollviewComponentNode><Name>view</Name>" + logRenderPlace(0, 0, 240, 128) +
                           "<Children><ComponentNode><Name>content</Name>" + logRenderPlace(0, 0, 240, 128) +
                           "<Children/></ComponentNode></Children><ViewName>content</ViewName>"
                           "</ScrollviewComponentNode>";
  return "<LogComponentNode><Name>log</Name>" + logRenderPlace(8, 8, 240, 128) + "<Children>" +
         plain("panel", 0, 0, 240, 128, 0.1f, 0.1f, 0.15f) + line + view +
         "</Children><ItemName>line</ItemName><ViewName>view</ViewName><AddInterval>0.5</AddInterval>"
         "<AddAnim>false</AddAnim></LogComponentNode>";
}

class LogFramesTest : public ::testing::Test, public testing::TextNodeFixture {};

TEST_F(LogFramesTest, TwoOfThreeLinesShown) {
  auto log = std::make_unique<LogComponentNode>(layer.get(), nullptr);
  log->load(element(logXml()));
  log->setup();
  for (const char* text : {"ゲームを開始しました", "Saved to slot 2", "三行目はまだです"}) log->addLine(text, false);
  for (int i = 0; i < 3; ++i) log->refresh(0.25f, false);  // at 0.25 s the first line, at 0.75 s the second

  const float w = float(nutmeg::testing::kTargetWidth), h = float(nutmeg::testing::kTargetHeight);
  const float projection[16] = {2.0f / w, 0, 0, 0, 0, -2.0f / h, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1};
  NmDwApi::clear(0xFF403020u);
  NmDwApi::setViewport(0, 0, int32_t(w), int32_t(h));
  NmDwApi::setViewProjection(projection);
  NmDwApi::setBlendFunc(zvk::DrawQueue::BLEND_ALPHA);
  NmDwApi::setDepthState(false, false);
  NmDwApi::setCullMode(0);
  log->refresh(0.0f, true);
  log->drawTree();
  nutmeg::testing::expectMatchesReference(drawing.frame(), nutmeg::testing::kTargetWidth,
                                          nutmeg::testing::kTargetHeight,
                                          std::string(QEL_SOURCE_ROOT + "/gui/tests/data/frames/log_two_lines.png"));
  log.reset();
}

}  // namespace
}  // namespace mk::gui
