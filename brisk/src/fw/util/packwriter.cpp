#include "brisk/fw/util/packwriter.h"

#include <algorithm>
#include <cstdint>

#include "brisk/fw/util/fileutil.h"
#include "brisk/fw/util/packfile.h"

namespace brisk::fw::util {
namespace {

void putBigEndian64(std::string& out, size_t at, uint64_t value) {
  for (int i = 7; i >= 0; --i, value >>= 8) out[at + size_t(i)] = char(value & 0xFF);
}

void scramble(std::string& bytes, size_t from, size_t count) {
  const uint8_t* table = packKeystream();
  for (size_t k = 0; k < count; ++k) bytes[from + k] = char(uint8_t(bytes[from + k]) ^ table[k % kPackKeystreamSize]);
}

void collect(const std::string& folder, const std::string& prefix, std::vector<PackWriterEntry>& out) {
  std::vector<std::string> folders, files;
  getDirectoryList(folder, folders, files);
  for (const std::string& file : files) {
    auto buffer = FileUtil::readFile(file.c_str());
    if (!buffer) continue;
    out.push_back({file.substr(prefix.size() + 1),
                   std::string(reinterpret_cast<const char*>(buffer->data()), size_t(buffer->size()))});
  }
}

}  // namespace

std::string buildPackFile(std::vector<PackWriterEntry> entries) {
  std::sort(entries.begin(), entries.end(),
            [](const PackWriterEntry& a, const PackWriterEntry& b) { return a.name < b.name; });
  for (size_t i = 1; i < entries.size(); ++i)
    if (entries[i].name == entries[i - 1].name) return {};
  const size_t count = entries.size();
  size_t namesSize = 0;
  for (const auto& entry : entries) namesSize += entry.name.size() + 1;
  const size_t dataStart = PackFile::kHeaderSize + count * PackFile::kEntrySize + namesSize;
  std::string out(dataStart, '\0');
  putBigEndian64(out, 8, count);
  putBigEndian64(out, 16, dataStart);
  size_t nameAt = PackFile::kHeaderSize + count * PackFile::kEntrySize;
  uint64_t dataOffset = 0;
  for (size_t i = 0; i < count; ++i) {
    const size_t words = PackFile::kHeaderSize + i * PackFile::kEntrySize;
    putBigEndian64(out, words, nameAt);
    putBigEndian64(out, words + 8, dataOffset);
    putBigEndian64(out, words + 16, entries[i].data.size());
    out.replace(nameAt, entries[i].name.size(), entries[i].name);
    nameAt += entries[i].name.size() + 1;
    dataOffset += entries[i].data.size();
  }
  scramble(out, PackFile::kHeaderSize, dataStart - PackFile::kHeaderSize);
  for (const auto& entry : entries) {
    const size_t at = out.size();
    out += entry.data;
    scramble(out, at, entry.data.size());
  }
  return out;
}

std::vector<PackWriterEntry> collectPackEntries(const std::string& folder) {
  std::vector<PackWriterEntry> out;
  collect(folder, folder, out);
  return out;
}

}  // namespace brisk::fw::util
