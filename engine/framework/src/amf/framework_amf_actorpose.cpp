// What a loaded actor shows, changed after the load: the pose fetch from another actor, texture
// replacement, material parameters and the restarts of the model's geometry caches and movie players.

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "zu/amf/actorpiece.h"
#include "zu/amf/jointpiece.h"
#include "zu/foundation/assert.h"
#include "zu/foundation/log.h"
#include "zu/fs/path.h"
#include "zu/gfw/graphicsmanager.h"
#include "zu/gfw/modelunit.h"
#include "zu/gfw/textureloader.h"
#include "zu/gfx/device.h"
#include "zu/gfx/hierarchynode.h"
#include "zu/gfx/materialbase.h"
#include "zu/gfx/mesh.h"
#include "zu/gfx/model.h"
#include "zu/gfx/modelresource.h"
#include "zu/gfx/texture.h"
#include "zu/pack/packformat.h"
#include "zu/pack/packwriter.h"
#include "zu/sg/traverser.h"
#include "zu/zvk/zvk.h"

using zu::gfx::scene::zuHierarchyNode;
using zu::gfx::scene::zuMaterialBase;
using zu::gfx::scene::zuModel;
using zu::sg::zuNode;

namespace zu::amf {

namespace {

// ---- Textures ----

// The loader's name of a texture: absolute, with ".txb" unless it ends so in any letter case. Empty,
// with a line, when the name cannot form a path the file layer reads (paths hold at most
// zuPath::kCapacity - 1 bytes; a longer one is refused, never shortened).
std::string textureFilePath(const char* name) {
  char absolute[zuPath::kCapacity];
  const size_t length = std::strlen(name);
  if (length < zuPath::kCapacity && zuPath::absolute(absolute, name, sizeof absolute) && absolute[0]) {
    std::string path = absolute;
    if (strcasecmp(zuPath::extension(absolute), ".txb") != 0) path += ".txb";
    if (path.size() < zuPath::kCapacity) return path;
  }
  zuLogWarn("<zuActorPiece::replaceTexture()> the texture name '%s' cannot form a path", name);
  return {};
}

zu::gfw::zuTextureLoader* textureLoader() { return zuStonPtr<zu::gfw::zuTextureLoader>().checked(); }

// The texture loaded under `name`'s path into *found: false, with a line, when the name forms no
// path or nothing is loaded there. A null name finds nothing and succeeds (every texture is then
// replaced).
bool findLoaded(zu::gfw::zuTextureLoader* loader, const char* name, zuGrab<zuTexture>* found) {
  if (!name) return true;
  const std::string path = textureFilePath(name);
  if (path.empty()) return false;
  *found = loader->findTexture(path.c_str());
  if (*found) return true;
  zuLogWarn("<zuActorPiece::replaceTexture()> %s は読み込まれていません", path.c_str());
  return false;
}

// The swap in the model's meshes, run as a job of the graphics queue on the render thread while the
// caller waits (on the render thread itself the queued jobs run at once, up to this one). The caller
// holds both textures until it returns.
bool swapTextures(zu::gfw::zuGraphicsManager* manager, zuModel* model, zuTexture* oldTexture, zuTexture* replacement) {
  struct Swap {
    zuModel* model;
    zuDevice* device;
    zuTexture* oldTexture;
    zuTexture* replacement;
    bool result;
  } swap{model, manager->device(), oldTexture, replacement, false};
  manager->invokeJobAndWait(
      [](void* data) {
        auto* s = static_cast<Swap*>(data);
        s->result = s->model->replaceTexture(s->device, s->oldTexture, s->replacement);
      },
      &swap);
  return swap.result;
}

// ---- Materials ----

bool materialNamed(const zuMaterialBase* material, const char* name) {
  const zuMaterialElement* element = material->getElement();
  if (!element) return false;
  const char* text = reinterpret_cast<const char*>(element->bytes);
  const size_t length = strnlen(text, 256);
  return length == std::strlen(name) && std::memcmp(text, name, length) == 0;
}

// The distinct materials of the model's meshes, in the order the meshes first use them.
std::vector<zuMaterialBase*> meshMaterials(const zuModel& model, const char* name) {
  const bool every = !name || !*name;
  std::vector<zuMaterialBase*> found;
  for (uint32_t i = 0; i < model.getMeshCount(); ++i) {
    const zu::gfx::scene::zuMesh* mesh = model.getMesh(i);
    for (uint32_t batch = 0; batch < mesh->getMaterialCount(); ++batch) {
      zuMaterialBase* material = mesh->getMaterial(batch);
      if (!material || (!every && !materialNamed(material, name))) continue;
      if (std::find(found.begin(), found.end(), material) == found.end()) found.push_back(material);
    }
  }
  return found;
}

// Calls `set` with every material of the model's material table, in order.
template <class F>
void eachMaterial(zuModel* model, F&& set) {
  if (!model) return;
  for (uint32_t i = 0; i < model->getMaterialCount(); ++i)
    if (zuMaterialBase* material = model->getMaterial(i)) set(material);
}

zuPackVar float4Value(float x, float y, float z, float w) {
  return zuPackVar::fromWriter([=](zuPackWriter& writer) {
    zuPackWriter::ListScope list(writer);
    for (float v : {x, y, z, w}) writer.writeFloat(v, zuPackPrecision::FLOAT32);
  });
}

}  // namespace

// ---- Joint pose fetch ----

namespace {

// A joint counts as in a group only for a group the model has: an actor without it has none of it.
bool inJointGroup(const zuJointPiece* joint, int32_t group) {
  return joint && group >= 0 && joint->jointGroupIndex() == group;
}

int32_t jointGroupOf(const zuModel* model, const zuInternedString& group) {
  return model && model->resource() ? model->resource()->findJointGroup(group) : -1;
}

}  // namespace

void zuActorPiece::fetchJointSRT(zuActorPiece* source, const zuInternedString& group) {
  if (!source) {
    zuAssertionFailure("<zuActorPiece::fetchJointSRT>コピー元をnullptrにすることはできません", __FILE__, __LINE__);
    return;
  }
  // The source stays as it is, its collision pieces included: what the destination takes of it is
  // copied.
  const int32_t srcGroup = jointGroupOf(source->model(), group);
  if (srcGroup < 0) {
    zuLogWarn("<zuActorPiece::fetchJointSRT>JointGroupが転送元に無い:%s", group.str() ? group.str() : "");
    return;
  }
  zuModel* dstModel = model();
  const int32_t dstGroup = jointGroupOf(dstModel, group);

  // The group's joints of the source, depth first: each gives its pose to the destination's joint of
  // its name, which is made below its parent's joint first when the destination lacks it.
  std::vector<zuJointPiece*> joints;
  if (source->owner()) {
    zu::sg::zuTraverser walk(source->owner());
    while (zuJointPiece* q = walk.nextPiece<zuJointPiece>())
      if (q->jointGroupIndex() == srcGroup) joints.push_back(q);
  }
  for (zuJointPiece* q : joints) {
    zuNode* qNode = q->owner();
    if (!qNode) {
      zuLogError("<zuActorPiece::fetchJointSRT>実装バグもしくはタイミングバグ");
      continue;
    }
    zuJointPiece* b = findJoint(qNode->name().str());
    zuHierarchyNode* qHierarchy = q->hierarchyNode();
    if (!b && qHierarchy && qHierarchy->header() && dstModel) {
      const zuInternedString parentName = qNode->parent() ? qNode->parent()->name() : zuInternedString();
      zuJointPiece* p = findJoint(parentName.str());
      if (!p || !p->hierarchyNode()) {
        zuLogWarn("<zuActorPiece::fetchJointSRT>親骨が無い:%s", parentName.str() ? parentName.str() : "");
        continue;
      }
      zuHierarchyNode* made = dstModel->addHierarchyNode(qHierarchy->header(), dstGroup);
      made->setParent(p->hierarchyNode());
      zuGrab<zuNode> node = zuJointPiece::createJointNodeTree(made);
      node->setParent(p->owner());
      b = node->getPiece<zuJointPiece>();
    }
    if (!b || !b->hierarchyNode() || !qHierarchy) continue;
    b->hierarchyNode()->transform() = qHierarchy->transform();
    b->hierarchyNode()->markLocalDirty();
  }

  // The source model's element IDs on the group's joints, in name order.
  if (const zuModelResource* srcResource = source->model()->resource()) {
    for (const std::string& name : srcResource->elementIDNames()) {
      const zuElementID* found = srcResource->findElementID(name.c_str());
      if (!found) continue;
      const zuElementID e = *found;
      const zuNode* n = elementNode_(e);
      if (!n || !inJointGroup(n->getPiece<zuJointPiece>(), dstGroup)) continue;
      const zuNode* m = source->elementNode_(e);
      const zuJointPiece* mJoint = m ? m->getPiece<zuJointPiece>() : nullptr;
      if (mJoint && mJoint->jointGroupIndex() != srcGroup)
        zuLogWarn("<zuActorPiece::fetchJointSRT>エレメントID(%s)のジョイント(%s)がジョイントグループ不一致", name.c_str(),
                  e.target.str() ? e.target.str() : "");
      addElementID(name.c_str(), e.target.str(), e.offset, e.rotation);
    }
  }

  // The collision definitions: the destination's own that are not on the group's joints (those on
  // joints it lacks go without a word), then copies of the source's on the group's joints.
  bool changed = false;
  std::vector<zu::gfw::zuModelCollision> merged;
  for (const zu::gfw::zuModelCollision& d : collisionData()) {
    const zuJointPiece* j = findJoint(d.attach.c_str());
    if (!j) continue;
    if (inJointGroup(j, dstGroup)) {
      changed = true;
      continue;
    }
    merged.push_back(d);
  }
  for (const zu::gfw::zuModelCollision& d : source->collisionData()) {
    if (!inJointGroup(findJoint(d.attach.c_str()), dstGroup)) continue;
    merged.push_back(d);
    changed = true;
  }
  setCollisionData(std::move(merged));
  if (changed) {
    resetCollisionDataHash();
    rebuildCollisions();
  }
}

// ---- Texture replacement ----

bool zuActorPiece::replaceTexture(const char* name, const char* newName) {
  zuModel* m = model();
  zu::gfw::zuTextureLoader* loader = textureLoader();
  zu::gfw::zuGraphicsManager* manager = zu::gfw::zuGraphicsManager::singleton();
  if (!m || !loader || !manager || !manager->device()) return false;
  zuGrab<zuTexture> oldTexture;
  if (!findLoaded(loader, name, &oldTexture) || !newName) return false;
  const std::string newPath = textureFilePath(newName);
  if (newPath.empty()) return false;
  zuGrab<zuTexture> replacement = loader->loadTexture(newPath.c_str());
  return replacement && swapTextures(manager, m, oldTexture.get(), replacement.get());
}

bool zuActorPiece::replaceTexture(const char* name, zvkTextureData* texture) {
  zuModel* m = model();
  zu::gfw::zuTextureLoader* loader = textureLoader();
  zu::gfw::zuGraphicsManager* manager = zu::gfw::zuGraphicsManager::singleton();
  if (!m || !loader || !manager || !manager->device()) return false;
  zuGrab<zuTexture> oldTexture;
  if (!findLoaded(loader, name, &oldTexture) || !texture) return false;
  // A handle is wrapped only while it names a texture zvk made and has not destroyed: an address
  // that is no live texture is never dereferenced.
  const uintptr_t address = reinterpret_cast<uintptr_t>(texture);
  if (!zvkFindLiveTextureSerial(uint64_t(address))) {
    zuLogWarn("<zuActorPiece::replaceTexture()> 0x%llx is no live texture; refused",
              static_cast<unsigned long long>(address));
    return false;
  }
  zuGrab<zuTexture> replacement(new zuTexture);
  replacement->createFromZvkTexture(manager->device(), texture, true, false, nullptr);
  return replacement->getZvkTexture() && swapTextures(manager, m, oldTexture.get(), replacement.get());
}

// ---- Material parameters ----

void zuActorPiece::setMaterialParameter(const char* materialName, const zuKey& parameter, const zuPackVar& value) {
  zuModel* m = model();
  if (!m) return;
  for (zuMaterialBase* material : meshMaterials(*m, materialName)) material->setProperty(parameter, value);
}

void zuActorPiece::setMaterialParameter(const char* materialName, const char* parameterName,
                                        const zuPackVar& value) {
  setMaterialParameter(materialName, zuKey(parameterName), value);
}

void zuActorPiece::setMaterialParameter(const char* materialName, const char* parameterName, int32_t value) {
  setMaterialParameter(materialName, parameterName,
                       zuPackVar::fromWriter([value](zuPackWriter& writer) { writer.writeInt(value); }));
}

void zuActorPiece::setMaterialParameter(const char* materialName, const char* parameterName, float value) {
  setMaterialParameter(materialName, parameterName, zuPackVar::fromWriter([value](zuPackWriter& writer) {
                         writer.writeFloat(value, zuPackPrecision::FLOAT32);
                       }));
}

void zuActorPiece::setMaterialParameter(const char* materialName, const char* parameterName, bool value) {
  setMaterialParameter(materialName, parameterName,
                       zuPackVar::fromWriter([value](zuPackWriter& writer) { writer.writeBool(value); }));
}

void zuActorPiece::setMaterialParameter(const char* materialName, const char* parameterName, float x, float y) {
  setMaterialParameter(materialName, parameterName, float4Value(x, y, 1.0f, 1.0f));
}

void zuActorPiece::setMaterialParameter(const char* materialName, const char* parameterName, float x, float y,
                                        float z) {
  setMaterialParameter(materialName, parameterName, float4Value(x, y, z, 1.0f));
}

void zuActorPiece::setMaterialParameter(const char* materialName, const char* parameterName, float x, float y,
                                        float z, float w) {
  setMaterialParameter(materialName, parameterName, float4Value(x, y, z, w));
}

// ---- Material setters ----

void zuActorPiece::setAlbedoColor(float r, float g, float b, float a) {
  const float rgba[4] = {r, g, b, a};
  eachMaterial(model(), [&](zuMaterialBase* material) { material->setAlbedoColor(rgba); });
}

void zuActorPiece::setAlphaTest(bool on) {
  eachMaterial(model(), [&](zuMaterialBase* material) { material->setAlphaTest(on); });
}

void zuActorPiece::setAlphaTestThreshold(float threshold) {
  eachMaterial(model(), [&](zuMaterialBase* material) { material->setAlphaTestThreshold(threshold); });
}

void zuActorPiece::setEmissiveColor(float r, float g, float b) {
  const float rgba[4] = {r, g, b, 1.0f};
  eachMaterial(model(), [&](zuMaterialBase* material) { material->setEmissiveColor(rgba); });
}

void zuActorPiece::setEmissiveScale(float scale) {
  eachMaterial(model(), [&](zuMaterialBase* material) { material->setEmissiveScale(scale); });
}

void zuActorPiece::setRoughness(float roughness) {
  eachMaterial(model(), [&](zuMaterialBase* material) { material->setRoughness(roughness); });
}

void zuActorPiece::setUVOffset0(const zuVector& offset) {
  const float v[4] = {offset.x, offset.y, offset.z, offset.w};
  eachMaterial(model(), [&](zuMaterialBase* material) { material->setUVOffset01(v); });
}

void zuActorPiece::setUVScale0(const zuVector& scale) {
  const float v[4] = {scale.x, scale.y, scale.z, scale.w};
  eachMaterial(model(), [&](zuMaterialBase* material) { material->setUVScale01(v); });
}

void zuActorPiece::setPostEffectCullingMaskFlags(uint32_t mask) {
  eachMaterial(model(), [&](zuMaterialBase* material) { material->setPosteffectCullingMaskFlags(mask); });
}

namespace {
void setEveryNodeFlag(zuModel* model, uint32_t bit, bool on) {
  if (!model) return;
  for (uint32_t i = 0; i < model->getHierarchyNodeCount(); ++i)
    if (zuHierarchyNode* node = model->getHierarchyNode(i)) node->setRenderFlag(bit, on);
}
}  // namespace

void zuActorPiece::setShadowCast(bool on) { setEveryNodeFlag(model(), zuHierarchyNode::kShadowCast, on); }
void zuActorPiece::setShadowReceive(bool on) { setEveryNodeFlag(model(), zuHierarchyNode::kShadowReceive, on); }

// ---- Clip restarts ----

void zuActorPiece::restartGeometryCaches() {
  if (zuModel* m = model()) m->resetClips();
}

void zuActorPiece::restartMoviePlayers() {
  if (zuModel* m = model()) m->restartMoviePlayers();
}

}  // namespace zu::amf
