/*
 * Builds a drawable model from a loaded resource and then serves it frame by frame. create() makes
 * the hierarchy nodes and their world matrices first, because meshes, cameras, lights and
 * post-effect parameters look their nodes up afterwards. The model keeps plain pointers into the
 * resource, which therefore has to stay alive until destroy(). In between, callers drive
 * transforms, clips, level of detail and draws through separate calls. Decal texture slots sit in
 * a map keyed by name and are made on demand, with two running counters for held buffers and
 * requested clears that must change together with the slots.
 */
#include "zu/gfx/model.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>

#include "zu/foundation/assert.h"
#include "zu/foundation/crc.h"
#include "zu/foundation/log.h"
#include "zu/foundation/stringutil.h"
#include "zu/gfx/coloronlymaterial.h"
#include "zu/gfx/custompbrmaterial.h"
#include "zu/gfx/geometrycache.h"
#include "zu/gfx/hierarchynode.h"
#include "zu/gfx/materialbase.h"
#include "zu/gfx/meshelement.h"
#include "zu/gfx/moviematerial.h"
#include "zu/gfx/pbrmaterial.h"
#include "zu/gfx/pbrsharedresources.h"
#include "zu/gfx/refractionmaterial.h"
#include "zu/gfx/rendertarget.h"
#include "zu/pack/packwriter.h"

namespace zu::gfx::scene {

using zu::sg::zuMatrix;

namespace {

// No key a caller passes (a frame or view counter) starts the cache as computed.
constexpr int32_t kNoLodKey = INT32_MIN;
// addHierarchyNode() copies exactly this many bytes from an untyped pointer, so the size is part
// of the contract with its callers.
static_assert(sizeof(zuNodeHeaderBlock) == 256);

// The weight is captured by value, so the writer emits the value of this moment even if it runs
// later. An object of another type gives an empty variable.
zuPackVar weightGetter(zu::sg::zuMatter* m, const zu::sg::zuPropertyDescriptor*) {
  auto* b = zu::sg::zuMatter::cast<zuBlendShapeInstance>(m);
  if (!b) return zuPackVar();
  const float w = b->weight;
  return zuPackVar::fromWriter([w](zuPackWriter& writer) { writer.writeFloat(w); });
}

void weightSetter(zu::sg::zuMatter* m, const zu::sg::zuPropertyDescriptor*, const zuPackVar& v) {
  if (auto* b = zu::sg::zuMatter::cast<zuBlendShapeInstance>(m)) b->weight = v.toFloat(b->weight);
}

// Null and empty text both give 0 without reaching the CRC routine.
uint32_t crcOf(const char* text) {
  const size_t n = text ? std::strlen(text) : 0;
  return n ? zuCrc32(text, n, 0) : 0;
}

}  // namespace

// ---- Blend-shape instances and post-effect parameters -------------------------------------------

zuBlendShapeInstance::zuBlendShapeInstance() { ensurePropertyTable<zuBlendShapeInstance>(); }

void zuBlendShapeInstance::registerProperties(zu::sg::zuPropertyTable* table) {
  // Takes animate the weights.
  zu::sg::zuPropertyDescriptor weight("weight", zu::sg::zuPropertyType::FLOAT, weightGetter, weightSetter);
  // The flag is set before the descriptor goes into the table, so the entry is animatable from the
  // start.
  weight.flags |= zu::sg::zuPropertyFlags::ANIMATABLE;
  table->add(weight);
}

// Needs the model's nodes to exist already, since the path is built from the node found here. A
// node path "a/b", component "c" and name "d" give the text "a/b:c.d", which is interned and
// hashed whole; component and name are also hashed separately.
void zuPostEffectNodeParam::init(const zuGenericParam& element, const zuModel& model) {
  // A name longer than the array is cut to fit, and the path and nameKey below are made from the
  // cut text.
  std::snprintf(name, sizeof name, "%s", element.name);
  nodeId = element.nodeID;
  type = element.type;
  valueSize = uint32_t(element.value.size());
  value = element.value;
  node = model.findHierarchyNodeById(nodeId);
  // A missing node is only logged: initialisation goes on with an empty node path, so the text
  // then starts with the colon.
  if (!node) zuLogError("<DEBUG_ASSERT> node_");
  const std::string text = std::string(node ? node->path().str() : "") + ":" + component + "." + name;
  path = zuInternedString(text.c_str());
  pathKey = crcOf(text.c_str());
  componentKey = crcOf(component);
  nameKey = crcOf(name);
}

// 64-bit FNV-1a: the byte is mixed in before the multiplication. Reading the characters as
// unsigned keeps bytes above 127, as in Japanese names, from being sign-extended into the upper
// bits.
size_t zuDecalNameHash::operator()(const std::string& s) const {
  uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : s) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  return size_t(h);
}

