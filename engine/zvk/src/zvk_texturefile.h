#pragma once

// `.txb` texture files inside the engine: the reader with a size limit, for the texture loader.

#include <cstdint>
#include <vector>

#include "zu/zvk/zvk.h"

class zuPackVar;

// Reads the image at args->data (args->dataSize bytes, a pack tagged "Texture") and creates the
// texture; top mip levels are dropped while the larger of width and height exceeds maxSize
// (0xFFFFFFFF: no limit).
zvkStatus zvkCreateTextureFromFile(zvkInstanceData* instance, const zvkCreateTextureArgs* args,
                                   zvkTextureData** result, uint32_t maxSize);

// Fills `args` (a prepared 1802 record) from the pack's root; the texel data goes into `bytes`,
// which args->data then points into (a single level the image holds whole is pointed to where it
// lies in the image).
zvkStatus createTextureArgsFromTxb(zvkInstanceData* instance, const zuPackVar& root, zvkCreateTextureArgs* args,
                                   std::vector<uint8_t>& bytes, uint32_t maxSize);
