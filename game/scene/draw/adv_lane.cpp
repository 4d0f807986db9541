/*
 * Provides a lane that draws nothing but still offers a target texture and remembers the commands
 * pushed into it. The constructor settles the target, push() gathers command pointers, and
 * collectCommands() reports them until reset() empties the list. The commands are only pointed at,
 * never freed here.
 */
#include "game/scene/draw/adv_lane.h"

#include <algorithm>
#include <new>

#include "game/player/adv_player.h"
#include "game/scene/draw/adv_render_texture.h"
#include "zu/tov/instance.h"
#include "zu/zvk/zvk.h"

namespace brisk::game {

AdvStandInLane::AdvStandInLane(const AdvLaneArgs& args) : target_(args.target) {
  // A target passed in is used but not owned; ownTexture_ then stays null and the destructor
  // leaves the target alone.
  if (target_ || !args.player) return;
  zvkCreateTextureArgs texture{};
  texture.code = 1802;
  texture.desc.code = 5400;
  texture.desc.format = zvkFormat::R8G8B8A8_UNORM;
  // A screen size of 0 or less becomes 1, which keeps the unsigned extent valid.
  texture.desc.extent = {static_cast<uint32_t>(std::max(args.player->getScreenWidth(), 1)),
                         static_cast<uint32_t>(std::max(args.player->getScreenHeight(), 1)), 1};
  texture.desc.mipLevels = 1;
  texture.desc.arrayLayers = 1;
  texture.desc.usage = zvkTextureUsage::ATTACHMENT_BIT;
  texture.name = "RenderTex";
  zvkInstanceData* instance = tovGetDrawHandle(AdvPlayer::engineInstance());
  if (!instance || zvkCreateTexture(instance, &texture, &ownTexture_) != 0) {
    ownTexture_ = nullptr;
    return;
  }
  target_ = ownTexture_;
  AdvPlayer* player = args.player;
  // The callback reads target_ through this, so the lane must still exist when it runs.
  player->recordCommands("Initialize Timeline", [this, player](zvkCommandBufferData* commandBuffer) {
    clearTextureToZero(player, commandBuffer, target_);
  });
}

AdvStandInLane::~AdvStandInLane() {
  if (ownTexture_) zvkDestroyTexture(ownTexture_);
}

void AdvStandInLane::push(const AdvFrameRecord& /*frame*/, const AdvFrameCommands& commands, bool /*toSubLane*/,
                          AdvLane* /*prevLane*/) {
  held_.insert(held_.end(), commands.commands.begin(), commands.commands.end());
  for (ScenarioCommand* command : {commands.newBg, commands.prevBg, commands.extCreate, commands.extRemove}) {
    if (command) held_.push_back(command);
  }
}

void AdvStandInLane::copyStateFrom(const AdvLane& other) {
  // A lane of another type is ignored. Otherwise the list is replaced, not extended.
  if (const auto* standIn = dynamic_cast<const AdvStandInLane*>(&other); standIn && standIn != this) {
    held_ = standIn->held_;
  }
}

void AdvStandInLane::collectCommands(std::set<ScenarioCommand*>& into) const {
  // Adds without clearing, so one set can gather several lanes; a command held twice appears once.
  into.insert(held_.begin(), held_.end());
}

AdvHolder<AdvLane> makeStandInLane(const AdvLaneArgs& args) {
  return AdvHolder<AdvLane>(new (std::nothrow) AdvStandInLane(args));
}

}  // namespace brisk::game
