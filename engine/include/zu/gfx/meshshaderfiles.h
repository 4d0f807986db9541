#pragma once

// The files behind the mesh shader numbers: the scene's common resources load these, in this order,
// under "res://shaders/", and mesh set-up selects them by number.

#include <cstdint>

namespace zu::gfx::scene {

extern const char* const kMeshVertexShaderFiles[42];
extern const char* const kMeshPixelShaderFiles[23];
extern const char* const kMeshGeometryShaderFiles[1];
extern const char* const kMeshHullShaderFiles[3];
extern const char* const kMeshDomainShaderFiles[4];
extern const char* const kMeshComputeShaderFiles[4];

}  // namespace zu::gfx::scene
