#include "zu/fs/fileprovider.h"

#include <cstring>

#include "zu/foundation/assert.h"
#include "zu/foundation/crc.h"
#include "zu/fs/file.h"
#include "zu/fs/path.h"
#include "zu/pack/packfile.h"

namespace {

constexpr size_t PROVIDER_CAP = zuPath::kCapacity;

// The lower-cased scheme path a key is made from (the path itself when it lies under no root).
std::string identityText(const char* path) {
  if (!path) return {};
  char scheme[PROVIDER_CAP];
  std::string text = zuPath::toSchemePath(scheme, path, sizeof scheme) ? scheme : path;
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return text;
}

zuFileKey keyOfIdentity(const std::string& text) {
  zuFileKey key;
  char name[16];
  zuShortName16::assign(name, zuPath::fileName(text.c_str()));
  std::memcpy(key.bytes, name, 13);
  const uint16_t crc = zuCrc16(text.data(), text.size());
  key.bytes[13] = 0;
  key.bytes[14] = uint8_t(crc & 0xFF);
  key.bytes[15] = uint8_t(crc >> 8);
  return key;
}

uint64_t littleEndian64(const uint8_t* bytes) {
  uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | bytes[i];
  return value;
}

}  // namespace

zuFileKey zuFileKey::of(const char* path) { return keyOfIdentity(identityText(path)); }

uint64_t zuFileKey::first() const { return littleEndian64(bytes); }

uint64_t zuFileKey::second() const { return littleEndian64(bytes + 8); }

zuFileIdentity zuFileIdentity::of(const char* path) {
  zuFileIdentity identity;
  identity.path = identityText(path);
  identity.key = keyOfIdentity(identity.path);
  return identity;
}

zuFileProvider* zuFileProvider::s_instance = nullptr;

zuFileProvider::zuFileProvider() {
  if (zuASSERT(nullptr == s_instance)) s_instance = this;
}

zuFileProvider::~zuFileProvider() {
  if (zuASSERT(this == s_instance)) s_instance = nullptr;
}

zuMemoryBuffer::Handle& zuFileProvider::open(zuMemoryBuffer::Handle& out, const char* path, uint8_t nullTerminate,
                                             uint32_t alignment) {
  out.reset();
  if (!path || !*path) return out;
  char resolved[PROVIDER_CAP];
  if (!zuPath::absolute(resolved, path, sizeof resolved)) return out;
  if (s_instance) {
    s_instance->provide(out, resolved, nullTerminate, alignment, false);
    return out;
  }
  return zuFile::readImmediate_(out, resolved, nullTerminate, alignment);
}

zuFileKey& zuFileProvider::findEntry(zuFileKey& out, const char* path, const char* name) {
  const std::string identity = identityText(path);
  out = keyOfIdentity(identity);
  zuFileProvider* provider = s_instance;
  if (!provider || !path) return out;
  std::lock_guard<std::mutex> lock(provider->registryLock_);
  std::deque<Entry>& entries = provider->registry_[out];
  for (const Entry& entry : entries) {
    if (entry.identityPath == identity) return out;  // the first name stays
  }
  entries.push_back({identity, name ? name : path});
  return out;
}

const char* zuFileProvider::findPath(const zuFileKey& key) {
  zuFileProvider* provider = s_instance;
  if (!provider) return nullptr;
  std::lock_guard<std::mutex> lock(provider->registryLock_);
  const auto found = provider->registry_.find(key);
  if (found == provider->registry_.end() || found->second.empty()) return nullptr;
  return found->second.front().name.c_str();
}

const char* zuFileProvider::findPath(const zuFileKey& key, const char* path) {
  zuFileProvider* provider = s_instance;
  if (!provider || !path) return nullptr;
  const std::string identity = identityText(path);
  std::lock_guard<std::mutex> lock(provider->registryLock_);
  const auto found = provider->registry_.find(key);
  if (found == provider->registry_.end()) return nullptr;
  for (const Entry& entry : found->second) {
    if (entry.identityPath == identity) return entry.name.c_str();
  }
  return nullptr;
}
