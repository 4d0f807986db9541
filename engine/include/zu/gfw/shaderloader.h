#pragma once

// Shader files (".zushader" packs of a material's shaders and parameters) read once and shared:
// every user of a file gets the same bytes and gives them back with release; the file's memory goes
// with its last user. Reached through zuStonPtr<zuShaderLoader> while the graphics manager lives.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "zu/foundation/lockfile.h"
#include "zu/foundation/memorybuffer.h"
#include "zu/foundation/singleton.h"
#include "zu/fs/fileprovider.h"

namespace zu::gfw {

class zuShaderLoader {
public:
  virtual ~zuShaderLoader() { zuStonPtr<zuShaderLoader>::clear(this); }
  zuShaderLoader(const zuShaderLoader&) = delete;
  zuShaderLoader& operator=(const zuShaderLoader&) = delete;

  // A custom shader under "ws://customshaders" by the short name of its file (up to the first '.').
  virtual const void* loadByName(const zuShortName32& name) = 0;
  // A shader named by a model (relative to the model's registered folder), a custom shader named
  // "<base>.fx", or with an all-zero model key a path as given. Null when there is none.
  virtual const void* load(const zuFileKey& model, const char* name) = 0;
  // Gives back one use of bytes handed out by a load.
  virtual void release(const void* data) = 0;
  // The length of bytes handed out by a load (0 for bytes it did not hand out).
  virtual size_t sizeOf(const void*) { return 0; }
  // The model's folder and the name joined into `buffer`; false (and an empty text) for an
  // unregistered model.
  virtual bool resolveModelShaderPath(char* buffer, const char* name, const zuFileKey& model, size_t size) = 0;

protected:
  zuShaderLoader() { zuStonPtr<zuShaderLoader>::set(this); }
};

class zuShaderLoaderImpl final : public zuShaderLoader, public zuMemoryAllocatable<zuShaderLoaderImpl> {
public:
  using zuMemoryAllocatable<zuShaderLoaderImpl>::operator new;
  using zuMemoryAllocatable<zuShaderLoaderImpl>::operator delete;

  zuShaderLoaderImpl() = default;
  ~zuShaderLoaderImpl() override;

  const void* loadByName(const zuShortName32& name) override;
  const void* load(const zuFileKey& model, const char* name) override;
  size_t sizeOf(const void* data) override;
  void release(const void* data) override;
  bool resolveModelShaderPath(char* buffer, const char* name, const zuFileKey& model, size_t size) override;

  // Records the folder a model's shader names are relative to (made absolute); a second call for
  // the model replaces it.
  void registerModel(const zuFileKey& model, const char* directory);
  // Every shader must have been released (asserted); forgets the models.
  void terminate();

  // Shader files held now.
  size_t loadedCount();

private:
  struct Entry {
    zuMemoryBuffer::Handle block;
    int32_t count = 0;
  };

  const void* loadFromFile_(const char* path);
  // The first file under "ws://customshaders" matching the pattern that `accept` takes, or "".
  template <class Accept>
  static std::string findCustomShader(const char* pattern, Accept accept);

  // Guards both tables and the lock table; a file's own lock serialises reading that file.
  std::mutex mutex_;
  std::map<zuFileKey, std::string> models_;
  // A file is known by its key and its path, so that two files sharing a key stay two entries.
  std::map<zuFileIdentity, Entry> shaders_;
  std::map<zuFileIdentity, std::unique_ptr<std::mutex>> fileLocks_;
};

}  // namespace zu::gfw
