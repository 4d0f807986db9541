#pragma once

// A host that keeps its data in its own containers replaces how the engine touches files: every
// whole-file read, streamed read, size query and existence test then goes through these functions.
// Paths handed to them are absolute file-system paths in UTF-8. Install the table before the first
// instance is created; it cannot be removed, only replaced by another complete table.

#include <cstdint>

#include "zu/foundation/api.h"
#include "zu/tov/tov.h"

struct tovFileProviderOverrideArgs {
  uint32_t version;   // 1000, or 1001 for the record that ends with `extension`
  void* userData;     // handed back unchanged as every function's first argument
  // A stream for reading, null when the file cannot be opened (an open file is never null).
  void* (*open)(void* userData, const char* path);
  void (*close)(void* userData, void* stream);
  // Bytes read, 0 at the end.
  int64_t (*read)(void* userData, void* stream, void* buffer, uint32_t length);
  // Always from the start (origin 0).
  void (*seek)(void* userData, void* stream, uint64_t offset, int32_t origin);
  // Bytes; negative when there is no such file.
  int32_t (*size)(void* userData, const char* path);
  bool (*exists)(void* userData, const char* path);
  bool (*isDirectory)(void* userData, const char* path);
};

// The version 1001 record: the same fields and one more that the engine keeps and does not use.
struct tovFileProviderOverrideArgs1001 {
  tovFileProviderOverrideArgs base;
  void* extension;
};

#ifdef TOV_RODUVA
constexpr uint32_t tovFILE_PROVIDER_OVERRIDE_ARGS_VERSION = 1001;
#else
constexpr uint32_t tovFILE_PROVIDER_OVERRIDE_ARGS_VERSION = 1000;
#endif

// 0 when the record was taken (an incomplete table is logged and the earlier one stays); -96 for a
// version it does not know; -100 for a null record.
ZU_API tovStatus tovSetFileProviderOverrideFunctions(const tovFileProviderOverrideArgs* args);
