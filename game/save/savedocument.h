#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "game/script/adv_value_store.h"

namespace tinyxml2 {
class XMLDocument;
class XMLElement;
}  // namespace tinyxml2

namespace brisk::game {

// The text form of the script values kept in save data: an XML document whose root "save" holds one
// section. "play_data" carries the play part of a store (its play values as "value" elements, then
// its call arguments as "arg"); "system_data" carries the system part (system values as "value",
// then per script a "read_line" with its "line" numbers ascending and a "read_label" with its
// "label" names). Every entry is a "key" and a "value" attribute.
//
// Reading merges a section into the store it is given (entries already there stay; a key read twice
// ends with its last text) and never clears it: callers hand in a fresh store. An element that lacks
// one of its attributes is skipped; a "line" whose value is not a decimal number reads as 0.

using SaveDocumentWriter = std::function<bool(tinyxml2::XMLDocument& document, tinyxml2::XMLElement& root)>;
using SaveDocumentReader = std::function<bool(const tinyxml2::XMLElement& root)>;

// A document with its declaration and root "save", filled by the writer and printed one element a
// line; the empty text when the writer returns false.
std::string writeSaveDocument(const SaveDocumentWriter& writer);
// False, without calling the reader, when the text does not parse, holds no element or its first
// element is not "save"; otherwise what the reader answers for the root.
bool readSaveDocument(std::string_view text, const SaveDocumentReader& reader);

// Append one section to the root (true).
bool writePlayData(const AdvValueStore& store, tinyxml2::XMLDocument& document, tinyxml2::XMLElement& root);
bool writeSystemData(const AdvValueStore& store, tinyxml2::XMLDocument& document, tinyxml2::XMLElement& root);
// Merge the root's section into the store; false, the store untouched, when the section is missing.
bool readPlayData(AdvValueStore& store, const tinyxml2::XMLElement& root);
bool readSystemData(AdvValueStore& store, const tinyxml2::XMLElement& root);

std::string makePlayDataDocument(const AdvValueStore& store);
std::string makeSystemDataDocument(const AdvValueStore& store);
bool loadPlayDataDocument(AdvValueStore& store, std::string_view text);
bool loadSystemDataDocument(AdvValueStore& store, std::string_view text);

}  // namespace brisk::game