// ---- Lifetime -----------------------------------------------------------------------------------

zuModel::zuModel() : lodCacheKey_(kNoLodKey), decalTextures_(8) {
  decalTextures_.max_load_factor(1.0f);
  // Default decal sizes are square and shrink with distance: 512 for level 0, 256 for level 1 and
  // 128 for the levels after that. setDecalTextureSize() can replace them level by level.
  for (uint32_t i = 0; i < kLodLevels; ++i) decalWidth_[i] = decalHeight_[i] = i == 0 ? 512 : i == 1 ? 256 : 128;
}

zuModel::~zuModel() = default;

// A null resource leaves the model empty. The order of the steps matters: world matrices must be
// ready before the bounding radius is measured, and the nodes before anything that takes a layer
// mask from them.
void zuModel::create(zuDevice* device, zuModelResource* resource, const zuPBRSharedResources* shared) {
  resource_ = resource;
  if (!resource) return;
  const std::vector<zuNodeHeader>& headers = resource->nodeHeaders();
  nodes_.reserve(headers.size());
  for (size_t i = 0; i < headers.size(); ++i) {
    zuGrab<zuHierarchyNode> node(new zuHierarchyNode);
    nodes_.push_back(node);
    const uint8_t group = headers[i].jointGroup;
    // The byte is read as signed: 5 stays 5, 200 becomes -56 and 255 becomes -1.
    node->init(&headers[i], group == 255 ? -1 : int32_t(int8_t(group)));
    const int32_t parentUid = int16_t(headers[i].parentUid);
    zuHierarchyNode* parent = nullptr;
    // Looks backwards from the node just before this one, so a parent must come earlier in the
    // headers than its children and the nearest earlier match wins. Linking only to earlier nodes
    // also rules out cycles. Without a match the node stays a top node.
    for (size_t k = i; k-- > 0;)
      if (int32_t(nodes_[k]->header()->uid) == parentUid) {
        parent = nodes_[k].get();
        break;
      }
    node->setParent(parent);
  }
  root_ = nodes_.empty() ? nullptr : nodes_[0].get();
  updateHierarchyTransforms();
  // Visibility is pushed down from the children of the top nodes; the top nodes themselves are not
  // called.
  for (const zuGrab<zuHierarchyNode>& top : nodes_)
    if (!top->parent())
      for (zuHierarchyNode* child : top->children()) child->propagateVisibility(1);

  if (resource->getMaterialElementCount()) {
    // Sized up front so that an index here equals the material index in the resource. An element
    // for which no material gets made leaves a null entry, which is why loops over materials_ test
    // the pointer.
    materials_.resize(resource->getMaterialElementCount());
    createMaterials(device, shared);
  }

  for (uint32_t i = 0; i < resource->getBlendShapeCount(); ++i) {
    const zuBlendShapeHeader* h = resource->getBlendShapeHeader(i);
    zuGrab<zuBlendShapeInstance> b(new zuBlendShapeInstance);
    // The hash is stored as a signed number; lookups cast it back to unsigned before comparing.
    b->id = int32_t(h->fullPathHash);
    b->meshIndex = int32_t(h->meshIndex);
    blendShapes_.push_back(b);
  }

  if (resource->getMeshElementCount()) {
    boundingRadius_ = 0;
    meshes_.reserve(resource->getMeshElementCount());
    for (uint32_t i = 0; i < resource->getMeshElementCount(); ++i) {
      zuMeshElement* element = resource->getMeshElement(i);
      zuGrab<zuMesh> mesh(new zuMesh);
      meshes_.push_back(mesh);
      mesh->setup(device, element, this, shared);
      if (zuHierarchyNode* node = getHierarchyNode(element->nodeIndex())) {
        const zuMatrix& w = node->worldMatrix();
        // The translation is in row 3 of the matrix. A node at (3, 4, 0) lies 5 from the model
        // origin, so an element of radius 2 there raises the model radius to at least 7.
        const float d = std::sqrt(w.at(3, 0) * w.at(3, 0) + w.at(3, 1) * w.at(3, 1) + w.at(3, 2) * w.at(3, 2));
        boundingRadius_ = std::max(boundingRadius_, d + element->boundingRadius());
      }
    }
  }

  // Meshes sharing geometry draw as instances of each other, each table in mesh order.
  for (zuGrab<zuMesh>& m : meshes_) {
    // A reserve count of 0 means the mesh keeps no table. Otherwise the count caps the entries
    // written by index below, so the table must already be at least that long.
    const uint32_t reserve = m->instancingReserveCount();
    if (reserve == 0) continue;
    std::vector<zuMesh*>& table = m->instanceTable();
    uint32_t index = 0;
    // The scan covers the mesh itself too and runs in mesh order, so if meshes 0, 2 and 5 share an
    // instance ID, their tables all read 0, 2, 5.
    for (zuGrab<zuMesh>& k : meshes_) {
      if (!m->getMeshElement() || !k->getMeshElement() || !m->getMeshElement()->sameInstanceID(*k->getMeshElement()))
        continue;
      if (index >= reserve) {
        zuLogError("<DEBUG_ASSERT> index < instancingReserveCount_");
        break;
      }
      table[index++] = k.get();
    }
  }

  for (uint32_t i = 0; i < resource->getCameraCount(); ++i) {
    zuModelCamera camera;
    camera.element = resource->getCamera(i);
    // The camera element's id is matched against node uids. Without such a node the camera keeps
    // its default layer mask.
    if (zuHierarchyNode* node = findHierarchyNodeById(camera.element->id)) camera.layerMask = node->layerMask();
    cameras_.push_back(camera);
  }

  // Lights, list by list: directional, point, area, spot, IES, hemisphere, projective spot, game
  // point, decal; each takes the layer mask of its node.
  using Factory = std::unique_ptr<zuModelLight> (*)(const zuLightElement&);
  // Indexed by LightKind, so the order here must follow that enumeration. A new kind without a
  // factory would leave a null pointer, which the loop below would call as soon as a resource
  // holds such a light.
  static constexpr Factory kFactories[zuModelResource::kLightKinds] = {
      &zuModelLight::createDirectional, &zuModelLight::createPoint,           &zuModelLight::createArea,
      &zuModelLight::createSpot,        &zuModelLight::createIES,             &zuModelLight::createHemiSphere,
      &zuModelLight::createProjectiveSpot, &zuModelLight::createGamePoint};
  for (int kind = 0; kind < zuModelResource::kLightKinds; ++kind)
    for (uint32_t i = 0; i < resource->getLightCount(zuModelResource::LightKind(kind)); ++i)
      lights_.push_back(kFactories[kind](*resource->getLight(zuModelResource::LightKind(kind), i)));
  for (uint32_t i = 0; i < resource->getDecalLightCount(); ++i)
    lights_.push_back(zuModelLight::createDecal(*resource->getDecalLight(i)));
  for (auto& light : lights_)
    if (zuHierarchyNode* node = findHierarchyNodeById(uint32_t(light->nodeID))) light->layerMask = node->layerMask();

  // Sized once, before the cameras take addresses of the elements below. Growing this vector later
  // would leave those pointers dangling.
  postEffectParams_.resize(resource->getGenericParamCount());
  for (uint32_t i = 0; i < resource->getGenericParamCount(); ++i)
    postEffectParams_[i].init(*resource->getGenericParam(i), *this);
  for (zuModelCamera& camera : cameras_)
    for (zuPostEffectNodeParam& p : postEffectParams_)
      if (p.nodeId == camera.element->id) camera.params.push_back(&p);
}

