/*
 * Finds shader files, reads each into memory once and hands out raw pointers to the shared,
 * counted block. The load calls turn a name into a path, by searching the custom shader root or
 * joining it to a registered model directory, and end in loadFromFile_, which owns the table of
 * loaded blocks. A model must be registered before shaders are loaded through its key. Each
 * successful load needs one release with the same pointer. mutex_ guards the tables, while a lock
 * per file serialises reading.
 */
#include "zu/gfw/shaderloader.h"

#include <strings.h>

#include <cstring>
#include <string>

#include "zu/foundation/assert.h"
#include "zu/foundation/log.h"
#include "zu/fs/file.h"
#include "zu/fs/path.h"

namespace zu::gfw {

namespace {

constexpr const char* kCustomShaderRoot = "ws://customshaders";
constexpr size_t kShaderPathCapacity = 512;

bool isZeroKey(const zuFileKey& key) { return key.first() == 0 && key.second() == 0; }

bool hasExtension(const char* path, const char* extension) {
  const char* ext = zuPath::extension(path);
  return ext && strcasecmp(ext, extension) == 0;
}

}  // namespace

zuShaderLoaderImpl::~zuShaderLoaderImpl() { terminate(); }

// The first file name that `accept` takes wins, and an empty string means no match. The path is
// copied into the result before the iterator goes out of scope.
template <class Accept>
std::string zuShaderLoaderImpl::findCustomShader(const char* pattern, Accept accept) {
  zuDirectoryIterator it(kCustomShaderRoot, pattern, true);
  while (const char* path = it.next(false))
    if (accept(zuPath::fileName(path))) return path;
  return {};
}

const void* zuShaderLoaderImpl::load(const zuFileKey& model, const char* name) {
  if (!name) return nullptr;
  if (hasExtension(name, ".fx")) {
    const std::string file = zuPath::fileName(name);
    // Three is the length of ".fx" in any letter case: "Skin.FX" gives "Skin", so "Skin.zushader"
    // is sought first, then "Skin.zumat", whose shader is read from "Skin.zumat.zushader" beside
    // it.
    const std::string base = file.substr(0, file.size() - 3);
    const std::string shader = base + ".zushader", material = base + ".zumat";
    std::string path = findCustomShader("*.zushader", [&](const char* n) { return strcasecmp(n, shader.c_str()) == 0; });
    if (path.empty()) {
      path = findCustomShader("*.zumat", [&](const char* n) { return strcasecmp(n, material.c_str()) == 0; });
      if (!path.empty()) path += ".zushader";
    }
    if (path.empty()) {
      zuLogWarn("ワークスペース内にシェーダファイルを見つけることができませんでした。<%s>", name);
      return nullptr;
    }
    return loadFromFile_(path.c_str());
  }
  if (isZeroKey(model)) return loadFromFile_(name);

  std::string directory;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    const auto found = models_.find(model);
    if (found == models_.end()) {
      zuLogWarn("<zuShaderLoaderImpl::load()> 事前予告無しのシェーダ読み込みが発行された。バグの予感。");
      return nullptr;
    }
    // Copied under the lock, since registerModel may replace the string once the mutex is free.
    directory = found->second;
  }
  char path[kShaderPathCapacity] = {};
  if (!directory.empty())
    zuPath::combine(path, directory.c_str(), name, sizeof path);
  else
    zuPath::absolute(path, name, sizeof path);
  // Another extension is kept, not replaced: "body.abc" becomes "body.abc.zushader".
  if (!hasExtension(path, ".zushader")) zuPath::concat(path, path, ".zushader", sizeof path);
  return loadFromFile_(path);
}

const void* zuShaderLoaderImpl::loadByName(const zuShortName32& name) {
  auto sameShortName = [&](const char* file) {
    // Only the part before the first dot counts, so "skin.v2.zushader" matches the short name
    // "skin".
    const char* dot = std::strchr(file, '.');
    zuShortName32 candidate;
    candidate.assign(file, dot ? size_t(dot - file) : size_t(-1));
    return candidate == name;
  };
  std::string path = findCustomShader("*.zushader", sameShortName);
  if (path.empty()) {
    path = findCustomShader("*.zumat", sameShortName);
    if (!path.empty()) path += ".zushader";
  }
  if (path.empty()) {
    // A name that fills its array may have no terminator, so the length is bounded before it is
    // printed.
    const std::string text(name.bytes, strnlen(name.bytes, sizeof name.bytes));
    zuLogError("ワークスペース内にシェーダファイルを見つけることができませんでした。<%s>", text.c_str());
    return nullptr;
  }
  return loadFromFile_(path.c_str());
}

