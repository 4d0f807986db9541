/*
 * Owns the one GUI font manager and fills it from the registered font list. initialize() swaps in
 * a new manager, starts FreeType if it has no library yet, and loads each entry by whichever of
 * its fields are set; finalize() tears the manager down. Entries have to be in fontList() before
 * initialize() runs, because the list is read only there.
 */
#include "brisk/src/flcore/fl_font_manager.h"

#include <memory>
#include <string>

#include "brisk/flcore/fl_shared_ptr.h"
#include "brisk/src/fl/fl_trace.h"
#include "brisk/src/fl/fl_util.h"
#include "gui/text/GuiFontManager.h"

namespace brisk::flcore {

namespace {

constexpr const char* kFontManagerSource = "flcore/fl_font_manager";

std::unique_ptr<mk::gui::GuiFontManager> sFontCreator;

// A GUI font manager releases its faces when destroyed but leaves its FreeType library to its owner,
// which ends it once the faces are gone.
void destroyCreator(std::unique_ptr<mk::gui::GuiFontManager>& creator) {
  if (!creator) return;
  creator->clearFonts();
  if (creator->library) {
    FT_Done_FreeType(creator->library);
    // Cleared so that the destructor run by reset() does not find a library that has already
    // ended.
    creator->library = nullptr;
  }
  creator.reset();
}

void loadFileFont(mk::gui::GuiFontManager& creator, const fl_font_entry& entry) {
  // A file entry that also names an embedded source is registered under its embedName, otherwise
  // under its fileName.
  const char* name = entry.source && entry.embedName ? entry.embedName : entry.fileName;
  const std::string path = fl::fl_resolve_work_path(entry.filePath);
  fl::fl_trace_line(std::string("Load font: name=\"") + name + "\", filePath=\"" + path + "\"");
  creator.addFont(nutmeg::NmQID(name), path.c_str());
}

void loadEmbeddedFont(mk::gui::GuiFontManager& creator, const fl_font_entry& entry) {
  const fl::FLByteView block = fl::fl_find_resident_data(entry.source);
  const int32_t size = static_cast<int32_t>(block.size);
  // The signed test catches a block too large for int32_t: 3000000000 bytes would become
  // -1294967296.
  if (!block.data || block.size == 0 || size <= 0) return fl_report_check(kFontManagerSource, __LINE__, "false");
  fl::fl_trace_line(std::string("Load font(from embed): name=\"") + entry.embedName + "\", memorySize=" +
                    std::to_string(size) + ", source=\"" + entry.source + "\"");
  creator.addFontFromMemory(nutmeg::NmQID(entry.embedName), block.data, size);
}

}  // namespace

std::vector<fl_font_entry>& fl_font_manager::fontList() {
  // The list outlives finalize(), so a later initialize() loads the same entries again.
  static std::vector<fl_font_entry> list;
  return list;
}

// Null before initialize() and after finalize(). The pointer stays owned here and dies with the
// next initialize().
mk::gui::GuiFontManager* fl_font_manager::fontCreator() { return sFontCreator.get(); }

void fl_font_manager::initialize() {
  // A creator left from before goes once the new one is in place.
  std::unique_ptr<mk::gui::GuiFontManager> previous = std::move(sFontCreator);
  sFontCreator.reset(new mk::gui::GuiFontManager);
  destroyCreator(previous);
  if (!sFontCreator) return fl_report_check(kFontManagerSource, __LINE__, "sFontCreator");
  mk::gui::GuiFontManager& creator = *sFontCreator;
  if (!creator.library) FT_Init_FreeType(&creator.library);
  creator.ownFontMode = 1;
  for (const fl_font_entry& entry : fontList()) {
    // The order decides for entries that fit several cases: a file wins over embedded data, and a
    // rule directory comes last.
    if (entry.fileName && entry.filePath) {
      loadFileFont(creator, entry);
    } else if (entry.source && entry.embedName) {
      loadEmbeddedFont(creator, entry);
    } else if (entry.ruleDirectory) {
      creator.loadProhibitedChars(fl::fl_resolve_work_path(entry.ruleDirectory).c_str());
    } else {
      fl_report_check(kFontManagerSource, __LINE__, "false");
    }
  }
}

void fl_font_manager::finalize() { destroyCreator(sFontCreator); }

}  // namespace brisk::flcore
