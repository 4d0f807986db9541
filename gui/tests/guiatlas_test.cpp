/*
 * Checks that growing an atlas's cell array after shrinking it to nothing gives zeroed cells, with
 * none of the values written before.
 */
#include "gui/menu/guiatlas.h"

#include <gtest/gtest.h>

namespace mk::gui {
namespace {

TEST(GuiAtlasInfo, ResizeEntriesMakesFreshCells) {
  GuiAtlasInfo atlas;
  atlas.resizeEntries(2);
  atlas.cells()[1] = {1, 2, 3, 4, 0xABCD};
  atlas.resizeEntries(0);
  EXPECT_EQ(atlas.cellCount(), 0);
  atlas.resizeEntries(5);
  ASSERT_EQ(atlas.cellCount(), 5);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(atlas.cells()[i].key, 0u);
    EXPECT_EQ(atlas.cells()[i].width, 0);
  }
}

}  // namespace
}  // namespace mk::gui
