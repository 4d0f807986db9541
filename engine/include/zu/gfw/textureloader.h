#pragma once

// The texture loader: the one service that turns texture names into GPU textures. It keeps a table
// of the files it has loaded (so a second request shares the first texture), batch-loads model
// textures on its own workers, and hands plain images (PNG and the like) to the host's decoder.
// The graphics manager makes the one loader; everything else reaches it through
// zuStonPtr<zuTextureLoader>.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "zu/foundation/callback.h"
#include "zu/foundation/jobmanager.h"
#include "zu/foundation/memorybuffer.h"
#include "zu/fs/fileprovider.h"
#include "zu/gfx/texture.h"

class zuDevice;

namespace zu::gfw {

// What a decoder fills: the texels in a block (one reference handed over), their zvk format code and
// the size. Cleared before every call.
struct zuDecodedImage {
  zuMemoryBuffer* pixels = nullptr;
  uint32_t format = 0;
  int32_t width = 0;
  int32_t height = 0;
};

// decode(out, bytes, size, name): 0 for success. Called first as (null, null, 0, name) to ask whether
// the decoder takes the file at all (0: it does).
using zuImageDecoderSignature = int(zuDecodedImage* out, const void* data, int size, const char* name);
using zuImageDecoder = zuCallback<zuImageDecoderSignature>;

class zuTextureLoader {
public:
  virtual ~zuTextureLoader() = default;
  // The texture loaded under exactly this path (no name rules applied; scheme or absolute form and
  // letter case do not matter), or null when absent or still loading.
  virtual zuGrab<zuTexture> findTexture(const char* path) = 0;
  // Loads one texture by name (or shares the one already loaded); null on failure, logged.
  virtual zuGrab<zuTexture> loadTexture(const char* name) = 0;
  // Loads the names in parallel: `count` entries, the loaded textures first in posting order, then
  // nulls (skipped names, failures and names already in the table).
  virtual std::vector<zuGrab<zuTexture>> loadTextures(const char* const* names, size_t count) = 0;
  // Loads a texture named relative to a registered model; a zero key is a plain load.
  virtual zuGrab<zuTexture> loadModelTexture(const zuFileKey& model, const char* name) = 0;
  // Drops the table entry of a texture whose GPU texture goes away.
  virtual void forgetTexture(zuTexture* texture) = 0;
  // The model's directory joined with the name (no extension added); false and "" for an unknown model.
  virtual bool resolveModelTexturePath(char* buffer, const char* name, const zuFileKey& model, size_t size) = 0;
  virtual zuImageDecoder getImageDecoder() = 0;
  // Installs the decoder; an empty one removes it.
  virtual void setImageDecoder(const zuImageDecoder& decoder) = 0;
};

class zuTextureLoaderImpl final : public zuTextureLoader,
                                  public zuTextureReleaseListener,
                                  public zuMemoryAllocatable<zuTextureLoaderImpl> {
public:
  using zuMemoryAllocatable<zuTextureLoaderImpl>::operator new;
  using zuMemoryAllocatable<zuTextureLoaderImpl>::operator delete;

  // Files from this size on are refused: a file image's size field holds 30 bits.
  static constexpr int64_t kMaxFileSize = int64_t(1) << 30;

  // Registers the loader in its slots and starts the "texture loader" workers (one per hardware
  // thread). In placeholder mode every texture file gives a grey stand-in instead of its texels.
  zuTextureLoaderImpl(zuDevice* device, bool placeholderMode);
  ~zuTextureLoaderImpl() override;
  zuTextureLoaderImpl(const zuTextureLoaderImpl&) = delete;
  zuTextureLoaderImpl& operator=(const zuTextureLoaderImpl&) = delete;

  zuGrab<zuTexture> findTexture(const char* path) override;
  zuGrab<zuTexture> loadTexture(const char* name) override;
  std::vector<zuGrab<zuTexture>> loadTextures(const char* const* names, size_t count) override;
  zuGrab<zuTexture> loadModelTexture(const zuFileKey& model, const char* name) override;
  void forgetTexture(zuTexture* texture) override;
  bool resolveModelTexturePath(char* buffer, const char* name, const zuFileKey& model, size_t size) override;
  zuImageDecoder getImageDecoder() override;
  void setImageDecoder(const zuImageDecoder& decoder) override;
  void onTextureReleased(zuTexture* texture) override { forgetTexture(texture); }

  // Remembers the model's texture directory and batch-loads the texture names its data lists; the
  // caller keeps the textures until the model is built, so the model's own requests find them.
  std::vector<zuGrab<zuTexture>> registerModel(const zuFileKey& model, const char* const* textureNames, size_t count,
                                               const char* directory);
  void unregisterModel(const zuFileKey& model);
  // Every texture must be gone by now; forgets the models.
  void terminate();

  // Entries of the texture table (loaded or loading), for tests.
  size_t tableSize();
  int workerCount() const { return jobs_.workerCount(); }

  // The file layer's load of one resolved path (".txb", ".ies", and ".dds" in the game's build): the
  // texture, or null. Public for the fuzz driver.
  static zuGrab<zuTexture> loadFile(zuDevice* device, const char* path, const zuImageDecoder& decoder,
                                    bool placeholderMode);

private:
  struct Entry {
    zuTexture* texture = nullptr;   // not owned; null while loading or after a failure
    bool done = false;
    bool failed = false;            // the load gave nothing (a texture forgotten since is not a failure)
    int32_t count = 0;              // holders, the table among them; changed under mutex_
  };
  using Table = std::map<zuFileIdentity, Entry*>;

  zuGrab<zuTexture> load(const char* path, const zuFileIdentity& identity);
  std::vector<zuGrab<zuTexture>> batch(const char* base, const char* const* names, size_t count);
  // Drops one holder of the entry (mutex_ held); the last one frees it.
  static void drop(Entry* entry);
  // Removes the table's hold when the identity still names this entry (mutex_ held).
  void unlist(const zuFileIdentity& identity, Entry* entry);

  std::mutex mutex_;
  std::condition_variable loaded_;
  zuDevice* device_;
  zuJobManager jobs_;
  std::map<zuFileKey, std::string> models_;
  Table textures_;
  zuImageDecoder imageDecoder_;
  bool placeholderMode_;
};

}  // namespace zu::gfw
