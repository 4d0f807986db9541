#pragma once

// Turns a layout in its XML form into the binary form: an element with child elements becomes an
// element node, an element without text an element node with no children, a decimal integer text
// that prints back the same an integer leaf (in the narrowest pool, signed where negative) and any
// other text a string leaf. The "xsi:type" attribute becomes the node's type text; other attributes
// are not kept by the binary form.

#include <string>

namespace mk::gui::tools {

// The binary image, or "" with `error` set when the text is not a layout.
std::string writeBinaryLayout(const std::string& xml, const char magic[4], std::string& error);

}  // namespace mk::gui::tools
