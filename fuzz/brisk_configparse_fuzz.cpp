// The configuration format from arbitrary text, on the heap and in the client pool, with lookups
// and copies; the pool must hold exactly what it held before once the tree is released.
#include <cstdint>
#include <cstdlib>

#include "brisk/fw/client/clientallocator.h"
#include "brisk/fw/client/configreader.h"

using namespace brisk::fw::client;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto* text = reinterpret_cast<const char*>(data);
  if (ConfigTree* tree = createConfigFile(text, int64_t(size), heapMemory())) {
    findConfigValue(tree, "brisk", "debug_mode");
    releaseConfigFile(tree);
  }
  ClientPool* pool = ClientAllocator::createClientPool();
  const int64_t before = ClientAllocator::freeBytes(pool);
  if (ConfigTree* tree = createConfigFile(text, int64_t(size))) {
    for (const auto& bucket : tree->sections)
      for (auto* section = bucket.first; section; section = static_cast<ConfigElement*>(section->next))
        for (const auto& entries : section->entries)
          for (auto* entry = entries.first; entry; entry = static_cast<ConfigDetail*>(entry->next))
            findConfigValue(tree, section->name, entry->key);
    releaseConfigFile(tree);
  }
  if (ClientAllocator::freeBytes(pool) != before) std::abort();
  return 0;
}
