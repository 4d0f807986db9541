#pragma once

// What passes, post-effect tasks and materials ask a resource holder for, by index: shaders of each
// stage, input layouts, buffers, constant buffers and default textures. A holder answers null for
// what it does not keep. The getters hand out the holder's object without a reference.

#include <cstdint>

class zuBuffer;
class zuConstantBuffer;
class zuShader;
class zuTexture;
class zuVertexFormat;

class zuIResourceHolder {
public:
  virtual ~zuIResourceHolder() = default;
  virtual zuShader* getVertexShader(int32_t index) = 0;
  virtual zuShader* getPixelShader(const char* name) = 0;
  virtual zuShader* getPixelShader(int32_t index) = 0;
  virtual zuShader* getGeometryShader(int32_t index) = 0;
  virtual zuShader* getHullShader(int32_t index) = 0;
  virtual zuShader* getDomainShader(int32_t index) = 0;
  virtual zuShader* getComputeShader(int32_t index) = 0;
  virtual zuVertexFormat* getInputLayout(int32_t index) = 0;
  virtual zuBuffer* getBuffer(int32_t index) = 0;
  virtual zuConstantBuffer* getConstantBuffer(int32_t index) = 0;
  virtual zuTexture* getDefaultTexture(int32_t index) = 0;
};
