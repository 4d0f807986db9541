/*
 * Builds a vertex array object that feeds a vertex shader's inputs from vertex buffer slots.
 * createInputLayout translates the shader code just to learn its inputs, matches them by semantic
 * name and index against the caller's elements, and records the formats, slots and step rates in
 * the VAO. No buffer is attached here; the InputLayout keeps the mask of slots the elements name.
 */
#include "platform/gpu/input_layout.h"

#include <cctype>
#include <string>

#include "platform/gpu/gl.h"
#include "platform/gpu/device.h"
#include "platform/gpu/shader.h"

namespace platform::gpu {

InputLayout::~InputLayout() { glDeleteVertexArrays(1, &vao_); }

void InputLayout::labelGlObject() { glObjectLabel(GL_VERTEX_ARRAY, vao_, -1, debugName().c_str()); }

Result Device::createInputLayout(const InputElementDesc* elements, uint32_t count, const void* vertexShaderCode,
                                 size_t codeSize, InputLayout** layout) {
  if (!layout || (count && !elements) || count > 32) return kInvalidArg;
  *layout = nullptr;
  std::string glsl, error;
  ShaderBindings bindings;
  if (!translateSpirv(vertexShaderCode, codeSize, ShaderStage::VERTEX, glsl, bindings, error)) return kInvalidArg;

  struct Attribute {
    uint32_t location, slot, offset;
    const GlFormat* format;
    bool integer;
  };
  std::vector<Attribute> attributes;
  // Running end of the last element placed in a slot, for APPEND_ALIGNED_ELEMENT. After a 12-byte
  // element at offset 0, an appended one in the same slot lands at 12.
  uint32_t slotEnd[kVertexBufferSlots] = {};
  uint32_t slotMask = 0;
  InputClassification slotClass[kVertexBufferSlots] = {};
  uint32_t slotRate[kVertexBufferSlots] = {};
  for (uint32_t i = 0; i < count; ++i) {
    const InputElementDesc& e = elements[i];
    const GlFormat& f = glFormatOf(e.format);
    if (!e.semanticName || e.inputSlot >= kVertexBufferSlots || f.components == 0) return kInvalidArg;
    uint32_t offset = e.alignedByteOffset == APPEND_ALIGNED_ELEMENT ? slotEnd[e.inputSlot] : e.alignedByteOffset;
    slotEnd[e.inputSlot] = offset + formatLayout(e.format).bytesPerBlock;
    slotMask |= 1u << e.inputSlot;
    // GL keeps the divisor per binding, not per attribute, so class and rate are stored per slot
    // and the last element of a slot decides.
    slotClass[e.inputSlot] = e.inputSlotClass;
    slotRate[e.inputSlot] = e.instanceDataStepRate;
    std::string name(e.semanticName);
    // translateSpirv upper-cases the shader's names too, so "Position" and "POSITION" match.
    for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
    // Elements the shader does not read are legal and ignored.
    for (const ShaderBindings::Input& in : bindings.inputs)
      if (in.semantic == name && in.index == e.semanticIndex)
        attributes.push_back({in.location, e.inputSlot, offset, &f, formatLayout(e.format).integer});
  }
  // Every input the shader reads must be fed.
  for (const ShaderBindings::Input& in : bindings.inputs) {
    bool fed = false;
    for (const Attribute& a : attributes) fed |= a.location == in.location;
    if (!fed) return kInvalidArg;
  }
  GlScope scope(*gl_);
  GLuint vao = 0;
  glCreateVertexArrays(1, &vao);
  for (const Attribute& a : attributes) {
    glEnableVertexArrayAttrib(vao, a.location);
    if (a.integer)
      glVertexArrayAttribIFormat(vao, a.location, a.format->components, a.format->attribType, a.offset);
    else
      glVertexArrayAttribFormat(vao, a.location, a.format->components, a.format->attribType,
                                a.format->normalized ? GL_TRUE : GL_FALSE, a.offset);
    glVertexArrayAttribBinding(vao, a.location, a.slot);
  }
  // Divisor 0 advances per vertex; a rate of 2 moves to the next element after every two
  // instances.
  for (uint32_t slot = 0; slot < kVertexBufferSlots; ++slot)
    if (slotMask & (1u << slot))
      glVertexArrayBindingDivisor(vao, slot, slotClass[slot] == InputClassification::PER_INSTANCE_DATA ? slotRate[slot] : 0);
  *layout = new InputLayout(this, vao, slotMask);
  return kOk;
}

}  // namespace platform::gpu
