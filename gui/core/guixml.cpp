/*
 * Reads an XML file's bytes through the GUI file layer and parses them with tinyxml2, mapping a
 * failed open to the matching tinyxml2 error.
 */
#include "gui/core/guixml.h"

#include "gui/core/guifile.h"

namespace mk::gui {

tinyxml2::XMLError guiLoadXml(tinyxml2::XMLDocument& document, const char* path) {
  document.Clear();
  if (path == nullptr) return tinyxml2::XML_ERROR_FILE_NOT_FOUND;
  GuiFile* file = GuiFileLayer::open(path);
  if (file == nullptr) {
    // Tell a missing file from an empty or unreadable one.
    IGuiFileAccess* access = GuiFileLayer::access();
    const int32_t handle = access->open(path);
    if (handle < 0) return tinyxml2::XML_ERROR_FILE_NOT_FOUND;
    const int64_t size = access->seek(handle, 0, 2);
    access->close(handle);
    return size == 0 ? tinyxml2::XML_ERROR_EMPTY_DOCUMENT : tinyxml2::XML_ERROR_FILE_READ_ERROR;
  }
  int32_t size = 0;
  const auto* text = reinterpret_cast<const char*>(GuiFileLayer::contents(file, &size));
  // tinyxml2 copies the text into the document before parsing it, so the document stays usable
  // after the file is closed below.
  const tinyxml2::XMLError result = document.Parse(text, size_t(size));
  GuiFileLayer::close(file);
  return result;
}

}  // namespace mk::gui
