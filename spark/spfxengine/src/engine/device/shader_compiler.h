#pragma once

// The run-time HLSL compiler of the kit device. Its entry points are declared in device_builtins.h
// (loadShaderCompiler, freeShaderCompiler, compileShader); this header adds what the device's own
// code needs beside them.

#include <cstdint>
#include <string>
#include <vector>

#include "spark/spfxengine/src/engine/device/device_builtins.h"

namespace SPFXEngine::DirectX11 {

constexpr int32_t kCompileFailed = static_cast<int32_t>(0x80004005u);
constexpr int32_t kCompileInvalidArgument = static_cast<int32_t>(0x80070057u);

// Compiles with the device's flags (kDeviceCompileFlags, entry point "main", no macros): the SPIR-V
// words, or false with the compiler's message in `error`.
bool compileDeviceShader(const char* source, size_t length, const char* sourceName, const char* target,
                         std::vector<uint32_t>* code, std::string* error);

}  // namespace SPFXEngine::DirectX11
