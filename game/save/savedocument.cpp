/*
 * Turns the script values of a store into XML text and back with tinyxml2. On the way out
 * writeSaveDocument builds the root and has a section writer fill it; on the way in
 * readSaveDocument parses, checks the root's name and passes the root to a section reader. The
 * make and load functions at the end join these halves for the play part or the system part. Both
 * directions rely on the same element and attribute names, so a name has to change on both sides
 * together.
 */
#include "game/save/savedocument.h"

#include <charconv>
#include <cstring>

#include <tinyxml2.h>

#include "game/dataspec/adv_data_document.h"

namespace brisk::game {
namespace {

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;
using TextMap = std::map<std::string, std::string>;

constexpr const char* kRoot = "save";
constexpr const char* kPlaySection = "play_data";
constexpr const char* kSystemSection = "system_data";

// The document allocates and owns each element, so nothing is freed here; an element just has to
// be linked into the section to be printed.
void writeEntries(const TextMap& entries, const char* name, XMLDocument& document, XMLElement& section) {
  for (const auto& [key, value] : entries) {
    XMLElement* element = document.NewElement(name);
    element->SetAttribute("key", key.c_str());
    element->SetAttribute("value", value.c_str());
    section.InsertEndChild(element);
  }
}

// Each child element of that name in order, whatever lies between them.
template <typename Visit>
void forEachChild(const XMLElement& parent, const char* name, Visit visit) {
  for (const XMLElement* child = parent.FirstChildElement(name); child; child = child->NextSiblingElement(name))
    visit(*child);
}

void readEntries(const XMLElement& section, const char* name, TextMap& entries) {
  forEachChild(section, name, [&](const XMLElement& element) {
    const char* key = element.Attribute("key");
    const char* value = element.Attribute("value");
    // Attribute answers null for an absent name, and a std::string must not be made from null.
    if (!key || !value) return;
    entries.insert_or_assign(key, value);
  });
}

// A line number as written ("%d"); anything else reads as 0.
int lineNumber(const char* text) {
  int number = 0;
  const char* end = text + std::strlen(text);
  const auto [last, error] = std::from_chars(text, end, number);
  // The whole text has to be the number: "12" gives 12 and "-3" gives -3, but "12a" stops before
  // the "a" and gives 0, as do an empty text, a leading "+" or space, and a number too large for
  // an int.
  return error == std::errc() && last == end ? number : 0;
}

}  // namespace

std::string writeSaveDocument(const SaveDocumentWriter& writer) {
  XMLDocument document;
  document.InsertEndChild(document.NewDeclaration());
  XMLElement* root = document.NewElement(kRoot);
  document.InsertEndChild(root);
  if (!writer(document, *root)) return {};
  tinyxml2::XMLPrinter printer;
  document.Print(&printer);
  // The printer's size counts its terminating zero.
  return std::string(printer.CStr(), size_t(printer.CStrSize() > 0 ? printer.CStrSize() - 1 : 0));
}

bool readSaveDocument(std::string_view text, const SaveDocumentReader& reader) {
  AdvSpecDocument document;
  // A string_view need not end in a zero, so the length is passed along with the pointer.
  if (text.empty() || document.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS) return false;
  const XMLElement* root = document.RootElement();
  if (!root || std::strcmp(root->Name(), kRoot) != 0) return false;
  // The root lives in the local document and is gone on return, so a reader has to copy what it
  // keeps.
  return reader(*root);
}

bool writePlayData(const AdvValueStore& store, XMLDocument& document, XMLElement& root) {
  XMLElement* section = document.NewElement(kPlaySection);
  // The section is added even when both maps are empty; readPlayData then finds it and answers
  // true.
  root.InsertEndChild(section);
  writeEntries(store.playValues, "value", document, *section);
  writeEntries(store.callArguments, "arg", document, *section);
  return true;
}

bool writeSystemData(const AdvValueStore& store, XMLDocument& document, XMLElement& root) {
  XMLElement* section = document.NewElement(kSystemSection);
  root.InsertEndChild(section);
  writeEntries(store.systemValues, "value", document, *section);
  for (const auto& [script, lines] : store.readLines) {
    XMLElement* element = document.NewElement("read_line");
    element->SetAttribute("key", script.c_str());
    for (int line : lines) {
      XMLElement* child = document.NewElement("line");
      child->SetAttribute("value", line);
      element->InsertEndChild(child);
    }
    section->InsertEndChild(element);
  }
  for (const auto& [script, labels] : store.readLabels) {
    XMLElement* element = document.NewElement("read_label");
    element->SetAttribute("key", script.c_str());
    for (const std::string& label : labels) {
      XMLElement* child = document.NewElement("label");
      child->SetAttribute("value", label.c_str());
      element->InsertEndChild(child);
    }
    section->InsertEndChild(element);
  }
  return true;
}

bool readPlayData(AdvValueStore& store, const XMLElement& root) {
  const XMLElement* section = root.FirstChildElement(kPlaySection);
  if (!section) return false;
  readEntries(*section, "value", store.playValues);
  readEntries(*section, "arg", store.callArguments);
  return true;
}

bool readSystemData(AdvValueStore& store, const XMLElement& root) {
  const XMLElement* section = root.FirstChildElement(kSystemSection);
  if (!section) return false;
  readEntries(*section, "value", store.systemValues);
  forEachChild(*section, "read_line", [&](const XMLElement& element) {
    const char* script = element.Attribute("key");
    if (!script) return;
    // Stays null until the first usable line, so an element without one creates no entry for the
    // script.
    std::set<int>* lines = nullptr;
    forEachChild(element, "line", [&](const XMLElement& line) {
      const char* value = line.Attribute("value");
      if (!value) return;
      if (!lines) lines = &store.readLines[script];
      // The end hint suits the ascending order in which lines are written and makes each insertion
      // cheap; numbers out of order or repeated still end up right in the set.
      lines->insert(lines->end(), lineNumber(value));
    });
  });
  forEachChild(*section, "read_label", [&](const XMLElement& element) {
    const char* script = element.Attribute("key");
    if (!script) return;
    std::set<std::string>* labels = nullptr;
    forEachChild(element, "label", [&](const XMLElement& label) {
      const char* value = label.Attribute("value");
      if (!value) return;
      if (!labels) labels = &store.readLabels[script];
      labels->insert(value);
    });
  });
  return true;
}

std::string makePlayDataDocument(const AdvValueStore& store) {
  return writeSaveDocument([&](XMLDocument& document, XMLElement& root) { return writePlayData(store, document, root); });
}

std::string makeSystemDataDocument(const AdvValueStore& store) {
  return writeSaveDocument(
      [&](XMLDocument& document, XMLElement& root) { return writeSystemData(store, document, root); });
}

bool loadPlayDataDocument(AdvValueStore& store, std::string_view text) {
  return readSaveDocument(text, [&](const XMLElement& root) { return readPlayData(store, root); });
}

bool loadSystemDataDocument(AdvValueStore& store, std::string_view text) {
  // A play-data document parses and has the right root, yet ends in false here because it holds no
  // system_data section.
  return readSaveDocument(text, [&](const XMLElement& root) { return readSystemData(store, root); });
}

}  // namespace brisk::game
