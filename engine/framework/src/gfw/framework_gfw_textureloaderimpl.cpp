#include "zu/gfw/textureloader.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "engine/zvk/src/zvk_texturefile.h"
#include "platform/gpu/types.h"
#include "zu/foundation/assert.h"
#include "zu/foundation/log.h"
#include "zu/fs/path.h"
#include "zu/gfx/device.h"
#include "zu/gfx/ies.h"
#include "zu/pack/packvar.h"

namespace zu::gfw {

namespace {

constexpr size_t kPathCapacity = zuPath::kCapacity;
constexpr uint32_t kIesResolution = 1024;
constexpr uint32_t kGreySolid = 0xFF808080u;

bool hasExtension(const char* path, const char* extension) {
  return strcasecmp(zuPath::extension(path), extension) == 0;
}

// The name rules of model textures and batches: joined to the base directory when one is given, else
// made absolute, then given the extension the build reads.
std::string modelTexturePath(const char* base, const char* name) {
  char path[kPathCapacity];
  if (base && *base) {
    zuPath::combine(path, base, name, sizeof path);
  } else {
    zuPath::absolute(path, name, sizeof path);
  }
  std::string out = path;
#ifdef TOV_RODUVA
  if (hasExtension(path, ".zutex")) {
    out += ".txb";
  } else if (!hasExtension(path, ".dds") && !hasExtension(path, ".ies")) {
    out += ".dds";
  }
#else
  if (!hasExtension(path, ".txb") && !hasExtension(path, ".ies")) out += ".txb";
#endif
  return out;
}

// What loadTexture looks for under a name: the engine's build makes it absolute and reads ".txb"
// (or ".ies") files; the game's build takes the name as it stands.
std::string loadPath(const char* name) {
#ifdef TOV_RODUVA
  return name;
#else
  char path[kPathCapacity];
  zuPath::absolute(path, name, sizeof path);
  std::string out = path;
  if (!hasExtension(path, ".txb") && !hasExtension(path, ".ies")) out += ".txb";
  return out;
#endif
}

bool isMovie(const char* name) {
  return hasExtension(name, ".mov") || hasExtension(name, ".avi") || hasExtension(name, ".mp4");
}

// A file small enough for a file image (whose size field has 30 bits); a larger one is refused with
// a line rather than read cut short. Missing files pass: the read itself reports them.
bool withinFileLimit(const char* path) {
  const int64_t size = zuPath::fileSize(path);
  if (size < zuTextureLoaderImpl::kMaxFileSize) return true;
  zuLogError("<zuTextureLoaderImpl::loadTexture()> file too large for a texture (%lld bytes): %s",
             static_cast<long long>(size), path);
  return false;
}

zuMemoryBuffer::Handle readWhole(const char* path) {
  zuMemoryBuffer::Handle file;
  if (!withinFileLimit(path)) return file;
  zuFileProvider::open(file, path, 0, 16);
  if (file && file->size() == 0) file.reset();
  return file;
}

// The built-in cube stand-in: a 32 x 32 BC1 cube map, every block the same mid grey.
const std::vector<uint8_t>& cubePlaceholder() {
  static const std::vector<uint8_t> image = [] {
    std::vector<uint8_t> out(128, 0);
    const auto put = [&out](size_t at, uint32_t v) { std::memcpy(out.data() + at, &v, 4); };
    put(0, 0x20534444);   // "DDS "
    put(4, 124);
    put(8, 0x1007);
    put(12, 32);
    put(16, 32);
    put(76, 32);
    put(80, 0x4);
    put(84, 0x31545844);  // "DXT1"
    put(108, 0x1008);
    put(112, 0xFE00);
    static const uint8_t block[8] = {0x10, 0x84, 0xEF, 0x7B, 0xAA, 0xBA, 0xAA, 0xAE};
    for (int i = 0; i < 6 * 64; ++i) out.insert(out.end(), block, block + 8);
    return out;
  }();
  return image;
}

zuGrab<zuTexture> madeOrNull(zuGrab<zuTexture> texture) {
  if (texture && !texture->getZvkTexture()) texture.reset();
  return texture;
}

zuGrab<zuTexture> placeholder(zuDevice* device, bool cube, const char* path) {
  zuGrab<zuTexture> texture(new zuTexture);
  if (cube) {
    const std::vector<uint8_t>& image = cubePlaceholder();
    texture->createFromDDSMemory(device, image.data(), uint32_t(image.size()), 0, path);
  } else {
    texture->createSolid(device, kGreySolid, path);
  }
  return madeOrNull(std::move(texture));
}

#ifdef TOV_RODUVA
uint32_t read32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Shapes of DDS images that the GPU layer would refuse deep inside its texture creation (a cube that
// is not square, misses faces or is an array or a volume, an array of volumes, more levels than the
// size has): refused here first, with the DDS loader's own line, before any zvk call.
bool ddsShapeSupported(const uint8_t* b, size_t size) {
  if (size < 128 || read32(b) != 0x20534444 || read32(b + 4) != 124 || read32(b + 76) != 32) return true;
  const uint32_t flags = read32(b + 8), height = read32(b + 12), width = read32(b + 16), depth = read32(b + 24);
  const uint32_t mips = read32(b + 28), caps2 = read32(b + 112);
  const bool dx10 = (read32(b + 80) & 0x4) && read32(b + 84) == 0x30315844;   // "DX10"
  const uint32_t arraySize = dx10 && size >= 148 ? read32(b + 140) : 1;
  const bool volume = flags & 0x00800000;
  const bool cube = caps2 & 0xFE00;
  bool ok = true;
  if (cube) ok = (caps2 & 0xFE00) == 0xFE00 && width == height && !volume && arraySize <= 1;
  if (volume && depth > 1 && arraySize > 1) ok = false;
  uint32_t largest = std::max(width, height);
  if (volume) largest = std::max(largest, depth);
  uint32_t chain = 1;
  for (; largest > 1; largest >>= 1) ++chain;
  if (mips > chain) ok = false;
  if (!ok) zuLogError("<DEBUG_ASSERT> false && !\"Error: createTextureFromDDS (ERROR_NOT_SUPPORTED)\"");
  return ok;
}
#endif

// Host decoding of the image that a missing texture file stands for: P minus its last extension.
zuGrab<zuTexture> decodeWithHost(zuDevice* device, const char* path, const zuImageDecoder& decoder) {
  if (!decoder || zuPath::isFile(path)) return {};
  char imagePath[kPathCapacity];
  zuPath::replaceExtension(imagePath, path, "", sizeof imagePath);
  const int64_t size = zuPath::fileSize(imagePath);
  if (size <= 0) return {};
  if (decoder(nullptr, nullptr, 0, imagePath) != 0) return {};
  zuMemoryBuffer::Handle file = readWhole(imagePath);
  if (!file) return {};
  zuDecodedImage data;
  const int result = decoder(&data, file->data(), int(file->size()), imagePath);
  zuMemoryBuffer::Handle pixels;
  if (data.pixels) {
    pixels = zuMemoryBuffer::Handle(data.pixels);
    data.pixels->release();   // the decoder's reference, now held by `pixels`
  }
  if (result != 0) return {};
  // The block must hold every texel the format and size need: the GPU reads that many bytes.
  bool whole = pixels && 0 < data.width && 0 < data.height;
  if (whole) whole = uint32_t(data.width) <= platform::gpu::kMaxTextureSize &&
                     uint32_t(data.height) <= platform::gpu::kMaxTextureSize;
  if (whole) {
    // In bands of 4096 rows, so that no band's size passes 32 bits.
    uint64_t need = 0;
    for (uint32_t row = 0; row < uint32_t(data.height); row += 4096) {
      const zvkExtent3D band{uint32_t(data.width), std::min(4096u, uint32_t(data.height) - row), 1};
      need += zvkGetFormatDataSize(static_cast<zvkFormat>(data.format), &band, 1);
    }
    whole = need > 0 && need <= pixels->size();
  }
  if (!whole) {
    zuAssertionFailure("data.pixels && 0 < data.width && 0 < data.height && \"<TextureLoader> 画像デコードに失敗している\"",
                       __FILE__, __LINE__);
    return {};
  }
  zuGrab<zuTexture> texture(new zuTexture);
  texture->create2DWithData(device, static_cast<zvkFormat>(data.format), uint32_t(data.width), uint32_t(data.height),
                            pixels->data(), imagePath);
  return madeOrNull(std::move(texture));
}

zuGrab<zuTexture> loadTxb(zuDevice* device, const char* path, const zuImageDecoder& decoder, bool placeholderMode) {
  if (zuGrab<zuTexture> decoded = decodeWithHost(device, path, decoder)) return decoded;
  zuMemoryBuffer::Handle file = readWhole(path);
  if (!file) return {};
#ifdef TOV_RODUVA
  (void)placeholderMode;   // the game's build has no stand-in for ".txb" files
  zvkCreateTextureArgs args{zvkCREATE_TEXTURE_ARGS_CODE, {}, file->size(), file->data(), path};
  zvkTextureData* made = nullptr;
  if (zvkCreateTextureFromFileImage(device->getZvkInstance(), &args, &made) != zvkSUCCESS) return {};
#else
  if (placeholderMode) {
    const zuPackVar root = zuPackVar::fromBytes(file->data(), file->size());
    const bool cube = root.isok() && root.validate() && root.find(zuKey("cube")).toBool(false);
    return placeholder(device, cube, path);
  }
  zvkCreateTextureArgs args{zvkCREATE_TEXTURE_ARGS_CODE, {}, file->size(), file->data(), path};
  zvkTextureData* made = nullptr;
  const zvkStatus status =
      zvkCreateTextureFromFile(device->getZvkInstance(), &args, &made, device->getMaxTextureSize(path));
  if (status != zvkSUCCESS) {
    zuLogError("テクスチャ生成に失敗しました (%d: %s)", int(status), path);
    return {};
  }
#endif
  zuGrab<zuTexture> texture(new zuTexture);
  texture->createFromZvkTexture(device, made, false, true, path);
  if (!texture->getZvkTexture()) zvkDestroyTexture(made);
  return madeOrNull(std::move(texture));
}

#ifdef TOV_RODUVA
zuGrab<zuTexture> loadDds(zuDevice* device, const char* path, const zuImageDecoder& decoder, bool placeholderMode) {
  if (zuGrab<zuTexture> decoded = decodeWithHost(device, path, decoder)) return decoded;
  zuMemoryBuffer::Handle file = readWhole(path);
  if (!file) return {};
  const uint8_t* bytes = static_cast<const uint8_t*>(file->data());
  if (placeholderMode) return placeholder(device, file->size() >= 116 && (read32(bytes + 112) & 0x200), path);
  if (!ddsShapeSupported(bytes, file->size())) return {};
  zuGrab<zuTexture> texture(new zuTexture);
  if (!texture->createFromDDSMemory(device, bytes, file->size(), 0, path)) return {};
  return madeOrNull(std::move(texture));
}
#endif

zuGrab<zuTexture> loadIes(zuDevice* device, const char* path) {
  const char* profile = path;
  if (!zuPath::isFile(path)) {
    // A profile served from a pack is found under the name the file provider registered for it.
    if (const char* registered = zuFileProvider::findPath(zuFileKey::of(path), path)) profile = registered;
  }
  return createIESTexture(device, profile, kIesResolution);
}

}  // namespace

// ---- construction ------------------------------------------------------------------------------

zuTextureLoaderImpl::zuTextureLoaderImpl(zuDevice* device, bool placeholderMode)
    : device_(device), placeholderMode_(placeholderMode) {
  zuStonPtr<zuTextureLoader>::set(this);
  zuStonPtr<zuTextureReleaseListener>::set(this);
  jobs_.initialize("texture loader", 32, -1);
}

zuTextureLoaderImpl::~zuTextureLoaderImpl() {
  terminate();
  jobs_.stop();
  std::lock_guard<std::mutex> hold(mutex_);
  imageDecoder_.reset();
  for (auto& [identity, entry] : textures_) delete entry;
  textures_.clear();
  zuStonPtr<zuTextureReleaseListener>::clear(this);
  zuStonPtr<zuTextureLoader>::clear(this);
}

void zuTextureLoaderImpl::terminate() {
  std::lock_guard<std::mutex> hold(mutex_);
  if (!textures_.empty()) zuAssertionFailure("m_.textures.empty()", __FILE__, __LINE__);
  models_.clear();
}

size_t zuTextureLoaderImpl::tableSize() {
  std::lock_guard<std::mutex> hold(mutex_);
  return textures_.size();
}

void zuTextureLoaderImpl::drop(Entry* entry) {
  if (--entry->count == 0) delete entry;
}

void zuTextureLoaderImpl::unlist(const zuFileIdentity& identity, Entry* entry) {
  auto found = textures_.find(identity);
  if (found == textures_.end() || found->second != entry) return;
  textures_.erase(found);
  drop(entry);
}

// ---- the file layer ----------------------------------------------------------------------------

zuGrab<zuTexture> zuTextureLoaderImpl::loadFile(zuDevice* device, const char* path, const zuImageDecoder& decoder,
                                                bool placeholderMode) {
  if (!device || !path) return {};
  if (hasExtension(path, ".ies")) return loadIes(device, path);
#ifdef TOV_RODUVA
  if (hasExtension(path, ".dds")) return loadDds(device, path, decoder, placeholderMode);
  if (hasExtension(path, ".txb")) return loadTxb(device, path, decoder, placeholderMode);
  zuLogError("形式不明のテクスチャがリクエストされました(%s)", path);
  return {};
#else
  return loadTxb(device, path, decoder, placeholderMode);
#endif
}

// ---- single loads ------------------------------------------------------------------------------

zuGrab<zuTexture> zuTextureLoaderImpl::findTexture(const char* path) {
  if (!path) return {};
  const zuFileIdentity identity = zuFileIdentity::of(path);
  std::lock_guard<std::mutex> hold(mutex_);
  auto found = textures_.find(identity);
  if (found == textures_.end()) return {};
  zuTexture* texture = found->second->texture;
  // A texture whose last holder has let go is on its way out: never handed out again.
  if (!texture || !texture->tryGrab()) return {};
  return zuAdoptGrab(texture);
}

zuGrab<zuTexture> zuTextureLoaderImpl::loadTexture(const char* name) {
  if (!name || !*name) {
    zuLogError("<zuTextureLoaderImpl::loadTexture()> テクスチャ読み込みに失敗した");
    return {};
  }
  const std::string path = loadPath(name);
  return load(path.c_str(), zuFileIdentity::of(path.c_str()));
}

zuGrab<zuTexture> zuTextureLoaderImpl::load(const char* path, const zuFileIdentity& identity) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (auto found = textures_.find(identity); found != textures_.end(); found = textures_.find(identity)) {
    Entry* entry = found->second;
    ++entry->count;
    loaded_.wait(lock, [entry] { return entry->done; });
    zuTexture* texture = entry->texture;
    if (texture && texture->getZvkTexture() && texture->tryGrab()) {
      drop(entry);
      return zuAdoptGrab(texture);
    }
    if (!entry->failed) {
      // Loaded, but its last holder has let go since (it is being destroyed, or already forgotten):
      // the file is read again below. The entry lets go of it at once: a waiter still holding the
      // entry must not look at a texture that its collection frees without finding it listed.
      entry->texture = nullptr;
      unlist(identity, entry);
      drop(entry);
      continue;
    }
    // The load failed: the last requester to see it removes the entry, so the next one retries.
    if (entry->count == 2) unlist(identity, entry);
    drop(entry);
    return {};
  }
  Entry* entry = new Entry;
  entry->count = 2;   // the table's and this load's
  textures_[identity] = entry;
  const zuImageDecoder decoder = imageDecoder_;
  lock.unlock();

