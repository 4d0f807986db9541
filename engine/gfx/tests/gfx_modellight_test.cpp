// Model light records: what each of the nine factories copies from its element, and the counts they
// hold on the light's textures.

#include <gtest/gtest.h>

#include <memory>

#include "engine/gfx/tests/gfx_fixture.h"
#include "zu/gfx/modellight.h"

namespace {

using namespace gfx::testing;
using zu::gfx::scene::zuModelLight;
using ModelLightTest = GfxDeviceTest;

// Fills the fields for all kinds at once. coneAngle, radius and innerRadius are all nonzero, so a
// 0 in a record shows that its factory left the field out rather than copied it. castShadow is 2,
// not 1, and the record must still read as true.
zuLightElement element(zuTexture* texture) {
  zuLightElement e;
  e.nodeID = 7;
  e.castShadow = 2;
  e.priority = 3.5f;
  e.intensity = 12.0f;
  e.distanceLimit = 40.0f;
  e.color[0] = 1.0f, e.color[1] = 0.5f, e.color[2] = 0.25f;
  e.coneAngle = 0.6f;
  e.radius = 2.0f;
  e.innerRadius = 0.5f;
  e.texture = texture;
  return e;
}

TEST_F(ModelLightTest, EachLightKindCopiesTheHeadAndItsOwnFields) {
  zuGrab<zuTexture> texture = device_->createTexture2D(texture2D(4, 4), nullptr);
  const zuLightElement e = element(texture.get());
  // The values expected of one factory; a 0 or false means that the element has the field but this
  // kind does not take it.
  struct Case {
    std::unique_ptr<zuModelLight> (*make)(const zuLightElement&);
    uint8_t kind;
    float cone, radius, inner;
    bool holdsTexture;
  };
  // Kinds run 0 to 7 in table order. Only 1 and 6 take the cone, 5 and 7 the radius, 7 the inner
  // radius, and 4 and 6 the texture.
  const Case cases[] = {
      {zuModelLight::createDirectional, 0, 0, 0, 0, false},   {zuModelLight::createSpot, 1, 0.6f, 0, 0, false},
      {zuModelLight::createPoint, 2, 0, 0, 0, false},         {zuModelLight::createArea, 3, 0, 0, 0, false},
      {zuModelLight::createIES, 4, 0, 0, 0, true},            {zuModelLight::createHemiSphere, 5, 0, 2.0f, 0, false},
      {zuModelLight::createProjectiveSpot, 6, 0.6f, 0, 0, true}, {zuModelLight::createGamePoint, 7, 0, 2.0f, 0.5f, false},
  };
  // Read after e was filled, so a count held by the element is already in base and only the
  // record's own count moves it.
  const int32_t base = texture->referenceCount();
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.kind));
    std::unique_ptr<zuModelLight> light = c.make(e);
    EXPECT_EQ(light->kind, c.kind);
    EXPECT_EQ(light->nodeID, 7);
    // The element gives three colour components; the record's fourth is 1.
    const float color[4] = {1.0f, 0.5f, 0.25f, 1.0f};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(light->color[i], color[i]);
    EXPECT_EQ(light->intensity, 12.0f);
    EXPECT_EQ(light->priority, 3.5f);
    EXPECT_EQ(light->distanceLimit, 40.0f);
    EXPECT_TRUE(light->castShadow);
    EXPECT_EQ(light->enabled, 1);
    EXPECT_EQ(light->coneAngle, c.cone);
    EXPECT_EQ(light->radius, c.radius);
    EXPECT_EQ(light->innerRadius, c.inner);
    EXPECT_EQ(light->layerMask, -1);
    EXPECT_EQ(light->textures[0].get(), c.holdsTexture ? texture.get() : nullptr);
    EXPECT_EQ(texture->referenceCount(), base + (c.holdsTexture ? 1 : 0));
    // The record has to go before the next count is read: for kinds 4 and 6 this takes the texture
    // from base + 1 back to base.
    light.reset();
    EXPECT_EQ(texture->referenceCount(), base);
  }
  // A light element without a texture leaves the references empty.
  EXPECT_EQ(zuModelLight::createIES(element(nullptr))->textures[0].get(), nullptr);
}

