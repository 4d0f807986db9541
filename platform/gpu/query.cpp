/*
 * Creates query objects and frees their GL parts. An occlusion query gets its GL name at creation,
 * while the other kinds start with name 0, so labelling and destruction test for it.
 */
#include "platform/gpu/query.h"

#include "platform/gpu/gl.h"
#include "platform/gpu/device.h"

namespace platform::gpu {

uint32_t Query::dataSize() const {
  switch (desc_.query) {
    case QueryType::EVENT: return 4;
    case QueryType::OCCLUSION:
    case QueryType::TIMESTAMP: return 8;
    case QueryType::TIMESTAMP_DISJOINT: return 16;
  }
  return 0;
}

Query::~Query() {
  if (name_) glDeleteQueries(1, &name_);
  // The sync object is stored as a plain pointer and gets its GL type back here.
  if (fence_) glDeleteSync(static_cast<GLsync>(fence_));
}

void Query::labelGlObject() {
  // Name 0 is no query object, and labelling it would raise a GL error.
  if (name_) glObjectLabel(GL_QUERY, name_, -1, debugName().c_str());
}

Result Device::createQuery(const QueryDesc& desc, Query** query) {
  if (!query) return kInvalidArg;
  *query = nullptr;
  GLuint name = 0;
  GlScope scope(*gl_);
  switch (desc.query) {
    case QueryType::OCCLUSION: glCreateQueries(GL_SAMPLES_PASSED, 1, &name); break;
    case QueryType::TIMESTAMP:   // made at its first write (DeviceContext::end)
    case QueryType::EVENT:
    case QueryType::TIMESTAMP_DISJOINT: break;
    default: return kInvalidArg;
  }
  *query = new Query(this, desc, name);
  return kOk;
}

}  // namespace platform::gpu
