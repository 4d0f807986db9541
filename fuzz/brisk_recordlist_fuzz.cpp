// The record-list reader over any bytes: records outside the list or of the wrong shape are skipped.
#include <cstdint>

#include "brisk/fw/db/databaseobject.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  brisk::fw::db::readRecordList(data, size);
  return 0;
}