// materials_ must already have one entry per material element, because results are stored by
// index. The checks at the top only log, and the loop itself copes with a null resource by not
// running.
void zuModel::createMaterials(zuDevice* device, const zuPBRSharedResources* shared) {
  if (!resource_) zuLogError("<DEBUG_ASSERT> resource_");
  if (!moviePlayers_.empty()) zuLogError("<DEBUG_ASSERT> moviePlayers_.empty()");
  moviePlayers_.reserve(8);
  void* common = shared ? shared->sceneCommonResources : nullptr;
  for (uint32_t i = 0; resource_ && i < resource_->getMaterialElementCount(); ++i) {
    const zuMaterialElement* element = resource_->getMaterialElement(i);
    zuMaterialBase* made = nullptr;
    switch (element->shaderType()) {
    case zuSHADER_INVALID: zuLogError("<DEBUG_ASSERT> !\"不正なシェーダタイプのまま処理されています\""); break;
    case zuSHADER_PBR:
    case zuSHADER_PBR2: made = new zuPBRMaterial; break;
    case zuSHADER_MOVIE: made = new zuMovieMaterial; break;
    case zuSHADER_CUSTOM:
    case zuSHADER_CUSTOM2: made = new zuCustomPBRMaterial; break;
    case zuSHADER_REFRACTION: made = new zuRefractionMaterial; break;
    case zuSHADER_COLOR_ONLY: made = new zuColorOnlyMaterial; break;
    default: zuLogError("<DEBUG_ASSERT> false"); break;
    }
    // Invalid and unknown shader types end here after being logged, leaving their entry in
    // materials_ null so that later indices do not shift.
    if (!made) continue;
    zuGrab<zuMaterialBase> material(made);
    material->create(device, element, resource_, common);
    // The player is asked for only after create() has run on the material. The list merely borrows
    // it from the material, so it must not be used once the material is gone.
    if (element->shaderType() == zuSHADER_MOVIE)
      if (zuMoviePlayer* player = static_cast<zuMovieMaterial*>(made)->moviePlayer()) moviePlayers_.push_back(player);
    materials_[i] = material;
  }
}