  zuGrab<zuTexture> texture = loadFile(device_, path, decoder, placeholderMode_);

  lock.lock();
  entry->done = true;
  if (texture) {
    entry->texture = texture.get();
    drop(entry);
    loaded_.notify_all();
    return texture;
  }
  zuLogError("<zuTextureLoaderImpl::loadTexture()> テクスチャ読み込みに失敗した");
  entry->failed = true;
  if (entry->count == 2) unlist(identity, entry);
  drop(entry);
  loaded_.notify_all();
  return {};
}

zuGrab<zuTexture> zuTextureLoaderImpl::loadModelTexture(const zuFileKey& model, const char* name) {
  if (model == zuFileKey{}) return loadTexture(name);
  std::string path;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    auto found = models_.find(model);
    if (found == models_.end()) {
      zuLogWarn("<zuTextureLoaderImpl::loadModelTexture()> 事前予告無しのテクスチャ読み込みが発行された。バグの予感。");
      return {};
    }
    path = modelTexturePath(found->second.c_str(), name);
  }
  return loadTexture(path.c_str());
}

void zuTextureLoaderImpl::forgetTexture(zuTexture* texture) {
  if (!texture) return;
  std::lock_guard<std::mutex> hold(mutex_);
  for (auto it = textures_.begin(); it != textures_.end(); ++it) {
    if (it->second->texture != texture) continue;
    Entry* entry = it->second;
    entry->texture = nullptr;
    textures_.erase(it);
    drop(entry);
    return;
  }
}

