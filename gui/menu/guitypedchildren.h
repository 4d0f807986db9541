#pragma once

// Layer files name the class of a controller, an action or a flick in the first attribute of its
// element, which must be "type"; elements without it are passed over.

#include <tinyxml2.h>

#include <cstring>

namespace mk::gui {

// Calls `visit(child, type)` for every child of `parent` named `name` (in document order) whose first
// attribute is named "type".
template <typename Visit>
void guiForEachTypedChild(const tinyxml2::XMLElement* parent, const char* name, Visit&& visit) {
  if (parent == nullptr) return;
  for (const tinyxml2::XMLElement* child = parent->FirstChildElement(name); child != nullptr;
       child = child->NextSiblingElement(name)) {
    const tinyxml2::XMLAttribute* first = child->FirstAttribute();
    if (first != nullptr && std::strcmp(first->Name(), "type") == 0) visit(child, first->Value());
  }
}

}  // namespace mk::gui
