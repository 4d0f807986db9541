#include "brisk/fw/json/jsonmanager.h"

#include "brisk/fw/util/stringutil.h"

namespace brisk::fw::json {
namespace {
bool sJanssonIsInitialized_ = false;
}

void JsonManager::initialize() {
  if (sJanssonIsInitialized_) reportAssertion("fw/json/JsonManager", __LINE__, nullptr, "!sJanssonIsInitialized_");
  sJanssonIsInitialized_ = true;
}

void JsonManager::finalize() {
  if (!sJanssonIsInitialized_) reportAssertion("fw/json/JsonManager", __LINE__, nullptr, "sJanssonIsInitialized_");
  sJanssonIsInitialized_ = false;
}

bool JsonManager::isInitialized() { return sJanssonIsInitialized_; }

}  // namespace brisk::fw::json
