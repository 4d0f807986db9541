#pragma once

#include <string>
#include <vector>

#include "gui/nutmeg/nmqid.h"

// The game's own description files that start-up reads: the game configuration and the gallery
// entries. A file that is missing or is not valid JSON reads as the empty record or list (the caller
// logs the file's name).
namespace brisk::game {

// "ws://data_spec/config.json": texts of its top-level object (numbers and booleans as their text; a
// missing key, null, an object or an array gives "").
struct GameConfig {
  std::string start;           // the scenario a new game starts with
  std::string gallery;
  nutmeg::NmQID lastChapterId;  // made from the text of "last_chapter_id"
};

// One element of the array "cg" of "ws://data_spec/gallery/gallery.json".
struct GalleryEntry {
  std::string label;
  std::string flag;  // the name under which the entry is unlocked; the label when missing or null
  std::string asset;
  int x = 0, y = 0, w = 0, h = 0;

  // From a JSON object's text (any other value gives an entry of defaults); false when the text is
  // not valid JSON.
  static bool fromJson(const std::string& text, GalleryEntry& entry);
};

// The configuration of a file's text: false (and the empty record) when it is not valid JSON.
bool readGameConfig(const std::string& text, GameConfig& config);
// Appends an entry for each element of "cg", in file order: false (nothing appended) when the text is
// not valid JSON. A file without a "cg" array has no entries.
bool readGalleryEntries(const std::string& text, std::vector<GalleryEntry>& entries);
// The same, the flag of each entry.
bool readGalleryFlags(const std::string& text, std::vector<std::string>& flags);

}  // namespace brisk::game