TEST_F(ModelLightTest, ADecalLightTakesItsBlockAndFourTextures) {
  zuGrab<zuTexture> t[4];
  // Four separate textures, so a map that lands in another's slot fails the pointer comparison
  // below.
  for (auto& x : t) x = device_->createTexture2D(texture2D(4, 4), nullptr);
  zuDecalLightElement e;
  e.nodeID = 3;
  e.priority = 2.0f;
  e.intensity = 5.0f;
  e.albedo = t[0].get(), e.normal = t[1].get(), e.roughness = t[2].get(), e.metallic = t[3].get();
  const float albedo[4] = {0.1f, 0.2f, 0.3f, 0.4f}, normal[4] = {0.5f, 0.5f, 1.0f, 1.0f}, uv[4] = {0.25f, 0.5f, 2, 3};
  std::copy(albedo, albedo + 4, e.albedoColor);
  std::copy(normal, normal + 4, e.normalColor);
  std::copy(uv, uv + 4, e.uvOffsetScale);
  // Two numbers become four: the first fills x, y and z and the second goes to w, so {0.7, 0.9} is
  // expected as {0.7, 0.7, 0.7, 0.9}. The metallic pair spreads the same way.
  e.roughnessColor[0] = 0.7f, e.roughnessColor[1] = 0.9f;
  e.metallicColor[0] = 0.2f, e.metallicColor[1] = 0.3f;
  // Sizes have three components here; the record adds a 1 as the fourth.
  e.startSize[0] = 2, e.startSize[1] = 3, e.startSize[2] = 4;
  e.endSize[0] = 5, e.endSize[1] = 6, e.endSize[2] = 7;
  e.thickness = 0.125f;
  e.oneshot = 1;
  std::unique_ptr<zuModelLight> light = zuModelLight::createDecal(e);
  EXPECT_EQ(light->kind, 8);
  EXPECT_EQ(light->nodeID, 3);
  EXPECT_EQ(light->priority, 2.0f);
  EXPECT_EQ(light->intensity, 5.0f);
  // Nothing above sets a head colour, a distance limit or a shadow flag, so the record must hold
  // black with alpha 1, no limit value and no shadow.
  const float head[4] = {0, 0, 0, 1};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(light->color[i], head[i]);
  EXPECT_EQ(light->distanceLimit, 0.0f);
  EXPECT_FALSE(light->castShadow);
  const float roughness[4] = {0.7f, 0.7f, 0.7f, 0.9f}, metallic[4] = {0.2f, 0.2f, 0.2f, 0.3f};
  const float start[4] = {2, 3, 4, 1}, end[4] = {5, 6, 7, 1};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(light->decalAlbedoColor[i], albedo[i]);
    EXPECT_EQ(light->decalNormalColor[i], normal[i]);
    EXPECT_EQ(light->decalRoughness[i], roughness[i]);
    EXPECT_EQ(light->decalMetallic[i], metallic[i]);
    EXPECT_EQ(light->decalStartSize[i], start[i]);
    EXPECT_EQ(light->decalEndSize[i], end[i]);
    EXPECT_EQ(light->decalUVOffsetScale[i], uv[i]);
    EXPECT_EQ(light->textures[i].get(), t[i].get());
  }
  EXPECT_EQ(light->decalThickness, 0.125f);
  EXPECT_EQ(light->decalOneShot, 1u);
  // Each texture: the test's count, the element's and the record's; the record's goes with it.
  for (auto& x : t) EXPECT_EQ(x->referenceCount(), 3);
  // Setting the texture that the slot already holds must leave the count at 3: neither a second
  // count taken nor the held one lost.
  light->setTexture(0, t[0].get());
  EXPECT_EQ(t[0]->referenceCount(), 3);
  light.reset();
  for (auto& x : t) EXPECT_EQ(x->referenceCount(), 2);
}

}  // namespace
