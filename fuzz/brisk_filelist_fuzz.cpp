// The patch file-list reader: any text read as a file list under any filter (the input up to its
// first zero byte is the filter, the rest the list). Every entry it keeps names a known archive and
// a path that stays inside the data root, and its sizes are not negative; a second read into the
// same list only adds to it.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "brisk/fw/frame/patchdownloader.h"

namespace {

// A path that stays below the folder it is put in, judged by the library's own reading of paths: not
// absolute, no empty, "." or ".." part, and no backslash or NUL.
bool staysInside(const std::string& path) {
  if (path.empty() || path.find_first_of(std::string("\\\0", 2)) != std::string::npos) return false;
  const std::filesystem::path parts(path);
  if (parts.is_absolute() || path.find("//") != std::string::npos || path.back() == '/') return false;
  for (const std::filesystem::path& part : parts)
    if (part == "." || part == "..") return false;
  return true;
}

void check(const brisk::fw::frame::PatchFileList& list) {
  for (const std::string& archive : list.archives)
    if (!staysInside(archive)) __builtin_trap();
  for (const brisk::fw::frame::PatchFileEntry& entry : list.entries) {
    if (entry.archiveIndex < 0 || size_t(entry.archiveIndex) >= list.archives.size()) __builtin_trap();
    if (entry.size < 0 || entry.archiveSize < 0 || !staysInside(entry.path)) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  const size_t split = strnlen(text, size);
  // A long filter only slows the run; the reader's behaviour does not depend on its length.
  if (split > 256) return 0;
  const std::string filter(text, split);
  const char* list = split < size ? text + split + 1 : text + size;
  const size_t length = split < size ? size - split - 1 : 0;

  brisk::fw::frame::PatchFileList out;
  brisk::fw::frame::parseFileList(list, length, filter, out);
  check(out);
  const size_t archives = out.archives.size(), entries = out.entries.size();
  brisk::fw::frame::parseFileList(list, length, filter, out);
  check(out);
  // The same lines again: no archive is new, and every entry is kept once more.
  if (out.archives.size() != archives || out.entries.size() != 2 * entries) __builtin_trap();
  return 0;
}
