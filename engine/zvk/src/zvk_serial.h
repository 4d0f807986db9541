#pragma once

// Creation serials of zvk textures and shaders. Each successful creation (a texture re-created by
// zvkResizeTexture included) takes the next value of one process-wide 64-bit counter, so a serial
// names one object for the life of the process even when a later object reuses its memory; caches
// key on it where an address could come back. Serials start at 1; 0 is never given. Not exported.

#include <cstdint>

#include "zu/zvk/zvk.h"

uint64_t zvkNextCreationSerial();

// 0 for null.
uint64_t zvkGetTextureSerial(const zvkTextureData* texture);
uint64_t zvkGetShaderSerial(const zvkShaderData* shader);

// The registry behind zvkFindLiveTextureSerial: a texture joins it when it has been created (or
// re-created) and leaves it before its storage is released.
void zvkListLiveTexture(zvkTextureData* texture);
void zvkUnlistLiveTexture(zvkTextureData* texture);
