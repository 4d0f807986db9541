// The shipped "dialog" menu as a confirm dialog shows it, drawn for real on the software GPU at
// 640 x 360 and compared with its reference (each channel within 8, at most 0.5 % of the pixels off;
// QEL_UPDATE_GOLDEN=1 writes it and fails).
#include <gtest/gtest.h>

#include "menuapi_fixture.h"
#include "nmdw_fixture.h"
#include "nutmeg/nmdwapi.h"

namespace brisk::fw {
namespace {

using menu::MenuApi;

constexpr uint16_t kShotWidth = 640, kShotHeight = 360;

class DialogPictureTest : public testing::MenuApiFixture {
protected:
  DialogPictureTest() : MenuApiFixture(true) {}
};

TEST_F(DialogPictureTest, AConfirmDialog) {
  nutmeg::testing::RealDrawLayer target(kShotWidth, kShotHeight);
  gui->setScreenRect(kShotWidth, kShotHeight, 0, 0);
  ASSERT_NE(load("dialog"), nullptr);
  const int handle = MenuApi::openConfirmDialogText("データを保存しますか？\tSave the data?");
  for (int i = 0; i < 20; ++i) step();
  ASSERT_NE(MenuApi::find(handle), nullptr);
  ASSERT_EQ(MenuApi::find(handle)->state, 4);
  nutmeg::NmDwApi::setAttachment(nullptr);
  nutmeg::NmDwApi::clear(0xFF403020u);
  gui->draw(4, nullptr);  // the system dialogs' pass
  gui->present(1, 0, 0, 0, 255);
  const std::vector<uint8_t> frame = target.frame();
  nutmeg::testing::expectMatchesReference(frame, kShotWidth, kShotHeight,
                                          QEL_SOURCE_ROOT "/brisk/tests/data/screen/dialog.png");
}

}  // namespace
}  // namespace brisk::fw
