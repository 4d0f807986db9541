// The character object without drawing: when it needs a composite, its rotation units by episode,
// its placement hooks, its emitters from the command's "particle" children, and its matrix against
// each kind of background.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "game/scene/chara/tests/adv_chara_test_support.h"
#include "game/dataspec/adv_game_config.h"
#include "game/scene/chara/adv_chara_factories.h"
#include "game/scene/objects/adv_background.h"
#include "game/scene/objects/adv_camera.h"
#include "game/scene/timeline/adv_particle.h"
#include "game/script/scene_commands.h"

namespace brisk::game {
namespace {

using testing::AdvCharaTest;
using testing::EpisodeScope;

// ---- composite decision

TEST_F(AdvCharaTest, CompositeOnlyWhereOverlappingPartsWouldShow) {
  // Two separate rules lead to a composite. Opacity below 1 needs one once the body has another
  // part over it, while added colour at full opacity needs one when part 2, 3 or 4 is present;
  // parts 1, 5 and 7 do not trigger it. The mask flag overrides both, even at half opacity with
  // added colour on all ten parts.
  struct Case {
    const char* label;
    float opacity;
    float addAlpha;
    std::set<int32_t> parts;
    bool mask;
    bool composite;
  };
  const std::set<int32_t> all = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  const Case cases[] = {
      {"opaque, nothing added, every part", 1.0f, 0.0f, all, false, false},
      {"half opacity, a body alone", 0.5f, 0.0f, {0}, false, false},
      {"half opacity, body and face", 0.5f, 0.0f, {0, 1}, false, true},
      {"added colour on body, face, eyebrow", 1.0f, 0.3f, {0, 1, 7}, false, false},
      {"added colour and a mouth", 1.0f, 0.3f, {0, 1, 7, 2}, false, true},
      {"added colour and an eye base", 1.0f, 0.3f, {0, 3}, false, true},
      {"added colour and a left eye", 1.0f, 0.3f, {0, 4}, false, true},
      {"added colour and a right eye", 1.0f, 0.3f, {0, 5}, false, false},
      {"both, body and face", 0.5f, 0.3f, {0, 1}, false, true},
      {"a mask character", 0.5f, 0.3f, all, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    CharaCommand command;
    std::vector<std::pair<int32_t, int>> parts;
    // One frame per part and no texture behind it, so the decision rests on which indices are
    // present and not on any picture.
    for (int32_t index : c.parts) parts.push_back({index, 1});
    AdvRef<AdvChara> chara = makeChara(command, parts);
    chara->opacity = c.opacity;
    // The rgb is 0.5 in every row, so the alpha alone says whether colour is added: the first row
    // has rgb 0.5 with alpha 0 and expects no composite.
    chara->addColor = {0.5f, 0.5f, 0.5f, c.addAlpha};
    chara->maskTarget = c.mask;
    // No update runs between setting the fields and asking, so the answer has to come from the
    // fields as they stand.
    EXPECT_EQ(chara->needsComposite(), c.composite);
  }
}

// ---- rotation units and placement hooks

TEST_F(AdvCharaTest, RotationUnitIsChosenFromTheEpisodeWhenTheCharacterIsMade) {
  CharaCommand command;
  AdvRef<AdvChara> early, later;
  {
    // The scope has to be alive while the constructor runs, because that is when the unit is
    // picked. The two references are declared outside so that the characters outlive their scopes.
    EpisodeScope episode(3);  // "qel00"
    early = AdvRef<AdvChara>(new AdvChara(&player, &command));
  }
  {
    EpisodeScope episode(4);  // "qel01"
    later = AdvRef<AdvChara>(new AdvChara(&player, &command));
  }
  struct Case {
    const AdvChara* chara;
    // A quarter turn in script units: 1024 means 4096 units to a full turn, 16384 means 65536.
    float unitsFor90;
  };
  // Each keeps the unit of the episode it was made in, whatever runs now.
  EpisodeScope now(3);
  for (const Case& c : {Case{early.get(), 1024.0f}, Case{later.get(), 16384.0f}}) {
    SCOPED_TRACE(c.unitsFor90);
    AdvVec3 degrees;
    // Script axes are not the object's axes. The script's y becomes x, its x becomes y with the
    // sign turned, and z only changes sign, which is why (u, 0, -u) is expected to give y = -90
    // and z = 90.
    c.chara->rotationIn(degrees, {0.0f, c.unitsFor90, 0.0f});
    EXPECT_FLOAT_EQ(degrees.x, 90.0f);
    c.chara->rotationIn(degrees, {c.unitsFor90, 0.0f, -c.unitsFor90});
    EXPECT_FLOAT_EQ(degrees.y, -90.0f);
    EXPECT_FLOAT_EQ(degrees.z, 90.0f);
    AdvVec3 units;
    // The way out has to undo both the axis swap and the signs. The units must also keep their
    // fraction: 30 degrees is 341.33 units at 4096 a turn, and cutting that to 341 would come back
    // as 29.97, outside the 1e-3 allowed.
    c.chara->rotationOut(units, {90.0f, -45.0f, 30.0f});
    AdvVec3 back;
    c.chara->rotationIn(back, units);
    EXPECT_NEAR(back.x, 90.0f, 1e-3f);
    EXPECT_NEAR(back.y, -45.0f, 1e-3f);
    EXPECT_NEAR(back.z, 30.0f, 1e-3f);
    // Ties the outward direction to the axis swap on its own: x = 90 degrees must land in the
    // script's y. The round trip alone would also pass if both directions left the axes unswapped.
    EXPECT_FLOAT_EQ(units.y, c.unitsFor90);
  }
}

TEST_F(AdvCharaTest, RotationChannelsAreMirroredByThePropertyHook) {
  CharaCommand command;
  AdvRef<AdvChara> chara(new AdvChara(&player, &command));
  struct Case {
    const char* channel;
    int32_t mode;  // 0 relative, 1 absolute
    bool handled;
    AdvVec3 result;
  };
  // A handled channel turns the sign of x in the value. Relative mode then adds the second vector,
  // so (1, 2, 3) with (10, 20, 30) gives (9, 22, 33); absolute mode ignores it and gives (-1, 2,
  // 3). For other channels the hook returns false and must leave the value untouched in either
  // mode.
  const Case cases[] = {
      {"rotation", 0, true, {-1.0f + 10.0f, 2.0f + 20.0f, 3.0f + 30.0f}},
      {"classic_rotation", 0, true, {9.0f, 22.0f, 33.0f}},
      {"rotation", 1, true, {-1.0f, 2.0f, 3.0f}},
      {"position", 0, false, {1.0f, 2.0f, 3.0f}},
      {"vertex_modifier_0", 1, false, {1.0f, 2.0f, 3.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.channel) + " " + std::to_string(c.mode));
    // Made anew for each row, because the hook writes its result into this vector.
    AdvVec3 value{1.0f, 2.0f, 3.0f};
    EXPECT_EQ(chara->propertyHook(value, c.channel, {10.0f, 20.0f, 30.0f}, c.mode), c.handled);
    EXPECT_EQ(value, c.result);
  }
  AdvVec3 position{1.0f, 2.0f, 3.0f}, rotation{4.0f, 5.0f, 6.0f}, scale{1.0f, 1.0f, 1.0f};
  // The same mirroring at the placement stage, here on y: the hook edits its arguments in place,
  // turns rotation.y from 5 to -5 and leaves the position alone.
  chara->adjustPlacement(position, rotation, scale);
  EXPECT_EQ(rotation, (AdvVec3{4.0f, -5.0f, 6.0f}));
  EXPECT_EQ(position, (AdvVec3{1.0f, 2.0f, 3.0f}));
}

// ---- construction

TEST_F(AdvCharaTest, ParticleChildrenBecomeEmittersByTheirIds) {
  auto root = player.scriptEngine->loadScript("game/scr/a.xml", R"(<node>
      <chara id="mio" img_base="mio_base">
        <particle id="sparkle" img_particle="star" quantity="12"/>
        <camera/>
        <particle id="dust" img_particle="dot" lifetime="500"/>
        <particle id="sparkle" img_particle="star2" quantity="40"/>
      </chara></node>)");
  ASSERT_NE(root, nullptr);
  // The cast yields null if the first child is of another type, and the assertion then ends the
  // test before the pointer is used.
  auto* command = dynamic_cast<CharaCommand*>(root->getFirstChild());
  ASSERT_NE(command, nullptr);
  for (ScenarioCommand* child = command->getFirstChild(); child; child = child->getNextSibling()) {
    // The children's attributes are read before the character is made, since its constructor
    // builds the emitters from these commands and the quantity and lifetime checked below come
    // from them.
    child->readParameters();
  }
  AdvRef<AdvChara> chara(new AdvChara(&player, command));
  EXPECT_EQ(chara->command(), command);
  EXPECT_EQ(chara->player(), &player);
  // The second "sparkle" replaces the first; the camera is no particle.
  ASSERT_EQ(chara->emitters().size(), 2u);
  EXPECT_TRUE(chara->hasEmitter("sparkle"));
  EXPECT_TRUE(chara->hasEmitter("dust"));
  // Ids are matched with their case, so "Sparkle" does not find "sparkle".
  EXPECT_FALSE(chara->hasEmitter("Sparkle"));
  // 40 comes from the later element; 12 here would mean that the first one with this id had won.
  EXPECT_EQ(chara->emitters().at("sparkle")->param().quantity, 40);
  EXPECT_EQ(chara->emitters().at("dust")->param().lifetime, 500);
  // The map holds the single reference, so dropping the entry frees the emitter.
  EXPECT_EQ(chara->emitters().at("sparkle")->referenceCount(), 1);

  // The rest of the construction state.
  EXPECT_TRUE(chara->parts().empty());
  EXPECT_TRUE(chara->partDrawers().empty());
  EXPECT_EQ(chara->compositeTexture(), nullptr);
  EXPECT_EQ(chara->sprite(), nullptr);
  // A new character starts with its parts marked dirty, although it has none yet, and with a 16 x
  // 16 composite size before any composite is set.
  EXPECT_TRUE(chara->isPartsDirty());
  EXPECT_EQ(chara->compositeWidth(), 16);
  EXPECT_EQ(chara->compositeHeight(), 16);
  EXPECT_EQ(chara->blinkTimer, 0.0f);
  EXPECT_EQ(chara->blinkState, 0);
  EXPECT_EQ(chara->blinkCommand, nullptr);
  EXPECT_EQ(chara->depth, 0.0f);
  EXPECT_EQ(chara->projection, 0);
  EXPECT_FALSE(chara->maskTarget);
}

TEST_F(AdvCharaTest, FactoriesHandOutOneReference) {
  // The count of 1 shows that the returned AdvRef takes over the reference the new object is born
  // with. A second one added on the way out would never be released, and the drawer would leak.
  AdvRef<AdvSprite> drawer = makeDrawState(&player, "AdvCharaParts");
  ASSERT_TRUE(drawer);
  EXPECT_EQ(drawer->debugName(), "AdvCharaParts");
  EXPECT_EQ(drawer->referenceCount(), 1);

  AdvRef<AdvImageSource> source = frames(2);
  AdvRef<AdvImagePlayer> holder = makeImageHolder(source.get());
  ASSERT_TRUE(holder);
  EXPECT_EQ(holder->referenceCount(), 1);
  EXPECT_EQ(holder->source(), source.get());
  AdvRef<AdvImagePlayer> other = makeImageHolder(source.get());
  // A raw pointer, so that it can identify the player after the assignment without adding to the
  // count checked below.
  AdvImagePlayer* first = holder.get();
  // Assignment shares the player instead of copying it: both refs then point to the same object,
  // and its count goes from 1 to 2.
  assignImageHolder(other, holder);
  EXPECT_EQ(other.get(), first);
  EXPECT_EQ(first->referenceCount(), 2);

  AdvRef<AdvParticle> emitter = makeParticleEmitter(&player, nullptr, AdvParticleParam{});
  ASSERT_TRUE(emitter);
  EXPECT_EQ(emitter->referenceCount(), 1);
}

TEST_F(AdvCharaTest, PartsReleaseTheirPlayersAndDrawersWhenReplaced) {
  CharaCommand command;
  AdvRef<AdvChara> chara = makeChara(command, {{kAdvCharaBody, 1}, {kAdvCharaFace, 1}});
  // The test takes its own references here, for two reasons: the old objects stay alive after the
  // replacement, and their counts can be read. Each count is 2, one for the character and one for
  // the test.
  AdvRef<AdvImagePlayer> face = chara->findPart(kAdvCharaFace);
  AdvRef<AdvSprite> drawer = chara->partDrawers().at(kAdvCharaFace);
  EXPECT_EQ(face->referenceCount(), 2);
  EXPECT_EQ(drawer->referenceCount(), 2);
  EXPECT_EQ(drawer->debugName(), "AdvCharaParts");
  AdvRef<AdvImageSource> next = frames(1);
  // Setting an index that is already in use replaces both its player and its drawer. The character
  // lets go of the old pair, which leaves the test's reference alone, a count of 1.
  chara->setPart(kAdvCharaFace, next.get(), {8.0f, 8.0f}, {}, {4.0f, 4.0f}, {});
  EXPECT_EQ(face->referenceCount(), 1);
  EXPECT_EQ(drawer->referenceCount(), 1);
  EXPECT_NE(chara->findPart(kAdvCharaFace).get(), face.get());
  // An index that was not set gives a null reference, not an error.
  EXPECT_EQ(chara->findPart(kAdvCharaEyebrow).get(), nullptr);
}

TEST_F(AdvCharaTest, PartDrawersTakeTheBodysShadersAndTheirOrigin) {
  CharaCommand command;
  AdvRef<AdvChara> chara(new AdvChara(&player, &command));
  AdvRef<AdvSprite> body(new AdvSprite(&player, "mio_base"));
  // Made-up addresses that are compared and not dereferenced, as nothing is drawn here. They
  // differ so that swapped shaders would show.
  auto* vs = reinterpret_cast<zvkShaderData*>(0x10);
  auto* fs = reinterpret_cast<zvkShaderData*>(0x20);
  // The shaders go onto the body before setComposite and setPart, because the part drawers take
  // theirs from it.
  body->setShaders(vs, fs);
  chara->setComposite(body.get(), 64, 64, false);
  AdvRef<AdvImageSource> source = frames(1);
  struct Case {
    int32_t index;
    // The numbers come from 12 - 4 = 8 and 6 - (-2) = 8 for the moved origin, and from -4 / 20 =
    // -0.2 and 2 / 10 = 0.2 for the mask, which is the negated anchor as a share of the part's
    // size.
    float originX, originY, maskX, maskY;
  };
  // Size 20 x 10, offset (12, 6), anchor (4, -2): the eyes keep the offset and move their mask by
  // the anchor; the others are moved by it.
  const Case cases[] = {{kAdvCharaFace, 8, 8, 0, 0}, {kAdvCharaEyeLeft, 12, 6, -0.2f, 0.2f},
                        {kAdvCharaEyeRight, 12, 6, -0.2f, 0.2f}, {kAdvCharaCheek, 8, 8, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    chara->setPart(c.index, source.get(), {20.0f, 10.0f}, {}, {12.0f, 6.0f}, {4.0f, -2.0f});
    const AdvSprite& drawer = *chara->partDrawers().at(c.index);
    EXPECT_EQ(drawer.passState().vertexShader, vs);
    EXPECT_EQ(drawer.passState().fragmentShader, fs);
    EXPECT_EQ(drawer.passState().blendMode, kAdvBlendPremultiplied);
    EXPECT_FLOAT_EQ(drawer.quadWidth(), 20.0f);
    EXPECT_FLOAT_EQ(drawer.quadHeight(), 10.0f);
    EXPECT_FLOAT_EQ(drawer.originX(), c.originX);
    EXPECT_FLOAT_EQ(drawer.originY(), c.originY);
    EXPECT_FLOAT_EQ(drawer.uniforms().maskOffset[0], c.maskX);
    EXPECT_FLOAT_EQ(drawer.uniforms().maskOffset[1], c.maskY);
  }
  // The mouth and eyelids rest until an animation starts.
  chara->setPart(kAdvCharaMouth, source.get(), {4.0f, 4.0f}, {}, {}, {});
  EXPECT_TRUE(chara->findPart(kAdvCharaMouth)->isFinished());
  EXPECT_FALSE(chara->findPart(kAdvCharaFace)->isFinished());
}

// ---- projection

// The matrix a drawer was given, row-major (its block keeps it transposed).
AdvMat4 drawerMatrix(const AdvSprite& drawer) {
  AdvMat4 m;
  const float* stored = drawer.uniforms().matrix;
  for (int row = 0; row < 4; ++row) {
    // Element (0, 3) is read from stored[12], so a translation ends up in the last column, where
    // the products built by the tests have it.
    for (int column = 0; column < 4; ++column) m.m[row][column] = stored[column * 4 + row];
  }
  return m;
}

void expectMatrixNear(const AdvMat4& actual, const AdvMat4& expected, float tolerance) {
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 4; ++column) {
      // Uses EXPECT, so one run reports every element that is off with its row and column. A
      // tolerance of 0 asks for equal values.
      EXPECT_NEAR(actual.m[row][column], expected.m[row][column], tolerance) << row << "," << column;
    }
  }
}

bool isFinite(const AdvMat4& m) {
  for (const auto& row : m.m) {
    for (float value : row) {
      if (!std::isfinite(value)) return false;
    }
  }
  return true;
}

AdvMat4 translate(float x, float y, float z) { return mat4Translate(AdvMat4{}, {x, y, z}); }

class AdvCharaProjectionTest : public AdvCharaTest {
 public:
  // Runs before SetUp, so the player has no script engine or random generator yet and the stepping
  // clock is not in force; making the character must not need them. The image name is set first
  // because makeChara names the body drawer after it.
  AdvCharaProjectionTest() {
    command.img_base = "mio_base";
    chara = makeChara(command, {{kAdvCharaBody, 1}, {kAdvCharaFace, 1}});
  }
  // Places the character, updates it and builds its matrix; returns the matrix of part drawer 0.
  AdvMat4 matrixAt(const AdvVec3& position, const AdvBackground* background = nullptr) {
    chara->setBasePosition(position);
    // A step of zero seconds brings the new base position into effect without letting time pass.
    // It belongs between setting the position and building the matrix; the camera and the parent
    // are handled in the same order.
    chara->update(0.0f, false);
    chara->computeMatrix(background, camera, nullptr);
    return drawerMatrix(*chara->partDrawers().at(kAdvCharaBody));
  }
  void placeCamera(const AdvVec3& position, const AdvVec3& rotation, float distance) {
    camera.setBasePosition(position);
    camera.setBaseRotation(rotation);
    camera.setDistance(distance);
    camera.update(0.0f, false);
  }