// Borrowed pointers go before what they point at: the movie players before the materials, and the
// nodes before the added descriptions their headers live in. Materials and meshes are torn down
// explicitly before their references are dropped.
void zuModel::destroy() {
  for (auto& [name, slots] : decalTextures_)
    for (zuDecalTextureSlot& slot : slots)
      if (slot.renderBuffer) slot.renderBuffer->release();
  decalTextures_.clear();
  // Returns the emptied map to the bucket request the constructor made.
  decalTextures_.rehash(8);
  heldDecalTextures_ = requestedDecalClears_ = 0;
  for (zuGrab<zuMaterialBase>& m : materials_)
    if (m) m->teardown();
  postEffectParams_.clear();
  moviePlayers_.clear();
  materials_.clear();
  for (zuModelCamera& c : cameras_) c.params.clear();
  cameras_.clear();
  for (zuGrab<zuMesh>& m : meshes_) m->teardown();
  meshes_.clear();
  nodes_.clear();
  addedNodeDescriptions_.clear();
  blendShapes_.clear();
  lights_.clear();
  root_ = nullptr;
  cullingCentre_ = nullptr;
  resource_ = nullptr;
}

// ---- Access -------------------------------------------------------------------------------------

zuBlendShapeInstance* zuModel::findBlendShapeInstance(uint32_t id) const {
  for (const auto& b : blendShapes_)
    if (uint32_t(b->id) == id) return b.get();
  return nullptr;
}

zuMesh* zuModel::findMeshByObjectId(uint32_t id) const {
  for (const auto& m : meshes_)
    if (m->objectId() == id) return m.get();
  return nullptr;
}

// Linear search; if a uid occurs twice, the earlier node is returned. Null when nothing matches.
zuHierarchyNode* zuModel::findHierarchyNodeById(uint32_t id) const {
  for (const auto& n : nodes_)
    if (n->header() && n->header()->uid == id) return n.get();
  return nullptr;
}

zuMoviePlayer* zuModel::findMoviePlayer(uint32_t id) const {
  // The shader type test is what makes the cast valid, since createMaterials() makes a movie
  // material for that type.
  for (const auto& m : materials_)
    if (m && m->shaderType() == zuSHADER_MOVIE && static_cast<const zuMovieMaterial*>(m.get())->movieId() == id)
      return static_cast<const zuMovieMaterial*>(m.get())->moviePlayer();
  return nullptr;
}

// Finds the counterpart of a header that need not belong to this model. Name and uid together win;
// failing that, the first node of the same name is taken. With nodes "arm" uid 3 and "arm" uid 7,
// a reference "arm" uid 7 gives the second and "arm" uid 9 the first.
zuHierarchyNode* zuModel::findHierarchyNode(const zuNodeHeader* ref) const {
  if (!ref) return nullptr;
  const char* name = ref->text(ref->name);
  zuHierarchyNode* sameName = nullptr;
  for (const auto& n : nodes_) {
    const zuNodeHeader* h = n->header();
    const char* text = h ? h->text(h->name) : nullptr;
    if (!text || !name || std::strcmp(text, name) != 0) continue;
    if (h->uid == ref->uid) return n.get();
    if (!sameName) sameName = n.get();
  }
  return sameName;
}

// The description must point at a full header block, which is copied, so the caller's memory is
// not needed afterwards. The new node gets no parent here, and root_ is left as it was.
zuHierarchyNode* zuModel::addHierarchyNode(const void* description, int32_t jointGroup) {
  auto header = std::make_unique<zuNodeHeader>();
  std::memcpy(static_cast<zuNodeHeaderBlock*>(header.get()), description, sizeof(zuNodeHeaderBlock));
  zuGrab<zuHierarchyNode> node(new zuHierarchyNode);
  node->init(header.get(), jointGroup);
  nodes_.push_back(node);
  // The header has its own heap allocation, so the address given to the node stays the same when
  // this vector grows.
  addedNodeDescriptions_.push_back(std::move(header));
  return node.get();
}

