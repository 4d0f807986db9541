#pragma once

// The game's translatable texts: text packs list entries, each an id with one text per language
// slot. A load returns a handle; the pack's texts stay while any handle of it lives, and the texts
// point into the pack's own memory. One manager per game, created at start-up.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include "zu/tov/matter.h"

namespace brisk::game {

class TextManager;

// One load of a pack, referenced by its holders; the last release undoes the load.
class TextPackHandle {
public:
  TextPackHandle(TextManager* owner, std::string name) : owner_(owner), name_(std::move(name)) {}
  TextPackHandle(const TextPackHandle&) = delete;
  TextPackHandle& operator=(const TextPackHandle&) = delete;

  void grab() { references_.fetch_add(1, std::memory_order_relaxed); }
  // Unloads through the owner and deletes the handle at the last reference.
  void release();
  const std::string& name() const { return name_; }
  int32_t references() const { return references_.load(std::memory_order_relaxed); }

private:
  ~TextPackHandle() = default;

  std::atomic<int32_t> references_{1};
  TextManager* owner_;
  std::string name_;
};

// A handle pointer that holds one reference.
class TextPackRef {
public:
  TextPackRef() = default;
  // Takes over the reference the pointer carries.
  explicit TextPackRef(TextPackHandle* handle) : handle_(handle) {}
  TextPackRef(const TextPackRef& other) : handle_(other.handle_) {
    if (handle_) handle_->grab();
  }
  TextPackRef(TextPackRef&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
  TextPackRef& operator=(TextPackRef other) noexcept {
    std::swap(handle_, other.handle_);
    return *this;
  }
  ~TextPackRef() { reset(); }
  void reset() {
    if (handle_) handle_->release();
    handle_ = nullptr;
  }
  TextPackHandle* get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }

private:
  TextPackHandle* handle_ = nullptr;
};

class TextManager {
public:
  static constexpr int32_t kLanguageCount = 10;
  // Pack keys of the slots, "jp" to "pt_br".
  static const std::array<const char*, kLanguageCount>& languageCodes();
  // What a slot without its text answers.
  static const char* placeholder(int32_t slot);
  static constexpr const char* kNotFound = "*** Text ID Not Found ***";

  static void createInstance();
  static void destroyInstance();
  static TextManager* getInstance();

  // Loads the pack (read once per name: a second load only counts); a missing or unreadable file
  // is an empty pack. Always a new handle holding one reference.
  TextPackRef loadTextPack(const std::string& name);
  // Undoes one load of the handle's pack; called by the handle's last release.
  void unloadTextPack(const TextPackHandle* handle);
  // The text of the id in the slot: the marker of a missing id, the slot's placeholder for an empty
  // text unless empty texts are allowed. The pointer lives until the pack that supplied it goes.
  const char* getText(const std::string& id, bool allowEmpty, int32_t slot) const;
  const char* getCurrentText(const std::string& id, bool allowEmpty) const { return getText(id, allowEmpty, language); }
  std::string getLanguageCode() const;

  // The current language slot (0-9), written by the adventure view.
  int32_t language = 0;

  TextManager();
  ~TextManager();
  TextManager(const TextManager&) = delete;
  TextManager& operator=(const TextManager&) = delete;

  size_t textCount() const { return texts_.size(); }

private:
  struct PackRecord {
    int32_t loads = 1;
    tov::PackVar root;
  };
  struct TextEntry {
    std::array<const char*, kLanguageCount> texts{};
    // The pack that supplied the entry: only its unload removes it.
    const PackRecord* pack = nullptr;
  };

  std::map<std::string, std::shared_ptr<PackRecord>> packs_;
  std::unordered_map<std::string, TextEntry> texts_;
};

// The manager's log lines go to the engine log unless a test installed a writer (null puts it back).
using TextManagerLogWriter = std::function<void(int32_t level, const char* text)>;
void setTextManagerLogWriter(TextManagerLogWriter writer);

}  // namespace brisk::game
