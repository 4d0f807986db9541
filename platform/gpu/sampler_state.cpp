/*
 * Turns a sampler description into GL sampler objects. createSamplerState checks the description,
 * decodes the filter bits and builds one sampler, plus a second without anisotropy when the first
 * uses more than 1. The SamplerState holds both names and deletes them.
 */
#include "platform/gpu/sampler_state.h"

#include "platform/gpu/gl.h"
#include "platform/gpu/device.h"

namespace platform::gpu {

SamplerState::~SamplerState() {
  glDeleteSamplers(1, &name_);
  if (plainName_) glDeleteSamplers(1, &plainName_);
}

void SamplerState::labelGlObject() { glObjectLabel(GL_SAMPLER, name_, -1, debugName().c_str()); }

namespace {

GLenum glAddress(TextureAddressMode mode) {
  switch (mode) {
    case TextureAddressMode::WRAP: return GL_REPEAT;
    case TextureAddressMode::MIRROR: return GL_MIRRORED_REPEAT;
    case TextureAddressMode::CLAMP: return GL_CLAMP_TO_EDGE;
    case TextureAddressMode::BORDER: return GL_CLAMP_TO_BORDER;
    case TextureAddressMode::MIRROR_ONCE: return GL_MIRROR_CLAMP_TO_EDGE;
  }
  // 0 marks a mode outside the enum; none of the GL modes above has that value, so the caller can
  // test for it.
  return 0;
}

}  // namespace

Result Device::createSamplerState(const SamplerDesc& desc, SamplerState** state) {
  if (!state) return kInvalidArg;
  *state = nullptr;
  uint32_t f = static_cast<uint32_t>(desc.filter);
  GLenum wrapU = glAddress(desc.addressU), wrapV = glAddress(desc.addressV), wrapW = glAddress(desc.addressW);
  // The mask admits bits 0x80, 0x40, 0x10, 0x4 and 0x1; a filter with another bit, such as 0x2, is
  // refused.
  if (!wrapU || !wrapV || !wrapW || (f & ~0xd5u) != 0) return kInvalidArg;
  if (desc.maxAnisotropy > 16) return kInvalidArg;
  bool anisotropic = (f & 0x40) != 0;
  // Filter 0x14 sets min and mag linear and leaves mip at nearest, giving GL_LINEAR_MIPMAP_NEAREST
  // and GL_LINEAR. The anisotropic bit makes all three linear.
  bool minLinear = anisotropic || (f & 0x10), magLinear = anisotropic || (f & 0x4), mipLinear = anisotropic || (f & 0x1);
  GlScope scope(*gl_);
  const auto make = [&](float anisotropy) {
    GLuint name = 0;
    glCreateSamplers(1, &name);
    glSamplerParameteri(name, GL_TEXTURE_MIN_FILTER,
                        minLinear ? (mipLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST)
                                  : (mipLinear ? GL_NEAREST_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST));
    glSamplerParameteri(name, GL_TEXTURE_MAG_FILTER, magLinear ? GL_LINEAR : GL_NEAREST);
    glSamplerParameteri(name, GL_TEXTURE_WRAP_S, GLint(wrapU));
    glSamplerParameteri(name, GL_TEXTURE_WRAP_T, GLint(wrapV));
    glSamplerParameteri(name, GL_TEXTURE_WRAP_R, GLint(wrapW));
    glSamplerParameterf(name, GL_TEXTURE_LOD_BIAS, desc.mipLODBias);
    glSamplerParameterf(name, GL_TEXTURE_MAX_ANISOTROPY, anisotropy);
    glSamplerParameterf(name, GL_TEXTURE_MIN_LOD, desc.minLOD);
    glSamplerParameterf(name, GL_TEXTURE_MAX_LOD, desc.maxLOD);
    glSamplerParameterfv(name, GL_TEXTURE_BORDER_COLOR, desc.borderColor);
    // Without this bit comparisonFunc is ignored, whatever it holds.
    if (f & 0x80) {
      glSamplerParameteri(name, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
      glSamplerParameteri(name, GL_TEXTURE_COMPARE_FUNC, GLint(glCompare(desc.comparisonFunc)));
    }
    return name;
  };
  // A maxAnisotropy of 0 counts as 1, as GL rejects values below 1. An anisotropic filter with 16
  // yields two samplers, at 16 and at 1; with 1 it yields one and plainName stays 0.
  const float anisotropy = anisotropic ? float(desc.maxAnisotropy ? desc.maxAnisotropy : 1) : 1.0f;
  const GLuint name = make(anisotropy);
  const GLuint plainName = anisotropy > 1.0f ? make(1.0f) : 0;
  *state = new SamplerState(this, desc, name, plainName);
  return kOk;
}

}  // namespace platform::gpu