// ---- Per frame ----------------------------------------------------------------------------------

void zuModel::setVisible(bool visible) {
  visible_ = visible ? 1 : 0;
  for (auto& m : materials_)
    if (m) m->setVisible(visible);
  for (auto& m : meshes_) m->setGeometryCacheVisible(visible);
}

void zuModel::setLayerIndex(int32_t index) {
  layerIndex_ = index;
  for (auto& m : meshes_) m->setLayer(uint32_t(index));
}

void zuModel::setStencilReference(uint8_t value) {
  stencilReference_ = value;
  for (auto& m : meshes_) m->setStencilReference(value);
}

void zuModel::setMeshVisibility(const char* prefix, bool visible) {
  for (auto& m : meshes_) {
    zuHierarchyNode* node = m->node();
    if (!node || !zuStringStartsWithNoCase(node->name().str(), prefix ? prefix : "")) continue;
    // Visibility is set on the hierarchy node found by index, not on the mesh, so whatever else
    // depends on that node is affected as well.
    if (zuHierarchyNode* target = getHierarchyNode(node->header()->nodeIndex)) target->setVisibility(visible, true);
  }
}

void zuModel::updateHierarchyTransforms() {
  // A model without nodes reports an assertion failure here and returns, and create() passes this
  // way too.
  if (!root_) {
    zuAssertionFailure("node", __FILE__, __LINE__);
    return;
  }
  // A model written without one root node above the others has several top nodes: each is a root.
  for (const zuGrab<zuHierarchyNode>& top : nodes_)
    if (!top->parent()) top->updateWorldMatrices();
}

void zuModel::updateHierarchyNodeVisibilities() {
  for (const zuGrab<zuHierarchyNode>& top : nodes_)
    if (!top->parent()) top->refreshVisibility();
}

void zuModel::advanceClips(int32_t delta) {
  for (auto& m : meshes_)
    if (zuGeometryCachePlayer* cache = m->geometryCache()) cache->advance(delta);
  for (zuMoviePlayer* player : moviePlayers_) player->advance(delta);
}

void zuModel::prepareFrame() {
  for (zuMoviePlayer* player : moviePlayers_) player->play();
  for (auto& m : meshes_)
    if (zuGeometryCachePlayer* cache = m->geometryCache()) cache->setState(zuGeometryCachePlayer::STATE_PLAYING);
}

void zuModel::resetClipMarks() {
  for (zuMoviePlayer* player : moviePlayers_) player->resetFrame();
  for (auto& m : meshes_)
    if (zuGeometryCachePlayer* cache = m->geometryCache()) cache->setState(zuGeometryCachePlayer::STATE_STOPPED);
}

void zuModel::syncMovies() {
  for (zuMoviePlayer* player : moviePlayers_) {
    // The current frame is read and sought before resetFrame() is called on the player.
    player->seek(player->currentFrame());
    player->resetFrame();
  }
}

void zuModel::restartMoviePlayers() {
  for (zuMoviePlayer* player : moviePlayers_) {
    player->seek(int32_t(player->startPosition()));
    player->play();
  }
}

// Covers geometry caches only; movie players are sent back to their start by
// restartMoviePlayers().
void zuModel::resetClips() {
  for (auto& m : meshes_)
    if (zuGeometryCachePlayer* cache = m->geometryCache()) {
      cache->setTime(cache->startOffset());
      cache->setRestart(true);
      cache->setState(zuGeometryCachePlayer::STATE_STOPPED);
    }
}

// ---- Drawing ------------------------------------------------------------------------------------

void zuModel::registerDraws(zuRenderingPass* pass) {
  if (!pass) return;
  for (auto& m : meshes_) m->registerDraws(pass);
}

void zuModel::registerDrawsOfLod(zuRenderingPass* pass, int32_t level) {
  if (!pass) return;
  // Meshes without an element have no level and are skipped at whatever level is asked for.
  for (auto& m : meshes_)
    if (m->getMeshElement() && m->getMeshElement()->lod() == level) m->registerDraws(pass);
}

void zuModel::visitPrimitives(zuPrimitiveVisitor* visitor) {
  if (!visitor) return;
  for (auto& m : meshes_) m->visitPrimitives(visitor);
}

// A hidden model adds nothing when only visible boxes are wanted; otherwise each mesh adds its own
// box under the same two filters.
void zuModel::collectBounds(zuAABBCollector& collector, bool onlyVisible, bool shadowCastersOnly) {
  if (onlyVisible && !isVisible()) return;
  for (auto& m : meshes_) m->collectBounds(collector, onlyVisible, shadowCastersOnly);
}

