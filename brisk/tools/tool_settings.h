#pragma once

#include <cstdio>

#include "brisk/fw/client/clientallocator.h"
#include "brisk/fw/util/systemconfig.h"

namespace brisk::tools {

// Applies the key settings of a configuration file ("brisk_keys"), as the game does at start-up.
inline bool applyConfigurationKeys(const char* path) {
  fw::client::ClientAllocator::createClientPool();
  fw::util::SystemConfig config("brisk.config", path);
  if (!config.loadTree()) {
    std::fprintf(stderr, "cannot read the configuration %s\n", path);
    return false;
  }
  fw::util::applyKeySettingOverrides(config);
  return true;
}

}  // namespace brisk::tools
