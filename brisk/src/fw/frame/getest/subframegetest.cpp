#include "brisk/fw/frame/getest/subframegetest.h"

#include "brisk/fw/frame/mainframeservices.h"
#include "brisk/fw/world/objectcontainer.h"
#include "brisk/fw/world/scene/sceneactor.h"
#include "brisk/fw/world/world.h"

namespace brisk::fw::frame::getest {
namespace {

constexpr const char* kMapModel = "map/map000/mdl000/map000_mdl000_00_tex00_000";
constexpr const char* kActorModel = "chr/skl100/mdl000/skl100_mdl000_00_tex00_001";
constexpr const char* kActorAnimation = "chr/skl000/anmset002/skl000_anmset002";
constexpr const char* kSampleVfx = "vfx/sample/bmsln/aura";

enum Kind { kCamera = 1, kActor = 4, kEffect = 5 };

}  // namespace

int SubFrameGeTest::onInitialize(float) {
  vfx_.fadeFromBlack(0.0f);
  return 1;
}

int SubFrameGeTest::onFinalize(float) {
  vfx_.fadeToBlack(0.0f);
  return 1;
}

int SubFrameGeTest::onUpdate(float) {
  world::World* world = scene_();
  if (!world) return 0;
  world::ObjectFactory& factory = *world->factory();
  const auto find = [&factory](const char* id) { return factory.container()->find(nutmeg::NmQID(id)); };
  switch (step_) {
    case 0:
      step_ = 1;
      break;
    case 1:
      world->loadModel(kMapModel);
      step_ = 2;
      break;
    case 2:
      if (world->isResourceLoaded(kMapModel)) step_ = 3;
      break;
    case 3:
      world->loadModel(kActorModel);
      step_ = 4;
      break;
    case 4:
      if (world->isResourceLoaded(kActorModel)) step_ = 5;
      break;
    case 5:
      step_ = 7;
      break;
    case 7:
      factory.create(kActor, nutmeg::NmQID("map"), kMapModel, "", 0, 0);
      step_ = 8;
      break;
    case 8:
      if ((map_ = find("map"))) step_ = 9;
      break;
    case 9:
      factory.create(kActor, nutmeg::NmQID("actor"), kActorModel, kActorAnimation, 0, 0);
      step_ = 10;
      break;
    case 10:
      if ((actor_ = find("actor"))) step_ = 11;
      break;
    case 11: {
      actor_->setUserValue(true);
      map_->setUserValue(true);
      const GameEngineAnimationPlay play{{0, -1, 0, 10, 1}};
      if (auto* character = dynamic_cast<world::scene::SceneActor*>(actor_)) character->playAnimation(&play);
      step_ = 14;
      break;
    }
    case 14:
      world->loadSampleVfx();
      step_ = 15;
      break;
    case 15:
      if (world->isResourceLoaded(kSampleVfx)) step_ = 16;
      break;
    case 16:
      factory.create(kEffect, nutmeg::NmQID("vfx"), kSampleVfx, "", 0, 0);
      step_ = 17;
      break;
    case 17:
      if ((vfxObject_ = find("vfx"))) {
        vfxObject_->setUserValue(true);
        step_ = 18;
      }
      break;
    case 18:
      factory.create(kCamera, nutmeg::NmQID("gecam"), "", "", 0, 0);
      step_ = 19;
      break;
    case 19:
      if ((camera_ = find("gecam"))) world->setCurrentCamera(nutmeg::NmQID("gecam"));
      step_ = 20;
      break;
    default:
      break;
  }
  return 0;
}

}  // namespace brisk::fw::frame::getest