bool zuModel::replaceTexture(zuDevice* device, zuTexture* oldTexture, zuTexture* newTexture) {
  if (oldTexture == newTexture) return false;
  int changed = 0;
  // Counts instead of stopping at the first success, so the swap reaches the remaining meshes too.
  for (auto& m : meshes_) changed += m->replaceTexture(device, oldTexture, newTexture) ? 1 : 0;
  return changed > 0;
}

// Works out the view and shadow levels together and returns the one asked for, so a view call and
// a shadow call with the same key share one calculation. The lock covers both the cached key and
// the results, as calls may come from several threads.
int32_t zuModel::selectLod(int32_t key, const float* cameraPosition, const zuMatrix& ownerMatrix, bool shadow,
                           int32_t forcedLevel, float lodOffset, float shadowLodOffset, bool useCache) {
  std::lock_guard<std::mutex> lock(lodMutex_);
  const float* tables[2] = {resource_ ? resource_->lodDistancesA() : nullptr,
                            resource_ ? resource_->lodDistancesB() : nullptr};
  int32_t* results[2] = {&viewLod_, &shadowLod_};
  // Only the key is compared: with useCache set, a repeated key returns the stored levels even if
  // the camera, offsets or forced level differ. Without useCache the levels are recalculated and
  // replace the cached ones.
  if (!(useCache && key == lodCacheKey_)) {
    lodCacheKey_ = key;
    float values[2];
    if (forcedLevel >= 0) {
      values[0] = values[1] = float(forcedLevel);
    } else {
      const zuMatrix placed = zu::sg::zuMatrixMultiply(ownerMatrix, modelMatrix_);
      const float dx = placed.at(3, 0) - cameraPosition[0], dy = placed.at(3, 1) - cameraPosition[1],
                  dz = placed.at(3, 2) - cameraPosition[2];
      const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
      for (int t = 0; t < 2; ++t) {
        // Stays at this value when the distance lies beyond the last entry, or when there is no
        // table.
        float value = float(kLodLevels);
        float c = 0;
        for (uint32_t j = 0; j < kLodLevels && tables[t]; ++j) {
          // The sign of an entry is not part of its distance: a negative entry still bounds its
          // range here, and only the choice below treats its level as unusable.
          const float e = std::fabs(tables[t][j]);
          if (d > e) {
            c = e;
            continue;
          }
          // The fraction tells how far the distance has moved through the level's range. With
          // entries 10 and 30 and a distance of 20, level 1 gives 1 + (20 - 10) / (30 - 10) = 1.5,
          // to which an offset is then added. A range of no width gives the bare level and avoids
          // dividing by zero.
          value = e - c > FLT_EPSILON ? float(j) + (d - c) / (e - c) : float(j);
          break;
        }
        values[t] = value + (t == 0 ? lodOffset : shadowLodOffset);
      }
    }
    for (int t = 0; t < 2; ++t) {
      // Lifts a value that rounding left just under a whole level, such as the last float below 2,
      // onto that level.
      const float value = values[t] + FLT_EPSILON;
      int32_t index = 0;
      // Takes the highest level not above the value whose entry is not negative. With entries 10,
      // -30, 60 a value of 1.5 falls back to level 0. Forced levels pass through the same filter,
      // and 0 remains when nothing qualifies.
      for (uint32_t j = 0; j < kLodLevels && tables[t]; ++j)
        if (float(j) <= value && tables[t][j] >= 0) index = int32_t(j);
      *results[t] = index;
    }
  }
  return shadow ? shadowLod_ : viewLod_;
}

// ---- Decal textures -----------------------------------------------------------------------------

void zuModel::getDecalTextureSize(uint32_t level, uint32_t* width, uint32_t* height) const {
  // A level out of range is logged and leaves the outputs untouched, so callers should set them
  // beforehand. Either pointer may be null.
  if (level >= kLodLevels) {
    zuLogError("想定外のLODの範囲です:%d", int(level));
    return;
  }
  if (width) *width = decalWidth_[level];
  if (height) *height = decalHeight_[level];
}

void zuModel::setDecalTextureSize(uint32_t level, uint32_t width, uint32_t height) {
  if (level >= kLodLevels) {
    zuLogError("想定外のLODの範囲です:%d", int(level));
    return;
  }
  decalWidth_[level] = width;
  decalHeight_[level] = height;
}