  // Declared before the character, which keeps a pointer to it. Members are destroyed in reverse
  // order, so the command outlives the character.
  CharaCommand command;
  AdvRef<AdvChara> chara;
  AdvCamera camera;
};

TEST_F(AdvCharaProjectionTest, OnTheScreenPlaneAtTheReferenceDistance) {
  placeCamera({}, {}, 720.0f);
  // px 0, py 1550, 720 away with Vw 1024: k = 1, no shift, M = VP x T(0, 0, -720) x L.
  const AdvMat4 m = matrixAt({0.0f, 1550.0f, 720.0f});
  expectMatrixNear(m, mat4Multiply(camera.perspectiveViewProjection(), translate(0.0f, 0.0f, -720.0f)), 1e-5f);
  EXPECT_FLOAT_EQ(chara->depth, 720.0f);
  // Every part drawer gets the same matrix.
  EXPECT_EQ(drawerMatrix(*chara->partDrawers().at(kAdvCharaFace)), m);
}

TEST_F(AdvCharaProjectionTest, TheScreenPlaneScalesByDistanceAndShiftsWithPanAndTilt) {
  struct Case {
    const char* label;
    int32_t projection;
    AdvVec3 cameraPosition, cameraRotation;
    float distance;
    AdvVec3 position;
    // k is the camera distance over the depth, for example 720 / 1440 = 0.5. The shifts are the
    // offset from (0, 1550) times k, so (100, 1600) gives 50 and 25. s is the camera distance over
    // 720, and 1 for a fixed camera.
    float k, sx, sy, s;
  };
  // The product is about 1 / 45, so a pan of 10 degrees at depth 720 shifts by -160 and a tilt of
  // 4 by 64.
  constexpr float kShift = 65536.0f * 3.390842e-7f;
  const Case cases[] = {
      // Twice as far: half the size; 100 to the right and 50 up shifted by k.
      {"twice as far", 0, {}, {}, 720.0f, {100.0f, 1600.0f, 1440.0f}, 0.5f, 50.0f, 25.0f, 1.0f},
      // The camera 100 to the right and 20 up follows: the character moves the other way.
      {"camera moved", 0, {100.0f, 20.0f, 0.0f}, {}, 720.0f, {0.0f, 1550.0f, 720.0f}, 1.0f, -100.0f, -20.0f, 1.0f},
      // Pan 10 degrees shifts by pan / 45 x depth, tilt 4 the other way in y.
      {"pan and tilt", 0, {}, {4.0f, 10.0f, 0.0f}, 720.0f, {0.0f, 1550.0f, 720.0f}, 1.0f, -10.0f * kShift * 720.0f,
       4.0f * kShift * 720.0f, 1.0f},
      // The camera's distance scales the view.
      {"distance 1440", 0, {}, {}, 1440.0f, {0.0f, 1550.0f, 720.0f}, 2.0f, 0.0f, 0.0f, 2.0f},
      // A fixed camera: the camera's placement and distance are not used, d = 720.
      {"fixed camera", 1, {100.0f, 20.0f, 50.0f}, {4.0f, 10.0f, 0.0f}, 1440.0f, {10.0f, 1560.0f, 360.0f}, 2.0f, 20.0f,
       20.0f, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The character and the camera are shared by the rows, so each row sets the projection and the
    // whole camera again.
    chara->projection = c.projection;
    placeCamera(c.cameraPosition, c.cameraRotation, c.distance);
    const AdvMat4 m = matrixAt(c.position);
    const float d = c.projection == 0 ? c.distance : 720.0f;
    // With distance 1440, s and k are both 2: this scales x and y by 4, and the focal factor 720 /
    // 1440 brings them back to 2. The rightmost matrix of the product acts first.
    const AdvMat4 scale = mat4Scale(AdvMat4{}, {c.s * c.k, c.s * c.k, c.k});
    const AdvMat4 focal = mat4Scale(AdvMat4{}, {720.0f / d, 720.0f / d, 1.0f});
    const AdvMat4 expected = mat4Multiply(camera.perspectiveViewProjection(),
                                          mat4Multiply(translate(c.sx, c.sy, -720.0f), mat4Multiply(scale, focal)));
    expectMatrixNear(m, expected, 2e-4f);
  }
}

TEST_F(AdvCharaProjectionTest, DepthIsSignedAndTheCameraDepthStaysFinite) {
  placeCamera({0.0f, 0.0f, 100.0f}, {}, 720.0f);
  struct Case {
    float z;
    float depth;
  };
  // The depth is the character's z less the camera's 100, so 820 gives 720 and -620 gives -720. At
  // z = 100 it is 0, where scaling by distance over depth would divide by zero; the matrix must
  // still hold finite numbers.
  for (const Case& c : {Case{820.0f, 720.0f}, Case{-620.0f, -720.0f}, Case{100.0f, 0.0f}}) {
    SCOPED_TRACE(c.z);
    const AdvMat4 m = matrixAt({0.0f, 1550.0f, c.z});
    EXPECT_FLOAT_EQ(chara->depth, c.depth);
    EXPECT_TRUE(isFinite(m));
  }
  // In front and behind at the same distance give the same picture: the size follows |depth|.
  const AdvMat4 front = matrixAt({50.0f, 1550.0f, 820.0f});
  const AdvMat4 behind = matrixAt({50.0f, 1550.0f, -620.0f});
  expectMatrixNear(front, behind, 1e-5f);
  // The sprite offset counts into the depth.
  chara->spriteOffset = {0.0f, 0.0f, 30.0f};
  matrixAt({0.0f, 1550.0f, 820.0f});
  // 820 + 30 - 100 = 750.
  EXPECT_FLOAT_EQ(chara->depth, 750.0f);
}

TEST_F(AdvCharaProjectionTest, PolygonAndBillboardScenesUseTheFixedPerspective) {
  BgCommand polygonCommand, billboardCommand, flatCommand;
  // The projection is set before the background is made from the command. The commands are
  // declared first and so outlive the backgrounds built on them.
  polygonCommand.projection = kAdvProjectionPolygonChara;
  billboardCommand.projection = kAdvProjectionBillboard;
  flatCommand.projection = kAdvProjectionScroll;
  AdvRef<AdvBackground> polygon(new AdvBackground(&player, &polygonCommand, true));
  AdvRef<AdvBackground> billboard(new AdvBackground(&player, &billboardCommand, true));
  AdvRef<AdvBackground> flat(new AdvBackground(&player, &flatCommand, true));
  const AdvMat4 q = mat4PerspectiveFocal(720.0f, 1024.0f, 600.0f);
  const AdvVec3 position{30.0f, 1600.0f, 500.0f};

  // At rest, both place the character at (px, py - 1550, -|z|) before the fixed perspective.
  placeCamera({}, {}, 720.0f);
  for (const AdvBackground* background : {polygon.get(), billboard.get()}) {
    expectMatrixNear(matrixAt(position, background), mat4Multiply(q, translate(30.0f, 50.0f, -500.0f)), 1e-5f);
  }
  // A 2-D background keeps the screen plane.
  expectMatrixNear(matrixAt(position, flat.get()), matrixAt(position, nullptr), 0.0f);

  // Panned by 90 degrees: the polygon scene turns the whole placement, the billboard only the
  // position (the picture keeps facing the viewer).
  placeCamera({}, {0.0f, 90.0f, 0.0f}, 720.0f);
  const AdvMat4 turn = mat4EulerDegrees({0.0f, 90.0f, 0.0f});
  expectMatrixNear(matrixAt(position, polygon.get()),
                   mat4Multiply(q, mat4Multiply(turn, translate(30.0f, 50.0f, -500.0f))), 1e-4f);
  // The quarter turn about y trades x and z: 500 becomes the size of x and 30 that of z, while y
  // stays 50. Translating by the turned point leaves the rotation part of the expected matrix
  // untouched.
  const AdvVec4 turned = mat4TransformVec4(turn, {30.0f, 50.0f, -500.0f, 1.0f});
  expectMatrixNear(matrixAt(position, billboard.get()), mat4Multiply(q, translate(turned.x, turned.y, turned.z)),
                   1e-4f);
  // A fixed camera is not turned.
  chara->projection = 1;
  expectMatrixNear(matrixAt(position, polygon.get()), mat4Multiply(q, translate(30.0f, 50.0f, -500.0f)), 1e-5f);
}

TEST_F(AdvCharaProjectionTest, AParentCarriesItsChildren) {
  placeCamera({}, {}, 720.0f);
  CharaCommand parentCommand;
  AdvRef<AdvChara> parent = makeChara(parentCommand, {{kAdvCharaBody, 1}});
  parent->setBasePosition({100.0f, 0.0f, 0.0f});
  // The parent is updated before the child's matrix is built, so that its placement is in force by
  // then. matrixAt is not used for the child because it passes no parent.
  parent->update(0.0f, false);
  chara->setBasePosition({0.0f, 1550.0f, 720.0f});
  chara->update(0.0f, false);
  chara->computeMatrix(nullptr, camera, parent.get());
  const AdvMat4 carried = drawerMatrix(*chara->partDrawers().at(kAdvCharaBody));
  EXPECT_FLOAT_EQ(chara->depth, 720.0f);
  // The parent's x of 100 arrives unscaled, since k is 1 at depth 720. Its y and z are 0, so the
  // child's height and depth stay its own.
  expectMatrixNear(carried, mat4Multiply(camera.perspectiveViewProjection(), translate(100.0f, 0.0f, -720.0f)), 1e-4f);
}

}  // namespace
}  // namespace brisk::game
