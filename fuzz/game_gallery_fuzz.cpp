// The gallery list ("gallery.json") and one gallery entry read from any bytes: a text that is not
// valid JSON must give no entries, no flags and an entry of defaults. The entries read make the
// gallery's list model and the gallery panel's rows (without a screen or an engine): every row has
// its model item, none past them, and a row's thumbnail load ends without a picture.
#include <cstdint>
#include <string>
#include <vector>

#include "game/app/gamedata.h"
#include "game/menus/gallerylist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace brisk::game;
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> flags;
  const bool valid = readGalleryFlags(text, flags);
  if (!valid && !flags.empty()) __builtin_trap();
  std::vector<GalleryEntry> entries;
  if (readGalleryEntries(text, entries) != valid || entries.size() != flags.size()) __builtin_trap();
  GalleryEntry entry;
  if (!GalleryEntry::fromJson(text, entry) && (!entry.label.empty() || !entry.flag.empty() || entry.x != 0))
    __builtin_trap();

  GalleryListModel model(entries);
  if (model.size() != int32_t(entries.size()) || model.item(-1) != nullptr || model.item(model.size()) != nullptr)
    __builtin_trap();
  UiGalleryPanel panel;
  panel.setModel(&model);
  panel.setItemCount(model.size());
  panel.reload();
  if (panel.list()->itemCount() != model.size()) __builtin_trap();
  for (int32_t i = 0; i < model.size(); ++i) {
    GalleryListItem* item = model.item(i);
    if (item->entry() != &entries[size_t(i)] || item->entry()->flag != flags[size_t(i)]) __builtin_trap();
    item->setUnlocked((i & 1) == 0);
    auto* row = static_cast<GalleryThumbItem*>(panel.list()->itemAt(i));
    if (row == nullptr || row->item() != item || !row->loadStep(0.1) || item->texture() != nullptr) __builtin_trap();
  }
  int32_t chosen = 0;
  if (panel.takeChosen(chosen)) __builtin_trap();
  return 0;
}
