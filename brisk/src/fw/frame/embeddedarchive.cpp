#include "brisk/fw/frame/embeddedarchive.h"

namespace brisk::fw::frame {
namespace {

// Filled by the archives' constructors before main, read afterwards only.
const EmbeddedArchive* firstArchive = nullptr;

}  // namespace

EmbeddedArchive::EmbeddedArchive(const char* name, const void* data, size_t size)
    : name_(name), data_(data), size_(size), next_(firstArchive) {
  firstArchive = this;
}

const EmbeddedArchive* EmbeddedArchive::find(std::string_view name) {
  for (const EmbeddedArchive* archive = firstArchive; archive; archive = archive->next_) {
    if (name == archive->name_) return archive;
  }
  return nullptr;
}

}  // namespace brisk::fw::frame
