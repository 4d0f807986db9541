/*
 * Finds shader binaries by name, first in a fixed-size table of code built into the program and
 * then in files. Static initializers fill the table through zuShaderLibraryAdd(), and lookups
 * compare only the CRC of the file name, ignoring the folder. The two public find functions share
 * one search and differ in whether a miss is reported.
 */
#include "zu/gfx/shaderlibrary.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "zu/foundation/assert.h"
#include "zu/foundation/crc.h"
#include "zu/foundation/log.h"
#include "zu/foundation/stringutil.h"
#include "zu/fs/fileprovider.h"
#include "zu/fs/path.h"

namespace {

// Filled by static initializers before main and only read afterwards.
struct Table {
  zuShaderLibraryEntry entries[zuShaderLibraryCapacity];
  size_t count = 0;
};

Table& table() {
  // A local static is built on first use, so adding works whichever source file's initializers run
  // first.
  static Table t;
  return t;
}

constexpr size_t kFileNameRoom = 512;

}  // namespace

bool zuShaderLibraryAdd(const char* name, const void* code, uint32_t size) {
  Table& t = table();
  if (t.count == zuShaderLibraryCapacity) return false;
  zuShaderLibraryEntry& e = t.entries[t.count++];
  // Names must fit e.name: the hash covers the stored text, while find() hashes the whole file
  // name.
  std::snprintf(e.name, sizeof(e.name), "%s", name);
  e.hash = zuCrc32(e.name, std::strlen(e.name), 0);
  // Only the pointer is kept, so the code must outlive the table.
  e.code = static_cast<const uint8_t*>(code);
  e.size = size;
  return true;
}

size_t zuShaderLibraryCount() { return table().count; }
const zuShaderLibraryEntry* zuShaderLibraryEntries() { return table().entries; }

namespace {

// With `quiet`, a shader neither built in nor in a file gives null without a line or assertion.
zuMemoryBuffer::Handle find(const char* name, bool quiet) {
  zuMemoryBuffer::Handle block;
  const char* dot = name ? std::strrchr(name, '.') : nullptr;
  if (!dot) {
    if (!quiet) zuLogError("shader binary is not found. <%s>", name ? name : "");
    return block;
  }
  const char* file = zuPath::fileName(name);
  const size_t fileLength = std::strlen(file);
  const uint32_t hash = fileLength ? zuCrc32(file, fileLength, 0) : 0;
  const Table& t = table();
  for (size_t i = 0; i < t.count; ++i)
    if (t.entries[i].hash == hash) {
      zuMemoryBuffer::attach(block, t.entries[i].code, t.entries[i].size);
      return block;
    }

  // "fx/a.pso" becomes "fx/a.pso.zushader"; "fx/a.vso" becomes "fx/a.dx11.vso".
  std::string path;
  if (zuStringEqualsNoCase(dot, ".pso"))
    path = std::string(name) + ".zushader";
  else
    path = std::string(name, dot) + ".dx11" + dot;
  if (path.size() >= kFileNameRoom) {
    if (!quiet) zuLogError("shader binary is not found. <%s>", name);
    return block;
  }
  zuFileProvider::open(block, path.c_str(), 0, 16);
  // A block without data counts as a miss, and the caller gets null.
  if (!(block && block->data())) {
    if (!quiet) zuAssertionFailure("mb", __FILE__, __LINE__);
    block.reset();
  }
  return block;
}

}  // namespace

zuMemoryBuffer::Handle findShaderBinary(const char* name) { return find(name, false); }

zuMemoryBuffer::Handle findShaderBinaryIfPresent(const char* name) { return find(name, true); }
