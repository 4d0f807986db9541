#pragma once

// XML files of the GUI (font settings, line-break rules) read through the GUI file layer, so the
// application's file access decides where the bytes come from.

#include <tinyxml2.h>

namespace mk::gui {

// Parses the file into the document; tinyxml2's result: XML_ERROR_FILE_NOT_FOUND when the file cannot
// be opened, XML_ERROR_EMPTY_DOCUMENT when it is empty, XML_ERROR_FILE_READ_ERROR when it cannot be
// read whole, else the parse result.
tinyxml2::XMLError guiLoadXml(tinyxml2::XMLDocument& document, const char* path);

}  // namespace mk::gui
