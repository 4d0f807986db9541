// The workspace configuration, loaded from a pack, JSON or YAML file and read by key.

#include "zu/foundation/configmanager.h"

#include <cstring>

#include "zu/foundation/assert.h"
#include "zu/foundation/log.h"
#include "zu/foundation/memorybuffer.h"
#include "zu/fs/fileprovider.h"
#include "zu/fs/path.h"
#include "zu/pack/jsonserializer.h"
#include "zu/pack/packapi.h"
#include "zu/pack/yamlserializer.h"

zuConfigManager* zuConfigManager::instance_s = nullptr;


zuConfigManager::zuConfigManager(const char* path) {
  if (zuASSERT(nullptr == instance_s)) instance_s = this;
  load(path);
}

zuConfigManager::~zuConfigManager() {
  if (zuASSERT(this == instance_s)) instance_s = nullptr;
  config_.reset();
  path_.assign(nullptr);
}

void zuConfigManager::load(const char* path) {
  config_.reset();
  path_.assign(nullptr);
  if (!path) return;

  const char* ext = zuPath::extension(path);
  if (!ext) ext = "";
  zuMemoryBuffer::Handle pack;
  if (!std::strcmp(ext, ".yaml") || !std::strcmp(ext, ".conf") || !std::strcmp(ext, ".json")) {
    zuMemoryBuffer::Handle text;
    zuFileProvider::open(text, path, 1, 16);
    if (!text || text->size() == 0) return;
    const char* chars = static_cast<const char*>(text->data());
    pack = !std::strcmp(ext, ".json") ? zuPackJsonSerializer::load(chars, int64_t(text->size()) - 1, false, -1)
                                      : zuPackYamlSerializer::load(chars, int64_t(text->size()) - 1, false, -1);
  } else if (!std::strcmp(ext, ".zpk")) {
    zuFileProvider::open(pack, path, 0, 16);
  }
  if (!pack) return;

  zuPackVar root = zuPackVar::fromBuffer(pack.get());
  if (!root.isok()) return;
  config_ = root;
  path_.assign(path);
  zuLog(zuLOG_DEBUG, "config: %s", path);
}

zuPackVar zuConfigManager::get(const zuKey& key) {
  if (!instance_s || !instance_s->config_.isok() || key.hash == 0) return zuPackVar();
  return instance_s->config_.findValue(key);
}