void zuModel::prepareDecalTextureSlots() {
  // One flag for each setting of useCommonDecalTexture_, so switching it builds the entries for
  // the other setting once as well.
  uint8_t& stale = decalSlotsStale_[useCommonDecalTexture_ ? 1 : 0];
  if (!stale) return;
  stale = 0;
  for (auto& m : meshes_) {
    const uint32_t count = m->getMaterialCount();
    if (count == 0) continue;
    std::vector<zuDecalTextureSlot>& slots = decalTextures_[m->getDecalTextureName()];
    // Slots are only ever added here, so buffers already held survive. Two meshes under one name
    // with 2 and 5 materials end up sharing 5 slots.
    if (slots.size() < count) slots.resize(count);
  }
}

std::vector<zuDecalTextureSlot>* zuModel::findDecalEntry(const std::string& meshName) {
  auto it = decalTextures_.find(meshName);
  return it == decalTextures_.end() ? nullptr : &it->second;
}

size_t zuModel::decalTextureSlotCount(const std::string& meshName) const {
  auto it = decalTextures_.find(meshName);
  return it == decalTextures_.end() ? 0 : it->second.size();
}

zuRenderBuffer* zuModel::getDecalTexture(const std::string& meshName, uint32_t slot) {
  prepareDecalTextureSlots();
  std::vector<zuDecalTextureSlot>* slots = findDecalEntry(meshName);
  if (!slots) return nullptr;
  if (slot >= slots->size()) {
    zuLogError("指定の名前のメッシュが初期化されていませんでした: %s", meshName.c_str());
    return nullptr;
  }
  return (*slots)[slot].renderBuffer.get();
}

// Const counterpart of getDecalTexture(): it builds no slots and logs nothing, so an entry not
// made yet simply gives null.
zuRenderBuffer* zuModel::findDecalTexture(const std::string& meshName, uint32_t slot) const {
  auto it = decalTextures_.find(meshName);
  if (it == decalTextures_.end() || slot >= it->second.size()) return nullptr;
  return it->second[slot].renderBuffer.get();
}

bool zuModel::isDecalTextureClearRequested(const std::string& meshName, uint32_t slot) {
  prepareDecalTextureSlots();
  std::vector<zuDecalTextureSlot>* slots = findDecalEntry(meshName);
  if (slots) return slots->at(slot).clearRequested;
  std::vector<zuDecalTextureSlot>& made = decalTextures_[meshName];
  if (slot >= made.size()) zuLogError("指定の名前のメッシュが初期化されていませんでした: %s", meshName.c_str());
  return false;
}

void zuModel::setDecalTexture(const std::string& meshName, uint32_t slot, std::unique_ptr<zuRenderBuffer> renderBuffer) {
  prepareDecalTextureSlots();
  std::vector<zuDecalTextureSlot>* slots = findDecalEntry(meshName);
  if (!slots) {
    zuLogWarn("未初期化のデカールテクスチャを登録しようとしました: %s", meshName.c_str());
    slots = &decalTextures_[meshName];
    // A new entry takes as many slots as its mesh has materials.
    for (auto& m : meshes_)
      if (m->getDecalTextureName() == meshName) {
        slots->resize(m->getMaterialCount());
        break;
      }
  }
  // at() throws for a slot beyond the entry, before the counter or the slot has changed.
  zuDecalTextureSlot& entry = slots->at(slot);
  // The unsigned difference wraps on purpose of the arithmetic: replacing a buffer with null adds
  // 0 - 1, which lowers the count by one, while swapping one buffer for another adds 0.
  heldDecalTextures_ += uint32_t(renderBuffer != nullptr) - uint32_t(entry.renderBuffer != nullptr);
  entry.renderBuffer = std::move(renderBuffer);
}

void zuModel::setDecalTextureClearRequested(const std::string& meshName, uint32_t slot, bool flag) {
  prepareDecalTextureSlots();
  std::vector<zuDecalTextureSlot>& slots = decalTextures_[meshName];
  if (slot < slots.size()) {
    // Counts changes rather than calls, so requesting a clear twice adds 1 and then 0.
    requestedDecalClears_ += uint32_t(flag) - uint32_t(slots[slot].clearRequested);
    slots[slot].clearRequested = flag;
  } else {
    zuLogError("指定の名前のメッシュが初期化されていませんでした: %s", meshName.c_str());
  }
}

void zuModel::clearDecalTextures() {
  // Every mesh's slots, made now if no draw has asked for them yet.
  prepareDecalTextureSlots();
  // Restarts from zero because the loop sets the flag on all slots, including those already
  // counted. The buffers themselves stay held.
  requestedDecalClears_ = 0;
  for (auto& [name, slots] : decalTextures_)
    for (zuDecalTextureSlot& slot : slots) {
      slot.clearRequested = true;
      ++requestedDecalClears_;
    }
}