bool zuTextureLoaderImpl::resolveModelTexturePath(char* buffer, const char* name, const zuFileKey& model,
                                                  size_t size) {
  if (!buffer || size == 0) return false;
  std::lock_guard<std::mutex> hold(mutex_);
  auto found = models_.find(model);
  if (found == models_.end()) {
    buffer[0] = 0;
    return false;
  }
  zuPath::combine(buffer, found->second.c_str(), name, size);
  return true;
}

zuImageDecoder zuTextureLoaderImpl::getImageDecoder() {
  std::lock_guard<std::mutex> hold(mutex_);
  return imageDecoder_;
}

void zuTextureLoaderImpl::setImageDecoder(const zuImageDecoder& decoder) {
  zuImageDecoder old;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    old = imageDecoder_;
    imageDecoder_ = decoder;
  }
}

// ---- batches and models ------------------------------------------------------------------------

std::vector<zuGrab<zuTexture>> zuTextureLoaderImpl::loadTextures(const char* const* names, size_t count) {
  return batch(nullptr, names, count);
}

std::vector<zuGrab<zuTexture>> zuTextureLoaderImpl::batch(const char* base, const char* const* names, size_t count) {
  struct Batch {
    std::mutex mutex;
    std::condition_variable finished;
    size_t pending = 0;
    std::vector<std::pair<zuFileIdentity, Entry*>> failures;
  } state;
  std::vector<zuGrab<zuTexture>> result(count);
  // Single loads and other batches wait until this one is over; its jobs never take the mutex.
  std::unique_lock<std::mutex> lock(mutex_);
  const zuImageDecoder decoder = imageDecoder_;
  state.pending = count;
  size_t posted = 0;
  const auto finishOne = [&state] {
    std::lock_guard<std::mutex> hold(state.mutex);
    if (--state.pending == 0) state.finished.notify_all();
  };
  for (size_t n = 0; n < count; ++n) {
    const char* name = names ? names[n] : nullptr;
    if (!name || !*name || isMovie(name)) {   // movie textures belong to the model's movie players
      finishOne();
      continue;
    }
    const std::string path = modelTexturePath(base, name);
    zuFileIdentity identity = zuFileIdentity::of(path.c_str());
    if (textures_.count(identity)) {
      finishOne();
      continue;
    }
    Entry* entry = new Entry;
    entry->done = true;
    entry->count = 1;
    textures_[identity] = entry;
    const size_t slot = posted++;
    jobs_.enqueue(
        [this, &state, &result, &decoder, &finishOne, entry, slot, path, identity](void*) {
          zuGrab<zuTexture> texture = loadFile(device_, path.c_str(), decoder, placeholderMode_);
          if (texture) {
            entry->texture = texture.get();
            result[slot] = std::move(texture);
          } else {
            std::lock_guard<std::mutex> hold(state.mutex);
            state.failures.emplace_back(identity, entry);
          }
          finishOne();
        },
        nullptr);
  }
  {
    std::unique_lock<std::mutex> wait(state.mutex);
    state.finished.wait(wait, [&state] { return state.pending == 0; });
  }
  for (const auto& [identity, entry] : state.failures) {
    entry->failed = true;
    unlist(identity, entry);
  }
  loaded_.notify_all();
  return result;
}

std::vector<zuGrab<zuTexture>> zuTextureLoaderImpl::registerModel(const zuFileKey& model,
                                                                  const char* const* textureNames, size_t count,
                                                                  const char* directory) {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    char absolute[kPathCapacity];
    zuPath::absolute(absolute, directory ? directory : "", sizeof absolute);
    models_[model] = absolute;
  }
  if (count == 0) return {};
  std::string base;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    base = models_[model];
  }
  return batch(base.c_str(), textureNames, count);
}

void zuTextureLoaderImpl::unregisterModel(const zuFileKey& model) {
  std::lock_guard<std::mutex> hold(mutex_);
  models_.erase(model);
}

}  // namespace zu::gfw
