/*
 * Maps text ids to strings in ten languages, filled from pack files that are counted by name. The
 * first load of a name reads and checks the file and indexes its entries; a later load of a name
 * still held only raises its count. Each load hands out its own handle, whose last release comes
 * back through unloadTextPack, and the count's fall to zero removes the pack's entries and then
 * the pack. The table holds pointers into the packs' memory instead of copies, so entries have to
 * go before the pack that supplied them.
 */
#include "game/app/textmanager.h"

#include <cstdarg>
#include <cstdio>

#include "zu/tov/instance.h"
#include "zu/tov/memory.h"
#include "zu/tov/pack.h"
#include "zu/tov/tov.h"

namespace brisk::game {

namespace {

// Stands in for any absent text, so that a slot filled by a load is never null and getText can
// test its first character directly.
constexpr const char* kEmpty = "";

TextManager*& instanceSlot() {
  static TextManager* instance = nullptr;
  return instance;
}

// Destroys a manager still there when the program ends.
struct InstanceReaper {
  // After an explicit destroyInstance the slot is null and this deletes nothing.
  ~InstanceReaper() { TextManager::destroyInstance(); }
};

TextManagerLogWriter& logWriter() {
  static TextManagerLogWriter writer;
  return writer;
}

void logLine(int32_t level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void logLine(int32_t level, const char* format, ...) {
  // A longer message is cut to 1023 characters and its terminator.
  char line[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (logWriter()) {
    logWriter()(level, line);
  } else {
    tovLogMessage(level, line);
  }
}

// The items of a list or dictionary root, each entry a cursor (a dictionary's item gives its value).
template <typename Visit>
void forEachEntry(const void* root, Visit&& visit) {
  tovPackReadResult read;
  const void* element = tovPackReadOne(root, &read);
  if (read.type != 9 && read.type != 10) return;
  const int64_t count = read.value.i;
  // A null element ends the walk even when the count promises more.
  for (int64_t i = 0; i < count && element; ++i) {
    const void* entry = read.type == 10 ? tovPackGetItemValue(element) : element;
    visit(entry);
    // The step is taken from the item itself, not from the value handed to the visitor, which for
    // a dictionary is a different cursor.
    element = tovPackNext(element, 1);
  }
}

// The entry's string under the key, or null when it is missing or not a string.
const char* stringOf(const void* entry, const char* key) {
  tovPackReadResult entryRead;
  tovPackReadOne(entry, &entryRead);
  if (entryRead.type != 10) return nullptr;
  const tov::Key k(key);
  const void* value = tovPackFind(entry, &k);
  if (!value) return nullptr;
  tovPackReadResult read;
  tovPackReadOne(value, &read);
  // The string is not copied: it lies in the pack and is valid only as long as the pack's memory.
  return read.type == 6 ? static_cast<const char*>(read.value.p) : nullptr;
}

}  // namespace

void setTextManagerLogWriter(TextManagerLogWriter writer) { logWriter() = std::move(writer); }

void TextPackHandle::release() {
  // fetch_sub gives the count before the subtraction: with two holders the first release sees 2
  // and returns, the second sees 1 and goes on.
  if (references_.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  // Before the delete, because the unload reads the pack's name from this handle.
  if (owner_) owner_->unloadTextPack(this);
  delete this;
}

const std::array<const char*, TextManager::kLanguageCount>& TextManager::languageCodes() {
  // The position in this list is the slot number, 0 for "jp" to 9 for "pt_br"; the placeholders
  // and each entry's texts use the same order.
  static const std::array<const char*, kLanguageCount> codes = {"jp", "en", "zh_hant", "zh_hans", "fr",
                                                                 "it", "de", "es",      "pt",      "pt_br"};
  return codes;
}

const char* TextManager::placeholder(int32_t slot) {
  static const std::array<const char*, kLanguageCount> texts = {
      "*** Not Translated (JP) ***", "*** Not Translated (EN) ***",      "*** Not Translated (ZH_HANT) ***",
      "*** Not Translated (ZH_HANS) ***", "*** Not Translated (FR) ***", "*** Not Translated (IT) ***",
      "*** Not Translated (DE) ***", "*** Not Translated (ES) ***",      "*** Not Translated (PT) ***",
      "*** Not Translated (PT_BT) ***"};
  return slot >= 0 && slot < kLanguageCount ? texts[size_t(slot)] : kEmpty;
}

void TextManager::createInstance() {
  static InstanceReaper reaper;
  if (!instanceSlot()) instanceSlot() = new TextManager;
}

void TextManager::destroyInstance() {
  delete instanceSlot();
  instanceSlot() = nullptr;
}

TextManager* TextManager::getInstance() { return instanceSlot(); }

TextManager::TextManager() { texts_.rehash(8); }

TextManager::~TextManager() {
  // The texts point into the packs' memory, so they go first.
  texts_.clear();
  packs_.clear();
}

TextPackRef TextManager::loadTextPack(const std::string& name) {
  const auto known = packs_.find(name);
  if (known != packs_.end()) {
    // Two loads of one name give a count of 2 and two handles; the entries go when both are
    // released. A pack that failed to load is also found here, so its file is not tried again
    // while a handle lives.
    ++known->second->loads;
    return TextPackRef(new TextPackHandle(this, name));
  }
  logLine(200, "[TextManager] LOAD TEXTPACK <%s>", name.c_str());
  auto record = std::make_shared<PackRecord>();
  tov::Memory* block = nullptr;
  if (tovReadFile(name.c_str(), &block) == tovSUCCESS && block) {
    void* data = nullptr;
    tovGetMemoryPointer(block, &data);
    // The file's bytes are checked whole before anything reads them.
    const void* root = data ? tovPackCheck(data, tovGetMemorySize(block)) : nullptr;
    if (root) {
      record->root = tov::PackVar(block, root);
    } else {
      tovMemoryRelease(block);
    }
  }
  // Recorded even when the read failed, so that the handle returned below has a load to undo.
  packs_.emplace(name, record);

  if (!record->root) {
    logLine(400, "[TextManager] FALED TO LOAD TEXTPACK <%s>", name.c_str());
    return TextPackRef(new TextPackHandle(this, name));
  }
  const auto& codes = languageCodes();
  forEachEntry(record->root.cursor(), [&](const void* entry) {
    const char* id = stringOf(entry, "id");
    if (!id || !*id) {
      logLine(300, "[TextManager] INVALID DATA (EMPTY ID) <%s>", name.c_str());
      return;
    }
    // The first entry with an id wins, within one pack as well as between packs. The test comes
    // before operator[], which would create the entry.
    if (texts_.count(id)) {
      logLine(300, "[TextManager] TEXT ALREADY EXISTS <%s>", id);
      return;
    }
    TextEntry& text = texts_[id];
    text.pack = record.get();
    for (int32_t slot = 0; slot < kLanguageCount; ++slot) {
      const char* value = stringOf(entry, codes[size_t(slot)]);
      text.texts[size_t(slot)] = value ? value : kEmpty;
    }
  });
  return TextPackRef(new TextPackHandle(this, name));
}

void TextManager::unloadTextPack(const TextPackHandle* handle) {
  if (!handle) return;
  const auto found = packs_.find(handle->name());
  if (found == packs_.end()) {
    logLine(400, "[TextManager] FAILED TO UNLOAD TEXTPACK <%s>", handle->name().c_str());
    return;
  }
  if (--found->second->loads > 0) return;
  logLine(200, "[TextManager] UNLOAD TEXTPACK <%s>", handle->name().c_str());
  // Only the entries this pack supplied go: an id it lost to an earlier pack keeps that pack's text.
  const PackRecord* pack = found->second.get();
  for (auto it = texts_.begin(); it != texts_.end();) {
    if (it->second.pack == pack) {
      it = texts_.erase(it);
    } else {
      ++it;
    }
  }
  // Last, since the loop above still compares against this record and the removed texts pointed
  // into its memory.
  packs_.erase(found);
}

const char* TextManager::getText(const std::string& id, bool allowEmpty, int32_t slot) const {
  const auto found = texts_.find(id);
  if (found == texts_.end()) {
    logLine(400, "[TextManager] TEXT ID NOT FOUND <%s>", id.c_str());
    return kNotFound;
  }
  // A slot out of range, such as 12, counts as an empty text; without allowEmpty it is logged and
  // placeholder(12) answers an empty string too.
  const char* text = slot >= 0 && slot < kLanguageCount ? found->second.texts[size_t(slot)] : kEmpty;
  if (allowEmpty || *text) return text;
  logLine(200, "[TextManager] NOT TRANSLATED <%s, %d>", id.c_str(), slot);
  return placeholder(slot);
}

std::string TextManager::getLanguageCode() const {
  return language >= 0 && language < kLanguageCount ? languageCodes()[size_t(language)] : "";
}

}  // namespace brisk::game
