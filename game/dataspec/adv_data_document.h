#pragma once

#include <tinyxml2.h>

namespace brisk::game {

// A description file's document: entities processed and whitespace kept as written.
class AdvSpecDocument : public tinyxml2::XMLDocument {
 public:
  AdvSpecDocument() : tinyxml2::XMLDocument(true, tinyxml2::PRESERVE_WHITESPACE) {}

  bool parse(const char* xmlText) { return Parse(xmlText ? xmlText : "") == tinyxml2::XML_SUCCESS; }
  // The top-level element, whatever its name; null when the text does not parse or holds none.
  const tinyxml2::XMLElement* parseRoot(const char* xmlText) { return parse(xmlText) ? RootElement() : nullptr; }
  // The same, handing the parser's text to report when the text does not parse.
  template <typename Report>
  const tinyxml2::XMLElement* parseRoot(const char* xmlText, Report&& report) {
    if (parse(xmlText)) return RootElement();
    report(ErrorStr());
    return nullptr;
  }
};

}  // namespace brisk::game
