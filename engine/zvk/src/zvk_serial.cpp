#include "engine/zvk/src/zvk_serial.h"

#include <atomic>
#include <mutex>
#include <new>
#include <unordered_map>

#include "engine/zvk/src/zvk_internal.h"

uint64_t zvkNextCreationSerial() {
  static std::atomic<uint64_t> counter{0};
  return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

uint64_t zvkGetTextureSerial(const zvkTextureData* texture) { return texture ? texture->serial : 0; }

uint64_t zvkGetShaderSerial(const zvkShaderData* shader) { return shader ? shader->serial : 0; }

namespace {

// Both directions of one relation, under one lock. Built in static storage and never destroyed
// (textures may be destroyed while static objects go away at exit); the tables are let go with the
// last texture, so nothing of it is left on the heap at exit.
struct LiveTextures {
  std::mutex lock;
  std::unordered_map<const zvkTextureData*, uint64_t> serialOf;
  std::unordered_map<uint64_t, zvkTextureData*> textureOf;
};

LiveTextures& liveTextures() {
  alignas(LiveTextures) static unsigned char storage[sizeof(LiveTextures)];
  static LiveTextures* registry = new (storage) LiveTextures;
  return *registry;
}

}  // namespace

void zvkListLiveTexture(zvkTextureData* texture) {
  if (!texture || !texture->serial) return;
  LiveTextures& r = liveTextures();
  std::lock_guard<std::mutex> hold(r.lock);
  auto old = r.serialOf.find(texture);
  if (old != r.serialOf.end()) r.textureOf.erase(old->second);
  r.serialOf[texture] = texture->serial;
  r.textureOf[texture->serial] = texture;
}

void zvkUnlistLiveTexture(zvkTextureData* texture) {
  if (!texture) return;
  LiveTextures& r = liveTextures();
  std::lock_guard<std::mutex> hold(r.lock);
  auto found = r.serialOf.find(texture);
  if (found == r.serialOf.end()) return;
  r.textureOf.erase(found->second);
  r.serialOf.erase(found);
  if (r.serialOf.empty()) {
    decltype(r.serialOf)().swap(r.serialOf);
    decltype(r.textureOf)().swap(r.textureOf);
  }
}

uint64_t zvkFindLiveTextureSerial(uint64_t address) {
  if (!address) return 0;
  LiveTextures& r = liveTextures();
  std::lock_guard<std::mutex> hold(r.lock);
  auto found = r.serialOf.find(reinterpret_cast<const zvkTextureData*>(static_cast<uintptr_t>(address)));
  return found == r.serialOf.end() ? 0 : found->second;
}

zvkTextureData* zvkFindTextureBySerial(uint64_t serial) {
  if (!serial) return nullptr;
  LiveTextures& r = liveTextures();
  std::lock_guard<std::mutex> hold(r.lock);
  auto found = r.textureOf.find(serial);
  return found == r.textureOf.end() ? nullptr : found->second;
}
