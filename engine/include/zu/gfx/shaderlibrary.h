#pragma once

// The built-in compiled-shader table and the lookup every renderer uses to obtain shader code by its
// resource name ("res://shaders/box.vso"). Entries are added by the build's generated table when the
// library loads; a name that is not built in is read from a file beside the resources.
//
// The extension names the stage: ".vso", ".hso", ".dso", ".gso" and ".cso" hold one SPIR-V module;
// ".pso" holds a shader pack (the SPIR-V module under "shader"/"vk" with its texture and sampler
// reflection).

#include <cstddef>
#include <cstdint>

#include "zu/foundation/memorybuffer.h"

struct zuShaderLibraryEntry {
  char name[64];
  uint32_t hash;   // CRC-32 of the name
  const uint8_t* code;
  uint32_t size;
};

constexpr size_t zuShaderLibraryCapacity = 512;

// Adds a built-in entry; the name is cut to 63 characters. Only the generated table calls it, from
// its static initializer. False when the table is full.
bool zuShaderLibraryAdd(const char* name, const void* code, uint32_t size);
size_t zuShaderLibraryCount();
const zuShaderLibraryEntry* zuShaderLibraryEntries();

// The code of the named shader: a read-only block over the built-in entry, or the bytes of the file
// (x.pso -> x.pso.zushader, x.vso -> x.dx11.vso). Null when the name has no "." or the file is missing.
zuMemoryBuffer::Handle findShaderBinary(const char* name);
// As findShaderBinary, but a shader neither built in nor in a file gives null without a line or an
// assertion: for tables that hold entries not every build has.
zuMemoryBuffer::Handle findShaderBinaryIfPresent(const char* name);