const void* zuShaderLoaderImpl::loadFromFile_(const char* path) {
  const zuFileIdentity identity = zuFileIdentity::of(path);
  std::mutex* fileLock;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    std::unique_ptr<std::mutex>& lock = fileLocks_[identity];
    if (!lock) lock.reset(new std::mutex);
    // The mutex lives on the heap and is not erased here, so the pointer outlasts this scope.
    // mutex_ is let go before the file lock is taken; the order is file lock first, then mutex_,
    // and reversing it could deadlock.
    fileLock = lock.get();
  }
  // Two loads of one file read it once; loads of other files go on meanwhile.
  std::lock_guard<std::mutex> reading(*fileLock);
  {
    std::lock_guard<std::mutex> hold(mutex_);
    const auto found = shaders_.find(identity);
    if (found != shaders_.end()) {
      ++found->second.count;
      return found->second.block->data();
    }
  }
  zuMemoryBuffer::Handle block;
  zuFileProvider::open(block, path, 0, 16);
  // A failed or empty read leaves no entry, so a later load tries the file again.
  if (!block || block->size() == 0) {
    zuLogError("<zuShaderLoaderImpl::loadFromFile_()> シェーダファイル読み込みに失敗 <%s>", path);
    return nullptr;
  }
  std::lock_guard<std::mutex> hold(mutex_);
  Entry& entry = shaders_[identity];
  entry.block = std::move(block);
  // The file lock is still held, so no other load can have added this entry since the check above.
  entry.count = 1;
  return entry.block->data();
}

void zuShaderLoaderImpl::release(const void* data) {
  std::lock_guard<std::mutex> hold(mutex_);
  for (auto it = shaders_.begin(); it != shaders_.end(); ++it) {
    if (it->second.block->data() != data) continue;
    // After two loads of one file the count is 2: the first release leaves 1, the second erases
    // the entry and its hold on the block.
    if (--it->second.count <= 0) shaders_.erase(it);
    return;
  }
  zuLogWarn("<zuShaderLoaderImpl::release()> 読み込んでいないシェーダを破棄しようとした。バグの予感。");
}

size_t zuShaderLoaderImpl::sizeOf(const void* data) {
  std::lock_guard<std::mutex> hold(mutex_);
  for (const auto& [identity, entry] : shaders_)
    if (entry.block->data() == data) return entry.block->size();
  // Empty files are never stored, so 0 can only mean an unknown pointer.
  return 0;
}

// Unlike load, this adds no extension. An unknown model leaves an empty string in the buffer.
bool zuShaderLoaderImpl::resolveModelShaderPath(char* buffer, const char* name, const zuFileKey& model, size_t size) {
  if (!buffer || size == 0) return false;
  std::string directory;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    const auto found = models_.find(model);
    if (found == models_.end()) {
      buffer[0] = '\0';
      return false;
    }
    directory = found->second;
  }
  zuPath::combine(buffer, directory.c_str(), name ? name : "", size);
  return true;
}

void zuShaderLoaderImpl::registerModel(const zuFileKey& model, const char* directory) {
  char absolute[kShaderPathCapacity] = {};
  zuPath::absolute(absolute, directory ? directory : "", sizeof absolute);
  std::lock_guard<std::mutex> hold(mutex_);
  // Registering a key again replaces its directory.
  models_[model] = absolute;
}

void zuShaderLoaderImpl::terminate() {
  std::lock_guard<std::mutex> hold(mutex_);
  // Shaders still held are reported but stay in the table; only the model directories are cleared.
  if (!shaders_.empty()) zuAssertionFailure("m_.shaders.empty()", __FILE__, __LINE__);
  models_.clear();
}

size_t zuShaderLoaderImpl::loadedCount() {
  std::lock_guard<std::mutex> hold(mutex_);
  return shaders_.size();
}

}  // namespace zu::gfw