void zuModel::eraseDecalTextures(const std::string& meshName) {
  auto it = decalTextures_.find(meshName);
  if (it == decalTextures_.end()) return;
  // The counters have to give up this entry's share before it is erased, or they would go on
  // counting slots that no longer exist.
  for (const zuDecalTextureSlot& slot : it->second) {
    heldDecalTextures_ -= uint32_t(slot.renderBuffer != nullptr);
    requestedDecalClears_ -= uint32_t(slot.clearRequested);
  }
  decalTextures_.erase(it);
  // Makes the next prepareDecalTextureSlots() visit the meshes again under either setting, which
  // recreates the entry with the slot count the mesh has by then.
  decalSlotsStale_[0] = decalSlotsStale_[1] = 1;
}

// ---- Mesh replacement ---------------------------------------------------------------------------

void zuModel::replaceMesh(zuModel* source, const char* prefix, zuDevice* device, const zuPBRSharedResources* shared) {
  bool matched = false;
  const char* p = prefix ? prefix : "";
  for (auto& m : meshes_) {
    zuHierarchyNode* node = m->node();
    if (!node || !zuStringStartsWithNoCase(node->name().str(), p)) continue;
    matched = true;
    // Level -1 stands for a target without an element. The prefix ignores case, but the source
    // mesh must have exactly the same name and the same level.
    const int32_t lod = m->getMeshElement() ? m->getMeshElement()->lod() : -1;
    const std::string name = node->name().str();
    zuMesh* from = nullptr;
    for (uint32_t i = 0; source && i < source->getMeshCount() && !from; ++i) {
      zuMesh* candidate = source->getMesh(i);
      if (candidate->node() && candidate->getMeshElement() && candidate->getMeshElement()->lod() == lod &&
          name == candidate->node()->name().str())
        from = candidate;
    }
    if (!from) zuLogWarn("<zuModel::replaceMesh>コピー元に対応するメッシュが無い:%s(lod=%d)", name.c_str(), int(lod));
    // The entry is dropped while the mesh still reports the name it was stored under, before
    // replace() changes the mesh.
    eraseDecalTextures(m->getDecalTextureName());
    // Also called with null when the source has no counterpart; the warning above does not end the
    // step.
    m->replace(from, device, shared);
  }
  if (!matched) zuLogWarn("<zuModel::replaceMesh>'%s'で始まるメッシュが無い", p);
}

// ---- Animated properties ------------------------------------------------------------------------

std::unique_ptr<zuPropertyModifier> zuModel::makePropertyModifier(const zuPropertyModifierTarget& target) {
  static const uint32_t kNode = 0x1897706b;
  static const uint32_t kMaterial = zuCrc32("material", 8, 0);
  static const uint32_t kBlendShape = zuCrc32("blendShape", 10, 0);
  static const uint32_t kMovieDecoder = zuCrc32("movieDecoder", 12, 0);
  const uint32_t type = target.type.hash, name = target.name.hash;
  const zuKey& property = target.property;
  // Gives null both for a missing object and for an object without the property, so the branches
  // below can pass on whatever their lookup found.
  const auto modifierOf = [&property](zu::sg::zuMatter* object) -> std::unique_ptr<zuPropertyModifier> {
    if (!object) return nullptr;
    zu::sg::zuPropertyAccessor accessor = object->findPropertyHandle(property);
    if (!accessor) return nullptr;
    return zuMakePropertyModifier(std::make_unique<zu::sg::zuPropertyAccessor>(accessor));
  };
  if (type == kNode) {
    // Meshes come before nodes because both answer to the same path: a property the mesh lacks is
    // then looked for on the node itself.
    for (auto& m : meshes_)
      if (m->node() && m->node()->pathId() == name)
        if (auto made = modifierOf(m.get())) return made;
    for (auto& n : nodes_)
      if (n->pathId() == name) return modifierOf(n.get());
    return nullptr;
  }
  if (type == kMaterial) {
    for (auto& m : materials_)
      if (m && m->nameCrc() == name) return modifierOf(m.get());
    return nullptr;
  }
  if (type == kBlendShape) {
    for (auto& b : blendShapes_)
      if (uint32_t(b->id) == name) return modifierOf(b.get());
    return nullptr;
  }
  if (type == kMovieDecoder) {
    // The name hash is matched against the movie id, and the property is taken from the player's
    // decoder, not from the player.
    zuMoviePlayer* player = findMoviePlayer(name);
    return player ? modifierOf(player->decoder()) : nullptr;
  }
  return nullptr;
}

}  // namespace zu::gfx::scene
