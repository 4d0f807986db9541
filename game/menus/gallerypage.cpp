#include "menus/gallerypage.h"

namespace brisk::game {

void GalleryPage::update(PageContext& context, float) {
  if (context.inFront && !isClosed()) requestClose();
}

}  // namespace brisk::game
