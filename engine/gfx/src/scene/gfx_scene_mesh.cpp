/*
 * Holds what a mesh owns and answers queries about its materials, bounds, shadows and names, apart
 * from the per-frame updates. Materials are looked up through the chain of source meshes, so a
 * copy uses the element and model of the mesh at its end. Bounds start as a matrix built from
 * model, node and element, which is then reduced to a centre and radius for culling and depth
 * sorting. Each batch has one pipeline set, whose index is also the batch number passed to
 * getMaterial. Queries on a mesh without an element, model or node mostly return a neutral value
 * such as null, zero or an empty block.
 */
#include "zu/gfx/mesh.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "zu/foundation/log.h"
#include "zu/gfx/hierarchynode.h"
#include "zu/gfx/materialbase.h"
#include "zu/gfx/meshelement.h"
#include "zu/gfx/model.h"
#include "zu/gfx/simplerenderingpass.h"
#include "zu/pack/packwriter.h"
#include "zu/sg/propertydatabase.h"

namespace zu::gfx::scene {

using zu::sg::zuMatrix;

namespace {

constexpr uint32_t kMeshShadowCast = 1u << 0;

// Scales the first three rows and leaves row 3 alone, so a factor of 2 doubles the size while a
// translation of 5 stays 5.
zuMatrix scaledRows(const zuMatrix& m, float s) {
  zuMatrix out = m;
  for (int i = 0; i < 12; ++i) out.m[i] *= s;
  return out;
}

// Tests the blend type alone; castsShadow_ adds the refraction and movie shaders itself.
bool blendedType(uint8_t alphaBlendType) { return alphaBlendType >= 1 && alphaBlendType <= 3; }

zuMesh* asMesh(zu::sg::zuMatter* m) { return zu::sg::zuMatter::cast<zuMesh>(m); }

zuPackVar statusGetter(zu::sg::zuMatter* m, const zu::sg::zuPropertyDescriptor*) {
  zuMesh* mesh = asMesh(m);
  if (!mesh) return zuPackVar();
  // Read now and captured by value, so the writer callback does not need the mesh to be alive when
  // it runs.
  const int64_t status = mesh->getGeometryCacheStatus();
  return zuPackVar::fromWriter([status](zuPackWriter& w) { w.writeInt(status); });
}

void statusSetter(zu::sg::zuMatter* m, const zu::sg::zuPropertyDescriptor*, const zuPackVar& v) {
  if (zuMesh* mesh = asMesh(m)) mesh->setGeometryCacheStatus(int32_t(v.toInt(1)));
}

}  // namespace

// Root of the summed squares of the three axis rows, times 100 / sqrt(3). The identity gives
// sqrt(3) * 57.735 = 100, and a uniform scale of 2 gives 200; rows of length 1, 1 and 2 give about
// 141.
float zuGetMatrixScale(const zuMatrix& m) {
  float sum = 0;
  for (int r = 0; r < 3; ++r) {
    const float x = m.at(r, 0), y = m.at(r, 1), z = m.at(r, 2);
    sum += x * x + y * y + z * z;
  }
  return std::sqrt(sum) * 57.735027f;
}

// ---- Pipeline sets ------------------------------------------------------------------------------

zuMesh::PipelineSet::PipelineSet(PipelineSet&& other) noexcept { *this = std::move(other); }

// Releases what this set holds, takes over the other's resources and leaves the plain values there
// at their defaults, so two sets never describe the same draw. The self-assignment test matters
// because clear() would otherwise destroy the very resources to be moved. The move constructor
// relies on this too.
zuMesh::PipelineSet& zuMesh::PipelineSet::operator=(PipelineSet&& other) noexcept {
  if (this == &other) return *this;
  clear();
  for (uint32_t i = 0; i < kPipelineSlots; ++i) pipelines[i] = std::move(other.pipelines[i]);
  decalDraw = std::move(other.decalDraw);
  decalZPrepass = std::move(other.decalZPrepass);
  decalSetup = std::move(other.decalSetup);
  materialConstants = std::move(other.materialConstants);
  secondMaterialConstants = std::move(other.secondMaterialConstants);
  primitive = std::exchange(other.primitive, zuPrimitive{});
  occlusionQuery = std::move(other.occlusionQuery);
  occlusionQueryIssued = std::exchange(other.occlusionQueryIssued, false);
  indirectDraw = std::exchange(other.indirectDraw, IndirectDraw{});
  constantsDirty = std::exchange(other.constantsDirty, false);
  return *this;
}

zuMesh::PipelineSet::~PipelineSet() { clear(); }

// Lets go in the reverse of the order in which operator= takes over, pipelines last. It can be
// called again on an empty set, as happens when a moved-from set is destroyed.
void zuMesh::PipelineSet::clear() {
  occlusionQuery.reset();
  secondMaterialConstants.reset();
  materialConstants.reset();
  decalSetup.reset();
  decalZPrepass.reset();
  decalDraw.reset();
  // Counts down with an unsigned index: the test comes before the decrement, so slot 0 is reset
  // and the loop then ends.
  for (uint32_t i = kPipelineSlots; i-- > 0;) pipelines[i].reset();
  primitive = zuPrimitive{};
  occlusionQueryIssued = false;
  indirectDraw = IndirectDraw{};
  constantsDirty = false;
}

// ---- Construction -------------------------------------------------------------------------------

void zuMesh::registerProperties(zu::sg::zuPropertyTable* table) {
  zu::sg::zuPropertyDescriptor status("zuALEMBIC_STATUS", zu::sg::zuPropertyType::INT, statusGetter, statusSetter);
  status.flags |= zu::sg::zuPropertyFlags::ANIMATABLE;
  table->add(status);
  if (const zu::sg::zuPropertyDescriptor* added = table->find(zuKey("zuALEMBIC_STATUS"))) {
    // Copied to a local before the second add, so the pointer into the table is no longer needed
    // if adding moves its entries. The alias shares the getter and setter, and both names reach
    // the same status.
    zu::sg::zuPropertyDescriptor alias = *added;
    alias.name = zuInternedString("zuALEMBIC_STATUS2");
    alias.flags |= zu::sg::zuPropertyFlags::HIDDEN;
    table->add(alias);
  }
}

zuMesh::zuMesh() {
  ensurePropertyTable<zuMesh>();
  setName(zuInternedString("mesh"));
}

// The explicit order makes the release independent of how the members are declared: buffers go
// before the blend-shape pipeline, and the pipeline sets go last.
zuMesh::~zuMesh() {
  decalName_.clear();
  palette_.clear();
  joints_.clear();
  visible_.clear();
  instances_.clear();
  instanceBuffers_[1].reset();
  instanceBuffers_[0].reset();
  blendShapeInstances_.clear();
  blendShapeVertices_.reset();
  blendShapeConstants_.reset();
  transformBuffers_[1].reset();
  transformBuffers_[0].reset();
  blendShapePipeline_.reset();
  source_.reset();
  pipelineSets_.clear();
}

// ---- Queries ------------------------------------------------------------------------------------

uint32_t zuMesh::getMaterialCount() const { return element_ ? element_->getMaterialCount() : 0; }

// Follows source_ to the last mesh in the chain and uses that mesh's element and model, not this
// one's. A missing element or model, or an index outside the model's materials, gives null, so
// callers have to test the result.
zuMaterialBase* zuMesh::getMaterial(uint32_t batch) const {
  const zuMesh* root = this;
  while (root->source_) root = root->source_.get();
  if (!root->element_ || !root->model_) return nullptr;
  const int32_t index = root->element_->getMaterialIndex(batch);
  if (index < 0 || uint32_t(index) >= root->model_->getMaterialCount()) return nullptr;
  return root->model_->getMaterial(uint32_t(index));
}

const zuDrawBlock& zuMesh::getDrawBatch(uint32_t batch) const {
  // Static, so the reference returned for a mesh without an element stays valid after the call.
  static const zuDrawBlock kNone{};
  return element_ ? element_->getDrawBlock(batch) : kNone;
}

zuIndexBuffer* zuMesh::getIndexBuffer(uint32_t batch) const { return element_ ? element_->getIndexBuffer(batch) : nullptr; }

int32_t zuMesh::getIndexFormat(uint32_t batch) const { return element_ ? element_->getIndexFormat(batch) : -1; }

zuBuffer* zuMesh::getVertexBuffer() const { return element_ ? element_->vertexBuffer() : nullptr; }
uint32_t zuMesh::getVertexStride() const { return element_ ? element_->vertexStride() : 0; }
uint32_t zuMesh::getVertexCount() const { return element_ ? element_->vertexCount() : 0; }

bool zuMesh::isModelVisible() const { return model_ && model_->isVisible(); }

// Builds the matrix the bounds are read from, with the model's uniform scale applied to its axes.
// A model with a culling centre uses that node instead of the mesh's own and returns early, so the
// element's local matrix is left out even when withElement is true.
zuMatrix& zuMesh::getBoundsMatrix(zuMatrix& out, bool withElement) const {
  const zuMatrix m = model_ ? scaledRows(model_->modelMatrix(), model_->uniformScale()) : zuMatrix::identity();
  if (model_ && model_->cullingCentre()) {
    out = zu::sg::zuMatrixMultiply(model_->cullingCentre()->worldMatrix(), m);
    return out;
  }
  out = node_ ? zu::sg::zuMatrixMultiply(node_->worldMatrix(), m) : m;
  if (withElement && element_) {
    zuMatrix local;
    std::memcpy(local.m, element_->localMatrix(), sizeof local.m);
    out = zu::sg::zuMatrixMultiply(local, out);
  }
  return out;
}

// The centre is row 3 of the bounds matrix, written as four floats, so the caller's array needs
// room for four. The radius comes from the lengths of the axis rows through zuGetMatrixScale: with
// identity axes and a radiusScale_ of 0.5 it is 50.
float* zuMesh::getBoundingSphere(float* centre, float* radius) const {
  zuMatrix w;
  getBoundsMatrix(w, true);
  centre[0] = w.at(3, 0);
  centre[1] = w.at(3, 1);
  centre[2] = w.at(3, 2);
  centre[3] = w.at(3, 3);
  if (!radius) {
    zuLogError("<DEBUG_ASSERT> radius");
    return centre;
  }
  *radius = zuGetMatrixScale(w) * radiusScale_;
  return centre;
}

// Bit 2 of the render flags forces a shadow whatever the material. Without it, bit 0 must be set
// and the material must be neither transparent nor colour-only. The material must not be null.
bool zuMesh::castsShadow_(zuMaterialBase* material) const {
  const bool transparent = blendedType(material->alphaBlendType()) || material->shaderType() == zuSHADER_REFRACTION ||
                           material->shaderType() == zuSHADER_MOVIE;
  const uint32_t flags = node_ ? node_->renderFlags() : 0;
  return ((flags & kMeshShadowCast) && !transparent && material->shaderType() != zuSHADER_COLOR_ONLY) ||
         (flags & (1u << 2));
}

// Written into `out`, which keeps its capacity: every frame asks for the name at each draw. The node
// header's text is read as it stands (an interned copy of it would be made and given back each time).
void zuMesh::decalTextureName_(std::string& out) const {
  out.clear();
  if (!node_) return;
  const zuNodeHeader* header = node_->header();
  const char* text = header ? header->text(header->name) : nullptr;
  if (text) out.append(text);
  // With a common decal texture the name is the node's text alone; otherwise the element's lod
  // follows, so a node "door" at lod 2 gives "door2".
  if (model_ && model_->getUseCommonDecalTexture()) return;
  char digits[16];
  // to_chars writes no terminator, so the digits are appended as a range up to the returned end.
  const auto end = std::to_chars(digits, digits + sizeof digits, element_ ? element_->lod() : 0).ptr;
  out.append(digits, end);
}

// The reference points at decalName_, which the next call rewrites; copy the string to keep it
// longer.
const std::string& zuMesh::getDecalTextureName() {
  decalTextureName_(decalName_);
  return decalName_;
}

// True only if no batch has a missing, unblended or alpha-tested material. A mesh without
// materials also gives true, as the loop never runs, while a skinned mesh with materials gives
// false at once.
bool zuMesh::isAllBlended() const {
  if (element_ && element_->skinned() && getMaterialCount() > 0) return false;
  for (uint32_t i = 0; i < getMaterialCount(); ++i) {
    const zuMaterialBase* m = getMaterial(i);
    if (!m || m->alphaBlendType() == 0 || m->alphaTest()) return false;
  }
  return true;
}

// Fills a record of eight 32-bit words, so `record` needs 32 writable bytes. The words are shader
// type, layer, culling mask, bloom scale, three colour floats and the emissive scale. Intensity is
// multiplied into the colour, while the scale stays separate. Without a material the record is all
// zeros.
void zuMesh::writeIndirectMaterialParams(uint32_t batch, void* record, uint32_t displayMode) const {
  uint32_t words[8] = {};
  const zuMaterialBase* m = getMaterial(batch);
  if (m) {
    const float* emissive = m->getEmissiveColor();
    const float intensity = m->getEmissiveColorIntensity();
    float colour[3] = {emissive[0] * intensity, emissive[1] * intensity, emissive[2] * intensity};
    float scale = m->getEmissiveScale();
    if (m->shaderType() == zuSHADER_CUSTOM2) {
      switch (displayMode) {
      case 34: scale = std::max(scale - 1.0f, 0.0f); break;
      case 3: case 4: case 10: case 11: case 13: case 14: case 15: case 16:
        colour[0] = colour[1] = colour[2] = 0;
        scale = 1.0f;
        break;
      default: break;
      }
    }
    const float bloom = m->getBloomScale();
    words[0] = m->shaderType();
    // Keeps the low five bits, so layer 33 is written as 1.
    words[1] = layer_ & 31;
    words[2] = m->getPosteffectCullingMask();
    std::memcpy(&words[3], &bloom, 4);
    std::memcpy(&words[4], colour, 12);
    std::memcpy(&words[7], &scale, 4);
  }
  std::memcpy(record, words, sizeof words);
}

void zuMesh::registerDraws(zuRenderingPass* pass) {
  if (!pass || !element_ || !node_) return;
  // The pass receives the address of a primitive inside pipelineSets_, so the vector must not be
  // resized while the pass still uses these items.
  for (PipelineSet& set : pipelineSets_) pass->addDrawItem(&set.primitive, &zuPrimitive::render);
}

void zuMesh::visitPrimitives(zuPrimitiveVisitor* visitor) {
  if (!visitor) return;
  for (PipelineSet& set : pipelineSets_) visitor->visitPrimitive(&set.primitive);
}

// Swaps the texture in the pixel bindings of each existing pipeline and returns whether any
// changed. A null oldTexture matches any binding, so newTexture then goes everywhere except the
// bindings skipped for PBR.
bool zuMesh::replaceTexture(zuDevice* device, zuTexture* oldTexture, zuTexture* newTexture) {
  if (oldTexture == newTexture) return false;
  bool any = false;
  for (uint32_t i = 0; i < pipelineSets_.size(); ++i) {
    const zuMaterialBase* m = getMaterial(i);
    const bool pbr = m && (m->shaderType() == zuSHADER_PBR || m->shaderType() == zuSHADER_PBR2);
    for (uint32_t slot = 0; slot < kPipelineSlots; ++slot) {
      zuPipeline* pipeline = pipelineSets_[i].pipelines[slot].get();
      if (!pipeline) continue;
      zuPipelineCreateInfo* info = pipeline->createInfo();
      bool changed = false;
      for (uint32_t b = 0; b < info->getPixelTextureCount(); ++b) {
        // For PBR materials the bindings at indices 11 to 13 keep their textures, even when they
        // hold oldTexture.
        if (pbr && b >= 11 && b <= 13) continue;
        const zuShaderResourceBinding& binding = info->getTextureBinding(zuSTAGE_PIXEL, b);
        if (oldTexture && binding.resource.get() != oldTexture) continue;
        changed |= pipeline->setPixelTexture(binding.slot, newTexture, binding.tag);
      }
      // Updated once after all its bindings are set, and only if one changed.
      if (changed) {
        pipeline->update(device);
        any = true;
      }
    }
  }
  return any;
}

// Adds the source mesh, if there is one, and one entry per batch to the base class's output. Key
// order matters, as a value has to follow its key directly.
void zuMesh::dump(zuPackWriter& writer, int depth) {
  zuPiece::dump(writer, depth);
  if (source_) {
    writer.writeKey(zuKey("original"));
    writer.writePackVar(zuMatter::dumpToPack(source_.get(), 0));
  }
  writer.writeKey(zuKey("drawBlocks"));
  zuPackWriter::ListScope list(writer);
  for (uint32_t i = 0; i < getMaterialCount(); ++i) {
    const zuDrawBlock& block = getDrawBatch(i);
    const zuMaterialBase* m = getMaterial(i);
    zuPackWriter::DictScope entry(writer);
    writer.writeKey(zuKey("materialIndex"));
    writer.writeUInt(block.materialIndex);
    writer.writeKey(zuKey("material"));
    {
      // The inner braces end this scope, closing the material's dictionary before the next keys go
      // into the batch entry. A missing material still writes both keys, with empty strings.
      zuPackWriter::DictScope material(writer);
      const zuMaterialElement* element = m ? m->getElement() : nullptr;
      writer.writeKey(zuKey("name"));
      writer.writeString(element ? reinterpret_cast<const char*>(element->bytes) : "");
      writer.writeKey(zuKey("shader"));
      writer.writeString(m ? m->shaderName() : "");
    }
    writer.writeKey(zuKey("iStreamIndex"));
    writer.writeInt(block.iStreamIndex);
    writer.writeKey(zuKey("indexCount"));
    writer.writeUInt(block.indexCount);
    writer.writeKey(zuKey("indexOffset"));
    writer.writeUInt(block.indexOffset);
  }
}

}  // namespace zu::gfx::scene
