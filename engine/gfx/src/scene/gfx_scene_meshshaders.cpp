// Shader choice for mesh pipelines: the shader numbers of a material kind, pass and variant, and the
// binding of the material's textures and constant blocks into a pipeline description.

#include <cstdio>
#include <cstring>
#include <string>

#include "zu/foundation/assert.h"
#include "zu/foundation/log.h"
#include "zu/foundation/stringutil.h"
#include "zu/fs/path.h"
#include "zu/gfx/custompbrmaterial.h"
#include "zu/gfx/customshader.h"
#include "zu/gfx/hierarchynode.h"
#include "zu/gfx/mesh.h"
#include "zu/gfx/meshelement.h"
#include "zu/gfx/model.h"
#include "zu/gfx/moviematerial.h"
#include "zu/gfx/pbrmaterial.h"
#include "zu/gfx/pbrsharedresources.h"
#include "zu/gfx/renderstateset.h"
#include "zu/gfx/drawcontext.h"
#include "zu/gfx/scenecommonresourceholder.h"

namespace zu::gfx::scene {

namespace {

constexpr const char* kInvalidKind = "<DEBUG_ASSERT> !\"不正なシェーダタイプのまま処理されています\"";

// View kinds of texture bindings.
constexpr int32_t kViewTexture = 6;

bool shadowPass(uint32_t pass) { return pass >= 3 && pass <= 6; }

// v(a, b, c, d): plain, instancing only, skin only, both.
int32_t v4(const zuShaderVariant& v, int32_t a, int32_t b, int32_t c, int32_t d) {
  if (v.skin) return v.instancing ? d : c;
  return v.instancing ? b : a;
}

// t(a, b, c): tessellated plain, with instancing, with skin (instancing ignored).
int32_t t3(const zuShaderVariant& v, int32_t a, int32_t b, int32_t c) {
  if (v.skin) return c;
  return v.instancing ? b : a;
}

// A number of -1 means the stage has no program, so a caller that leaves out hull and domain gets
// an untessellated selection. The geometry number is not touched here. Returning void lets the
// selectors write "return set(...)".
void set(zuShaderSelection* out, int32_t vertex, int32_t pixel, int32_t hull = -1, int32_t domain = -1) {
  out->vertex = vertex;
  out->pixel = pixel;
  out->hull = hull;
  out->domain = domain;
}

// Tessellated refraction goes through the tessellation vertex stage and the refraction hull (2) and
// domain (3) programs, which read the refraction block's factor and heights.
void selectRefraction(zuShaderSelection* out, const zuShaderVariant& v) {
  // The name is filled in before any test, so that the error line can still tell the kind when no
  // pass matches.
  out->name = "Refraction";
  if (v.pass == 1)
    set(out, 32, 20);
  else if (v.pass == 9 && v.tess)
    set(out, t3(v, 16, 17, 18), 11, 2, 3);
  else if (v.pass == 9)
    set(out, v.skin ? 23 : v.instancing ? 24 : 22, 11);
}

void selectMovie(zuShaderSelection* out, const zuShaderVariant& v) {
  out->name = "Movie";
  // There are no tessellated or skinned movie programs. Leaving the selection empty makes
  // zuSelectMeshShaders log the case and fall back to PBR.
  if (v.tess || v.skin) return;
  if (v.pass == 1)
    set(out, 32, 20);
  else if (v.pass == 9)
    set(out, v.instancing ? 26 : 25, 10);
}

}  // namespace

// Fills the selection for one pass, or leaves it untouched when the pass has no programs, which
// the caller detects through usable(). Besides PBR materials it serves the colour-only selector
// for some passes and is the fallback for every kind, so a change here reaches all of them.
void zuSelectPBRShaders(zuShaderSelection* out, const zuShaderVariant& v) {
  const uint32_t pass = v.pass;
  // Passes 1, 16 and 17 are settled before the tessellation test, so they get no hull or domain
  // program even for a tessellated material.
  if (pass == 1) return set(out, 32, 20);
  // The decal vertex programs exist only without instancing. Instanced meshes take the ordinary
  // programs 1 and 3 instead, here and in pass 17.
  if (pass == 16) return set(out, v4(v, 38, 1, 39, 3), 22);
  if (pass == 17) return set(out, v4(v, 40, 1, 41, 3), 4);
  if (v.tess) {
    // Dither wins over alpha test when both are set. A skinned dithered material gives vertex 18
    // and pixel 6, with hull 0 and domain 0.
    if (pass == 2) return set(out, t3(v, 16, 17, 18), v.dither ? 6 : v.alphaTest ? 5 : 4, 0, 0);
    if (shadowPass(pass)) return set(out, t3(v, 19, 20, 21), v.dither ? 9 : v.alphaTest ? 8 : 7, 1, 2);
    if (pass == 7) return set(out, t3(v, 16, 17, 18), v.dither ? 2 : v.alphaTest ? 1 : 0, 0, 0);
    if (pass == 9 || pass == 15) return set(out, t3(v, 16, 17, 18), 3, 0, 0);
    return;
  }
  if (pass == 2) {
    // Only cut-out materials take the full vertex programs in this pass; the others take the
    // zprepass set, whose plain member is number 31.
    if (v.dither || v.alphaTest) return set(out, v4(v, 0, 1, 2, 3), v.dither ? 6 : 5);
    return set(out, v4(v, 31, 34, 33, 35), 4);
  }
  if (shadowPass(pass)) {
    // The same split with the shadow programs: a skinned, instanced, alpha-tested mesh gets vertex
    // 11 and pixel 8, and without the alpha test vertex 15 and pixel 7.
    if (v.dither || v.alphaTest) return set(out, v4(v, 8, 9, 10, 11), v.dither ? 9 : 8);
    return set(out, v4(v, 12, 13, 14, 15), 7);
  }
  if (pass == 7) return set(out, v4(v, 0, 1, 2, 3), v.dither ? 2 : v.alphaTest ? 1 : 0);
  if (pass == 9) return set(out, v4(v, 0, 1, 2, 3), 3);
  // Half-lambert has no instanced vertex program. Instanced meshes use the forward vertex programs
  // 1 and 3, so their pixel program goes back to 3 as well.
  if (pass == 15) return set(out, v4(v, 36, 1, 37, 3), v.instancing ? 3 : 21);
}

void zuSelectColorOnlyShaders(zuShaderSelection* out, const zuShaderVariant& v) {
  out->name = "ColorOnly";
  // No tessellated or instanced variants exist for this kind, so those meshes end up with the PBR
  // fallback.
  if (v.tess || v.instancing) return;
  const uint32_t pass = v.pass;
  // Must stay ahead of the next test, which sends the rest of pass 2 to the PBR programs. Cut-out
  // materials need the colour-only pixel programs 17 and 18 here.
  if (pass == 2 && (v.dither || v.alphaTest)) return set(out, v.skin ? 30 : 29, v.dither ? 18 : 17);
  if (pass == 2 || pass == 1 || shadowPass(pass)) {
    zuSelectPBRShaders(out, v);
    return;
  }
  if (pass == 7) return set(out, v.skin ? 30 : 29, v.dither ? 15 : v.alphaTest ? 14 : 13);
  if (pass == 9) return set(out, v.skin ? 28 : 27, 12);
}

// Dither and alpha test play no part in this choice, so a cut-out custom material gets the same
// programs as a solid one. A pass not handled here, such as 15, leaves the selection empty.
void zuSelectCustomShaders(zuShaderSelection* out, const zuShaderVariant& v) {
  out->name = "Custom";
  const uint32_t pass = v.pass;
  if (pass == 1) return set(out, 32, 20);
  if (pass == 16) return set(out, v4(v, 38, 1, 39, 3), 22);
  if (pass == 17) return set(out, v4(v, 40, 1, 41, 3), 4);
  if (shadowPass(pass)) {
    if (v.tess) return set(out, t3(v, 19, 20, 21), 7, 1, 2);
    return set(out, v4(v, 8, 9, 10, 11), 7);
  }
  if (pass == 2 || pass == 7 || pass == 8 || pass == 9) {
    // -2 is a marker, not a shader number: setupShaders_ replaces it with the material's own pixel
    // shader. Pass 2 uses the common program 4 instead.
    const int32_t pixel = pass == 2 ? 4 : -2;
    if (v.tess) return set(out, t3(v, 16, 17, 18), pixel, 0, 0);
    return set(out, v4(v, 0, 1, 2, 3), pixel);
  }
}

// Picks the selector by material kind and, if that gives nothing usable, logs the combination and
// tries the PBR programs. The key and name serve only the log line and may be null.
zuShaderSelection zuSelectMeshShaders(uint8_t kind, const zuShaderVariant& v, const char* resourceKey,
                                      const char* materialName) {
  zuShaderSelection s;
  switch (kind) {
  case zuSHADER_INVALID: zuLogError("%s", kInvalidKind); break;
  case zuSHADER_PBR:
  case zuSHADER_PBR2:
    s.name = "PBR";
    zuSelectPBRShaders(&s, v);
    break;
  case zuSHADER_REFRACTION: selectRefraction(&s, v); break;
  case zuSHADER_MOVIE: selectMovie(&s, v); break;
  case zuSHADER_COLOR_ONLY: zuSelectColorOnlyShaders(&s, v); break;
  case zuSHADER_CUSTOM:
  case zuSHADER_CUSTOM2: zuSelectCustomShaders(&s, v); break;
  default: s.name = "(UNDEFINED)"; break;
  }
  // A colour-only material in pass 16 fails this test, for example; it is logged and then gets the
  // PBR numbers, 38 and 22 for a plain mesh.
  if (s.usable()) return s;

  char line[1024];
  int n = std::snprintf(line, sizeof line, "%sシェーダが未対応(%s:%s:%s", s.name, resourceKey ? resourceKey : "",
                        materialName ? materialName : "", zuRenderPhaseName(v.pass));
  const struct {
    bool on;
    const char* text;
  } flags[] = {{v.tess, ",tess"}, {v.skin, ",skin"}, {v.instancing, ",instancing"}, {v.dither, ",dither"},
               {v.alphaTest, ",alphaTest"}, {v.halfgeocache, ",halfgeocache"}};
  for (const auto& f : flags)
    if (f.on && n >= 0 && size_t(n) < sizeof line) n += std::snprintf(line + n, sizeof line - size_t(n), "%s", f.text);
  if (n >= 0 && size_t(n) < sizeof line) std::snprintf(line + n, sizeof line - size_t(n), ")");
  zuLogError("%s", line);
  // Starts again from a fresh selection so that nothing of the first attempt remains. The retry
  // can also come back empty, as it does for pass 8, so callers still have to test for negative
  // numbers.
  s = zuShaderSelection{};
  s.name = "PBR";
  zuSelectPBRShaders(&s, v);
  return s;
}

// ---- Binding into a pipeline description --------------------------------------------------------

void zuMesh::setupShaders_(zuPipelineCreateInfo& info, zuSceneCommonResourceHolder* common, uint32_t pass,
                           zuMaterialBase* material) {
  zuShaderVariant v;
  v.pass = pass;
  v.tess = material->tessellation();
  v.skin = element_ && element_->skinned();
  v.instancing = instanceCount_ > 0;
  // Blend type 0 is the dithered one; types 1 to 3 are the blended ones.
  v.dither = material->alphaBlendType() == 0;
  v.alphaTest = material->alphaTest();
  // Does not affect the choice of programs; it only shows up in the log line for an unsupported
  // combination.
  v.halfgeocache = geometryCacheHalf_();
  // Without the device's tessellation stages (the holder then makes no hull or domain programs) a
  // tessellated material draws its untessellated programs as triangles.
  if (v.tess && !common->getHullShader(0)) {
    v.tess = false;
    info.setPrimitiveTopology(4);
  }
  // The lightweight phase draws every material with the PBR programs, whatever its own kind.
  const uint8_t kind = pass == zuPHASE_RENDER_LIGHTWEIGHT ? uint8_t(zuSHADER_PBR) : material->shaderType();
  const zuMaterialElement* element = material->getElement();
  const zuShaderSelection s = zuSelectMeshShaders(kind, v, material->resourceKey(),
                                                  element ? reinterpret_cast<const char*>(element->bytes) : "");

  zuShader* vs = s.vertex >= 0 ? common->getVertexShader(s.vertex) : nullptr;
  zuShader* ps = nullptr;
  if (s.pixel == -2) {
    // If the cast fails, ps stays null and the assertion on vs and ps below reports it.
    if (auto* custom = zuMatter::cast<zuCustomPBRMaterial>(material)) ps = custom->customPixelShader();
  } else if (s.pixel >= 0) {
    ps = common->getPixelShader(s.pixel);
  }
  zuShader* gs = s.geometry >= 0 ? common->getGeometryShader(s.geometry) : nullptr;
  zuShader* hs = s.hull >= 0 ? common->getHullShader(s.hull) : nullptr;
  zuShader* ds = s.domain >= 0 ? common->getDomainShader(s.domain) : nullptr;
  if (!(vs && ps)) zuAssertionFailure("vs && ps", "engine/gfx/src/scene/gfx_scene_mesh-setup", 1374);
  // Tessellation needs its hull and domain stages together, so one without the other is an error.
  if (!((hs && ds) || (!hs && !ds)))
    zuAssertionFailure("(hs && ds) || (!hs && !ds)", "engine/gfx/src/scene/gfx_scene_mesh-setup", 1375);
  info.setVertexShader(vs);
  info.setPixelShader(ps);
  info.setGeometryShader(gs);
  info.setHullShader(hs);
  info.setDomainShader(ds);
}

// Goes from the role to the material's texture index and on to the model's texture element. Null
// at any step means there is no texture, and the callers then bind a default one.
zuTexture* zuMesh::materialTexture_(zuMaterialBase* material, int32_t role) const {
  if (!material || !element_ || !element_->resource()) return nullptr;
  const int32_t index = material->textureIndex(role);
  if (index < 0) return nullptr;
  const zuTextureElement* t = element_->resource()->getTextureElement(uint32_t(index));
  return t ? t->texture.get() : nullptr;
}

void zuMesh::bindMaterialTextures_(zuPipelineCreateInfo& info, const zuPBRSharedResources* shared, uint32_t pass,
                                   zuMaterialBase* material) {
  zuSceneCommonResourceHolder* common = shared->sceneCommonResources;
  switch (material->shaderType()) {
  case zuSHADER_INVALID: zuLogError("%s", kInvalidKind); break;
  case zuSHADER_PBR:
  case zuSHADER_PBR2: bindPBRTextures_(info, shared, common, pass, material); break;
  case zuSHADER_REFRACTION: bindRefractionTextures_(info, shared, common, pass, material); break;
  case zuSHADER_MOVIE: bindMovieTextures_(info, shared, common, pass, material); break;
  case zuSHADER_COLOR_ONLY: bindColorOnlyTextures_(info, shared, common, pass, material); break;
  case zuSHADER_CUSTOM:
  case zuSHADER_CUSTOM2: bindCustomTextures_(info, shared, common, pass, material); break;
  default: break;
  }
}

namespace {

// Textures are bound in passes 2-6 and 17 only for materials that need them there; never in pass 1.
bool binds(uint32_t pass, const zuMaterialBase* m) {
  if (pass == 1) return false;
  if ((pass >= 2 && pass <= 6) || pass == 17) return m->tessellation() || m->alphaBlendType() == 0 || m->alphaTest();
  return true;
}

bool blendedMaterial(const zuMaterialBase* m) { return m->alphaBlendType() >= 1 && m->alphaBlendType() <= 3; }

}  // namespace

// Walks the binding table once. Row i gives the texture role, the parameter that switches it on
// and the default texture, while the slot list gives the register for the same i. A row that is
// off or has no texture binds its default, so no slot in use is left empty.
void zuMesh::bindPBRTextures_(zuPipelineCreateInfo& info, const zuPBRSharedResources* shared, zuSceneCommonResourceHolder* common,
                              uint32_t pass, zuMaterialBase* material) {
  const bool bind = binds(pass, material);
  if (bind) {
    info.setPixelSampler(5, shared->renderStates->getSampler(0));
    info.setPixelSampler(6, shared->renderStates->getSampler(1));
  }
  const zuPBRParameterBlock* p = nullptr;
  // Without a PBR parameter block p stays null, and every row that has a switch falls back to its
  // default texture.
  if (auto* pbr = zuMatter::cast<zuPBRMaterial>(material)) p = &pbr->params();
  struct Binding {
    int32_t role;
    // The switches are floats in the parameter block; above 0.5 counts as on.
    float zuPBRParameterBlock::*use;   // null: always
    int32_t fallback;
  };
  static const Binding kBindings[14] = {
      {0, &zuPBRParameterBlock::useAlbedoTexture, 3},       {1, &zuPBRParameterBlock::useAlbedoDetailTexture, 3},
      {2, &zuPBRParameterBlock::useNormalTexture, 4},       {3, &zuPBRParameterBlock::useNormalDetailTexture, 4},
      {4, &zuPBRParameterBlock::useAOTexture, 2},           {6, &zuPBRParameterBlock::useRoughnessTexture, 0},
      {5, &zuPBRParameterBlock::useMetallicTexture, 0},     {10, &zuPBRParameterBlock::useAnisoMap, 0},
      {8, &zuPBRParameterBlock::useLightMap, 0},            {9, &zuPBRParameterBlock::useStaticShadowMap, 0},
      {7, &zuPBRParameterBlock::useSSSTexture, 1},          {11, nullptr, 1},
      {12, nullptr, 1},                                     {13, nullptr, 1},
  };
  static constexpr uint32_t kShortSlots[8] = {0, 7, 6, 8, 1, 3, 2, 9};
  // Both slot lists run parallel to kBindings, so a new row needs an entry at the same position.
  // Row 1, for instance, lands in slot 5 here and in slot 7 of the short list.
  static constexpr uint32_t kFullSlots[14] = {0, 5, 4, 6, 1, 3, 2, 10, 7, 8, 9, 11, 12, 13};
  const bool blendedWithoutSSS = blendedMaterial(material) && !material->needsSubsurface();
  // Blended materials without subsurface stop after the first eight rows, which leaves out the
  // light map, the static shadow map, the subsurface texture and roles 11 to 13.
  const uint32_t count = blendedWithoutSSS ? 8 : 14;
  const uint32_t* slots = blendedWithoutSSS ? kShortSlots : kFullSlots;
  zuTexture* normalMap = nullptr;
  for (uint32_t i = 0; i < count; ++i) {
    const Binding& b = kBindings[i];
    zuTexture* texture = materialTexture_(material, b.role);
    bool use = !b.use || (p && p->*b.use > 0.5f);
    // Shadow passes use only the albedo texture of row 0; the other slots still receive their
    // defaults.
    if (shadowPass(pass) && i != 0) use = false;
    if (i == 10 && blendedWithoutSSS) use = false;
    // Remembered before the bind test and whatever its switch says, because the domain stage below
    // needs it even when the pixel stage binds nothing.
    if (b.role == 2 && texture) normalMap = texture;
    if (!bind) continue;
    if (texture && use) {
      info.setPixelTexture(slots[i], texture, kViewTexture);
      // Rows 0 and 1 hold colour, which the shader expects to be decoded from sRGB. A texture in
      // another format is still bound, and only a log line tells of it.
      if (i <= 1) {
        const char* format = zvkGetFormatName(texture->getFormat());
        if (!format || !zuStringEndsWithNoCase(format, "_SRGB"))
          zuLogInfo("アルベドテクスチャがsRGBとして読まれませんでした。%s", zuPath::fileName(texture->getName()));
      }
    } else {
      info.setPixelTexture(slots[i], common->getDefaultTexture(b.fallback), kViewTexture);
    }
  }
  if (material->tessellation()) {
    info.setDomainSampler(5, shared->renderStates->getSampler(0));
    info.setDomainSampler(6, shared->renderStates->getSampler(1));
    // The default here is number 2, not the 4 that the pixel stage uses for a missing normal map.
    info.setDomainTexture(4, normalMap ? normalMap : common->getDefaultTexture(2), kViewTexture);
  }
}

// Uses the roles, slots and defaults of the first seven PBR rows in the short layout, but without
// switches: any texture the material has is bound. The three arrays are parallel and must change
// together.
void zuMesh::bindRefractionTextures_(zuPipelineCreateInfo& info, const zuPBRSharedResources* shared,
                                     zuSceneCommonResourceHolder* common, uint32_t pass, zuMaterialBase* material) {
  const bool bind = binds(pass, material);
  if (bind) {
    info.setPixelSampler(3, shared->renderStates->getSampler(3));
    info.setPixelSampler(4, shared->renderStates->getSampler(5));
    info.setPixelSampler(5, shared->renderStates->getSampler(0));
    info.setPixelSampler(6, shared->renderStates->getSampler(1));
  }
  static constexpr int32_t kRoles[7] = {0, 1, 2, 3, 4, 6, 5};
  static constexpr uint32_t kSlots[7] = {0, 7, 6, 8, 1, 3, 2};
  static constexpr int32_t kDefaults[7] = {3, 3, 4, 4, 2, 0, 0};
  zuTexture* normalMap = nullptr;
  for (int i = 0; i < 7; ++i) {
    zuTexture* texture = materialTexture_(material, kRoles[i]);
    // Kept even when bind is false, since the domain stage is set up separately below.
    if (kRoles[i] == 2 && texture) normalMap = texture;
    if (bind) info.setPixelTexture(kSlots[i], texture ? texture : common->getDefaultTexture(kDefaults[i]), kViewTexture);
  }
  if (material->tessellation()) {
    info.setDomainSampler(5, shared->renderStates->getSampler(0));
    info.setDomainSampler(6, shared->renderStates->getSampler(1));
    info.setDomainTexture(4, normalMap ? normalMap : common->getDefaultTexture(0), kViewTexture);
  }
}

void zuMesh::bindMovieTextures_(zuPipelineCreateInfo& info, const zuPBRSharedResources* shared, zuSceneCommonResourceHolder* common,
                                uint32_t pass, zuMaterialBase* material) {
  if (pass == 1) return;
  info.setPixelSampler(5, shared->renderStates->getSampler(0));
  info.setPixelSampler(6, shared->renderStates->getSampler(1));
  zuTexture* movie = nullptr;
  // The picture comes from the movie material itself, not from the model's textures. The default
  // stands in when there is no movie texture or the cast fails.
  if (auto* m = zuMatter::cast<zuMovieMaterial>(material)) movie = m->getMovieTexture();
  info.setPixelTexture(0, movie ? movie : common->getDefaultTexture(3), kViewTexture);
}

void zuMesh::bindColorOnlyTextures_(zuPipelineCreateInfo& info, const zuPBRSharedResources* shared,
                                    zuSceneCommonResourceHolder* common, uint32_t pass, zuMaterialBase* material) {
  if (pass == 1) return;
  // In the depth and shadow passes only a blended material without alpha test skips its textures.
  // This is wider than binds(), which also leaves out solid materials.
  if (((pass >= 2 && pass <= 6) || pass == 17) && !(!blendedMaterial(material) || material->alphaTest())) return;
  info.setPixelSampler(5, shared->renderStates->getSampler(0));
  info.setPixelSampler(6, shared->renderStates->getSampler(1));
  for (int32_t role = 0; role < 2; ++role) {
    zuTexture* texture = materialTexture_(material, role);
    info.setPixelTexture(uint32_t(role), texture ? texture : common->getDefaultTexture(3), kViewTexture);
  }
  // The blended program's depth fade reads the frame's linear depth.
  if (blendedMaterial(material) && shared->linearDepth) info.setPixelTexture(11, shared->linearDepth, kViewTexture);
}

void zuMesh::bindCustomTextures_(zuPipelineCreateInfo& info, const zuPBRSharedResources* shared, zuSceneCommonResourceHolder* common,
                                 uint32_t pass, zuMaterialBase* material) {
  if (pass == 1) return;
  info.setPixelSampler(5, shared->renderStates->getSampler(0));
  info.setPixelSampler(6, shared->renderStates->getSampler(1));
  // Done before the early return below, so these three slots are filled even for a material that
  // has no shader description.
  for (uint32_t slot = 11; slot <= 13; ++slot) info.setPixelTexture(slot, common->getDefaultTexture(1), kViewTexture);
  auto* custom = zuMatter::cast<zuCustomPBRMaterial>(material);
  const zuCustomShaderMeta* meta = custom ? custom->meta() : nullptr;
  if (!meta) return;
  for (const std::string& name : meta->textureNames()) {
    int32_t slot = -1, index = -1;
    custom->findTextureBinding(name.c_str(), &slot, &index);
    // No slot means there is nowhere to bind this name, so it is skipped. A slot without a texture
    // index still gets default texture 0.
    if (slot == -1) continue;
    zuTexture* texture = nullptr;
    if (index >= 0 && element_ && element_->resource())
      if (const zuTextureElement* t = element_->resource()->getTextureElement(uint32_t(index))) texture = t->texture.get();
    info.setPixelTexture(uint32_t(slot), texture ? texture : common->getDefaultTexture(0), kViewTexture);
  }
}

// Binds the batch's constant block to slot 5 of the stages that the material kind uses. With all
// false, PBR binds only its tessellation stages and colour only binds nothing; the other kinds
// ignore the parameter. pipelineSets_ must already have an entry for the batch.
void zuMesh::bindMaterialConstants_(zuPipelineCreateInfo& info, uint32_t batch, bool all) {
  zuMaterialBase* m = getMaterial(batch);
  if (!m) return;
  zuBuffer* c = pipelineSets_.at(batch).materialConstants.get();
  zuBuffer* c2 = pipelineSets_.at(batch).secondMaterialConstants.get();
  const bool tess = m->tessellation();
  switch (m->shaderType()) {
  case zuSHADER_INVALID: zuLogError("%s", kInvalidKind); break;
  case zuSHADER_PBR:
  case zuSHADER_PBR2:
    // Independent of all: a tessellated PBR material gets its block in the hull and domain stages
    // on every call.
    if (tess) {
      info.setHullConstantBuffer(5, c, false, 0);
      info.setDomainConstantBuffer(5, c, false, 0);
    }
    if (all) {
      info.setVertexConstantBuffer(5, c, false, 0);
      info.setPixelConstantBuffer(5, c, false, 0);
    }
    break;
  case zuSHADER_REFRACTION:
    info.setVertexConstantBuffer(5, c, false, 0);
    if (tess) {
      info.setHullConstantBuffer(5, c, false, 0);
      info.setDomainConstantBuffer(5, c, false, 0);
    }
    info.setPixelConstantBuffer(5, c, false, 0);
    break;
  case zuSHADER_MOVIE:
    info.setVertexConstantBuffer(5, c, false, 0);
    info.setPixelConstantBuffer(5, c, false, 0);
    break;
  case zuSHADER_COLOR_ONLY:
    if (all) {
      info.setVertexConstantBuffer(5, c, false, 0);
      info.setPixelConstantBuffer(5, c, false, 0);
    }
    break;
  case zuSHADER_CUSTOM:
  case zuSHADER_CUSTOM2:
    info.setVertexConstantBuffer(5, c, false, 0);
    info.setPixelConstantBuffer(5, c, false, 0);
    // The second block is optional and goes to pixel slot 1, beside the main one in slot 5.
    if (c2) info.setPixelConstantBuffer(1, c2, false, 0);
    break;
  default: break;
  }
}

}  // namespace zu::gfx::scene
