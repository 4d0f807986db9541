/*
 * Turns the text of the description files into records. Parsing runs with exceptions off, so bad
 * syntax comes back as a discarded document and is reported as false, while absent keys just leave
 * defaults. The flag reader is built on the entry reader, so both accept the same files.
 */
#include "game/app/gamedata.h"

#include "game/app/jsonvalues.h"

namespace brisk::game {
namespace {

using json::Json;
using json::intOf;
using json::member;
using json::textOf;

GalleryEntry entryOf(const Json& object) {
  GalleryEntry entry;
  entry.label = textOf(member(object, "label"));
  entry.x = intOf(member(object, "x"), 0);
  entry.y = intOf(member(object, "y"), 0);
  entry.w = intOf(member(object, "w"), 0);
  entry.h = intOf(member(object, "h"), 0);
  entry.asset = textOf(member(object, "asset"));
  // The label has to be read before this, as it is the fallback: an element with label "a1" and no
  // flag gets the flag "a1".
  entry.flag = textOf(member(object, "flag"), entry.label);
  return entry;
}

}  // namespace

bool GalleryEntry::fromJson(const std::string& text, GalleryEntry& entry) {
  const Json document = Json::parse(text, nullptr, false);
  // Reset before the check, so that a failed parse leaves no old values in the caller's entry.
  entry = GalleryEntry{};
  if (document.is_discarded()) return false;
  entry = entryOf(document);
  return true;
}

bool readGameConfig(const std::string& text, GameConfig& config) {
  config = GameConfig{};
  const Json document = Json::parse(text, nullptr, false);
  if (document.is_discarded()) return false;
  config.start = textOf(member(document, "start"));
  config.gallery = textOf(member(document, "gallery"));
  config.lastChapterId = nutmeg::NmQID(textOf(member(document, "last_chapter_id")).c_str());
  return true;
}

bool readGalleryEntries(const std::string& text, std::vector<GalleryEntry>& entries) {
  const Json document = Json::parse(text, nullptr, false);
  if (document.is_discarded()) return false;
  const Json* list = member(document, "cg");
  // Valid JSON without the array counts as success, which keeps an empty gallery apart from a
  // broken file.
  if (!list || !list->is_array()) return true;
  for (const Json& element : *list) entries.push_back(entryOf(element));
  return true;
}

bool readGalleryFlags(const std::string& text, std::vector<std::string>& flags) {
  std::vector<GalleryEntry> entries;
  if (!readGalleryEntries(text, entries)) return false;
  // The entries are local and end here, so their texts can be moved out. Flags already in the
  // caller's list stay in front.
  for (GalleryEntry& entry : entries) flags.push_back(std::move(entry.flag));
  return true;
}

}  // namespace brisk::game
