/*
 * Builds the shooting HUD from the script's nodes and keeps it current. The setters compare what
 * they are given with what they hold and raise change flags; buildShootingHud looks up the
 * layouts, answers the flags by removing, making or recolouring elements, and updates the
 * elements. These are kept in a map ordered by id, so a run of neighbouring ids is a group that
 * can be removed as a range. updateProjection and attachTarget work on the elements present at the
 * call, so they belong after the build.
 */
#include "game/shooting/adv_shooting_hud.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "game/app/uiscreenmanager.h"
#include "gui/core/guimanager.h"
#include "game/player/adv_player.h"
#include "game/scene/adv_object_support.h"
#include "game/scene/draw/adv_sprite.h"
#include "game/scene/timeline/adv_item_sprite.h"
#include "game/script/adv_script_engine.h"
#include "game/script/scene_commands.h"
#include "game/shooting/adv_hud_styles.h"
#include "gui/text/guitextimage.h"

namespace brisk::game {

namespace {

// Indexed by element id, so the order must follow the ids. A list that is too short would still
// compile and leave null names at its end.
constexpr const char* kElementNames[kHudElementCount] = {
    "GAUGE_BEGIN_", "GAUGE_FRAME", "GAUGE_COMPASS_0", "GAUGE_COMPASS_1", "GAUGE_SPEED_GRID_0", "GAUGE_SPEED_GRID_1",
    "GAUGE_SPEED_FRAME", "GAUGE_SPEED_TEXT", "GAUGE_ALTITUDE_0", "GAUGE_ALTITUDE_1", "GAUGE_ALTITUDE_2",
    "GAUGE_ALTITUDE_3", "GAUGE_ALTITUDE_0_TEXT_LU", "GAUGE_ALTITUDE_0_TEXT_LD", "GAUGE_ALTITUDE_0_TEXT_RU",
    "GAUGE_ALTITUDE_0_TEXT_RD", "GAUGE_ALTITUDE_1_TEXT_LU", "GAUGE_ALTITUDE_1_TEXT_LD", "GAUGE_ALTITUDE_1_TEXT_RU",
    "GAUGE_ALTITUDE_1_TEXT_RD", "GAUGE_ALTITUDE_2_TEXT_LU", "GAUGE_ALTITUDE_2_TEXT_LD", "GAUGE_ALTITUDE_2_TEXT_RU",
    "GAUGE_ALTITUDE_2_TEXT_RD", "GAUGE_ALTITUDE_3_TEXT_LU", "GAUGE_ALTITUDE_3_TEXT_LD", "GAUGE_ALTITUDE_3_TEXT_RU",
    "GAUGE_ALTITUDE_3_TEXT_RD", "GAUGE_PITCH_0", "GAUGE_PITCH_1", "GAUGE_PITCH_2", "GAUGE_PITCH_3",
    "GAUGE_PITCH_0_TEXT", "GAUGE_PITCH_1_TEXT", "GAUGE_PITCH_2_TEXT", "GAUGE_PITCH_3_TEXT", "GAUGE_END_",
    "STATUS_BEGIN_", "STATUS_ANALYZER", "STATUS_BASE", "STATUS_HEAD", "STATUS_BODY", "STATUS_WAIST", "STATUS_ARM_LEFT",
    "STATUS_ARM_RIGHT", "STATUS_LEG_LEFT", "STATUS_LEG_RIGHT", "STATUS_JUMP_LEFT", "STATUS_JUMP_RIGHT",
    "STATUS_JET_LEFT", "STATUS_JET_RIGHT", "STATUS_ARMOR_BASE", "STATUS_ARMOR_BODY", "STATUS_END_", "RADAR",
    "RADAR_SHADOW", "WEAPON_BEGIN_", "WEAPON_L_SEL", "WEAPON_R_SEL", "WEAPON_L0", "WEAPON_L1", "WEAPON_L2",
    "WEAPON_L3", "WEAPON_R0", "WEAPON_R1", "WEAPON_R2", "WEAPON_R3", "WEAPON_L0_AMMO", "WEAPON_L1_AMMO",
    "WEAPON_L2_AMMO", "WEAPON_L3_AMMO", "WEAPON_R0_AMMO", "WEAPON_R1_AMMO", "WEAPON_R2_AMMO", "WEAPON_R3_AMMO",
    "OPTION_CONNECT", "OPTION_ID_OPEN", "OPTION_STATUS", "OPTION_GUN", "WEAPON_END_",
};

// The HUD's texts are drawn in the GUI's font of this label.
const nutmeg::NmQID& hudFont() {
  // Made at the first call, so it does not depend on the order in which other globals are set up.
  static const nutmeg::NmQID kFont("Hud");
  return kFont;
}

mk::gui::GuiManager* screensGui() {
  UiScreenManager* screens = UiScreenManager::instance();
  return screens ? screens->getGuiManager() : nullptr;
}

// A rack shows weapon order[s] in slot s; slot 1 is the selected one.
constexpr int32_t kSlotWeapon[4] = {2, 0, 1, 3};
// The slot a weapon index shows in.
constexpr int32_t kWeaponSlot[4] = {1, 2, 0, 3};

// The first index is 0 for the left rack and 1 for the right, the second is the slot and not the
// weapon index. weaponId keeps its own table the other way round, with the right side first.
const char* const kWeaponParts[2][4] = {{"weapon_l0", "weapon_l1", "weapon_l2", "weapon_l3"},
                                        {"weapon_r0", "weapon_r1", "weapon_r2", "weapon_r3"}};
const char* const kAmmoParts[2][4] = {{"weapon_l0_ammo", "weapon_l1_ammo", "weapon_l2_ammo", "weapon_l3_ammo"},
                                      {"weapon_r0_ammo", "weapon_r1_ammo", "weapon_r2_ammo", "weapon_r3_ammo"}};

const AdvHudStyle* ammoStyle(const AdvHudOs* layout, bool selected, int32_t count, int32_t maxAmmo) {
  // Few means a fifth of the maximum or less: of 36, a count of 7 gives 35 and is few, while 8
  // gives 40 and is not. The product is taken in 64 bits so that a large count cannot overflow.
  const bool few = 5 * static_cast<int64_t>(count) <= maxAmmo;
  if (selected) return findHudStyle(layout, few ? "weapon_ammo_selected_few" : "weapon_ammo_selected");
  return findHudStyle(layout, few ? "weapon_ammo_unselected_few" : "weapon_ammo_unselected");
}

}  // namespace

// An id out of range gives an empty string, never null.
const char* hudElementName(int32_t id) { return id >= 0 && id < kHudElementCount ? kElementNames[id] : ""; }

// Without a GUI passed in, the screen manager's is used. That can be null too, so the text code
// checks gui_ before each use.
AdvShootingHud::AdvShootingHud(AdvPlayer* player, mk::gui::GuiManager* gui)
    : player_(player), gui_(gui ? gui : screensGui()) {
  camera_.setViewSize(1024.0f, 600.0f);
}

AdvShootingHud::~AdvShootingHud() = default;

// ---- setters

void AdvShootingHud::setGaugeSetup(ScenarioCommand* node) {
  // A node of another type casts to null and so counts as no setup. Comparing pointers lets the
  // same node come in every frame without a rebuild.
  auto* setup = dynamic_cast<HudGaugeSetupCommand*>(node);
  if (setup == gaugeSetup_) return;
  gaugeSetup_ = setup;
  // The speed goes back to 0 with its own flag raised, so that it is shown afresh on the rebuilt
  // gauges.
  flags_ |= kGaugeChanged | kSpeedChanged;
  speed_ = 0;
}

void AdvShootingHud::setGaugeUpdate(ScenarioCommand* node) {
  const auto* update = dynamic_cast<HudGaugeUpdateCommand*>(node);
  // Compares the value and not the node: two nodes with the same speed change nothing, and a
  // missing node stands for 0.
  const int32_t value = update ? update->speed : 0;
  if (value == speed_) return;
  flags_ |= kSpeedChanged;
  speed_ = value;
}

void AdvShootingHud::setRadarSetup(ScenarioCommand* node) {
  auto* setup = dynamic_cast<HudRadarSetupCommand*>(node);
  if (setup == radarSetup_) return;
  radarSetup_ = setup;
  flags_ |= kRadarChanged;
}

void AdvShootingHud::setStatusSetup(ScenarioCommand* node) {
  auto* setup = dynamic_cast<HudStatusSetupCommand*>(node);
  if (setup == statusSetup_) return;
  statusSetup_ = setup;
  // Both flags are needed: rebuilding the figure gives its parts the default colour, and the
  // values are then applied to the new elements.
  flags_ |= kStatusChanged | kStatusValuesChanged;
  damage_.fill(0);
  armorDamage_ = 0;
  leftJet_ = "none";
  rightJet_ = "none";
  warnIcon_.clear();
}

void AdvShootingHud::setStatusUpdate(ScenarioCommand* node) {
  auto* update = dynamic_cast<HudStatusUpdateCommand*>(node);
  if (update == statusUpdate_) return;
  statusUpdate_ = update;
  flags_ |= kStatusValuesChanged;
  // Without an update the last values stay on show.
  if (!update) return;
  // The order is that of the element ids from kHudStatusHead on, because colourStatus pairs entry
  // i with id kHudStatusHead + i. Entries 7 and 8 are also read for the two jets.
  damage_ = {update->dmg_head, update->dmg_body, update->dmg_waist, update->dmg_arml, update->dmg_armr,
             update->dmg_legl, update->dmg_legr, update->dmg_jmpl, update->dmg_jmpr};
  leftJet_ = update->state_jmpl;
  rightJet_ = update->state_jmpr;
  armorDamage_ = update->dmg_armor;
  warnIcon_ = update->warn_icon;
}

void AdvShootingHud::setWeaponSetup(ScenarioCommand* node) {
  auto* setup = dynamic_cast<HudWeaponSetupCommand*>(node);
  if (setup == weaponSetup_) return;
  weaponSetup_ = setup;
  flags_ |= kWeaponsChanged;
  // A new setup starts with weapon 0 selected on both sides, which matches the racks as
  // buildWeaponRacks first lays them out.
  rightSelected_ = leftSelected_ = 0;
  rightAmmo_.fill(0);
  leftAmmo_.fill(0);
}

void AdvShootingHud::setWeaponUpdate(ScenarioCommand* node) {
  auto* update = dynamic_cast<HudWeaponUpdateCommand*>(node);
  if (update == weaponUpdate_) return;
  weaponUpdate_ = update;
  flags_ |= kWeaponValuesChanged;
  if (!update) return;
  const std::array<int32_t, 4> right = {update->r0ammo, update->r1ammo, update->r2ammo, update->r3ammo};
  const std::array<int32_t, 4> left = {update->l0ammo, update->l1ammo, update->l2ammo, update->l3ammo};
  // Has to run before the old counts are overwritten below. A count going from 1 to 0 or from 0 to
  // 5 asks for a rebuild, one going from 36 to 35 does not.
  for (size_t k = 0; k < 4; ++k) {
    // A count reaching or leaving zero changes the rack's image.
    if ((right[k] == 0) != (rightAmmo_[k] == 0) || (left[k] == 0) != (leftAmmo_[k] == 0)) flags_ |= kWeaponsChanged;
  }
  // A selected index outside the rack keeps the marker where it was.
  if (update->rindex >= 0 && update->rindex < 4) rightSelected_ = update->rindex;
  if (update->lindex >= 0 && update->lindex < 4) leftSelected_ = update->lindex;
  rightAmmo_ = right;
  leftAmmo_ = left;
}

void AdvShootingHud::setOptionSetup(ScenarioCommand* node) {
  auto* setup = dynamic_cast<HudOptionSetupCommand*>(node);
  if (setup == optionSetup_) return;
  optionSetup_ = setup;
  flags_ |= kOptionsChanged;
}

// ---- elements

AdvItemSprite* AdvShootingHud::element(int32_t id) const {
  const auto found = elements_.find(id);
  return found == elements_.end() ? nullptr : found->second.get();
}

void AdvShootingHud::removeElement(int32_t id) { elements_.erase(id); }

// Both ends belong to the range, and ids without an element are simply passed over.
void AdvShootingHud::removeElements(int32_t first, int32_t last) {
  elements_.erase(elements_.lower_bound(first), elements_.upper_bound(last));
}

// The last step of making an element: places it, sets its clip rectangle and colour, and stores it
// under its id. An element already stored there is replaced and loses the map's reference, so
// callers hold their own reference to the item until this returns.
AdvItemSprite* AdvShootingHud::file(int32_t id, AdvItemSprite* item, const AdvHudStyle* style,
                                    const AdvVec3& position, float scale, const AdvVec4& scissor,
                                    const AdvHudOs* layoutSize) {
  item->setBasePosition(position);
  item->setBaseScale(scale);
  if (AdvSprite* drawer = item->sprite()) {
    AdvVec4 clip = scissor;
    // A negative width or height is passed on unscaled, which is how createImageAt says that it
    // has no scissor. Otherwise the rectangle goes from layout units to pixels: for a layout of
    // 1024 by 600 on a screen of 1280 by 720, {100, 50, 200, 100} becomes {125, 60, 250, 120}.
    if (clip.z >= 0.0f && clip.w >= 0.0f && layoutSize && layoutSize->width > 0.0f && layoutSize->height > 0.0f) {
      // The scissor is in pixels of the target texture the HUD draws into: the player's screen.
      const float screenWidth = player_ ? static_cast<float>(player_->getScreenWidth()) : 1280.0f;
      const float screenHeight = player_ ? static_cast<float>(player_->getScreenHeight()) : 720.0f;
      const float sx = screenWidth / layoutSize->width;
      const float sy = screenHeight / layoutSize->height;
      clip = {clip.x * sx, clip.y * sy, clip.z * sx, clip.w * sy};
    }
    drawer->setClipRect(clip.x, clip.y, clip.z, clip.w);
  }
  applyHudStyle(item, style);
  elements_[id] = AdvRef<AdvItemSprite>(item);
  return item;
}

AdvItemSprite* AdvShootingHud::createImageElement(int32_t id, const std::string& image, ScenarioCommand* node,
                                                  const AdvHudStyle* style, const AdvVec3& position, float scale,
                                                  const AdvVec4& scissor, const AdvHudOs* layoutSize) {
  // An empty image name makes nothing and leaves an element already under this id in place; groups
  // that are rebuilt remove their ids first.
  if (image.empty() || !player_) return nullptr;
  AdvImageSource* source = player_->findImageSource(player_->buildHudImagePath(node, image), false);
  AdvItemSprite* made = AdvItemSprite::makeImage(player_, hudElementName(id), source);
  if (!made) return nullptr;
  // The reference is taken before the handle is released, so the element is still held when the
  // maker's handle is given up.
  AdvRef<AdvItemSprite> item(made);
  releaseHandle(made);
  // The layout's y is negated for the element: 100 becomes -100. Code that reads basePosition
  // later has to allow for that.
  return file(id, item.get(), style, {position.x, -position.y, position.z}, scale, scissor, layoutSize);
}

AdvItemSprite* AdvShootingHud::createTextElement(int32_t id, const std::string& text, int32_t fontSize,
                                                 const AdvHudStyle* style, const AdvVec3& position, float scale,
                                                 const AdvVec4& scissor, const AdvHudOs* layoutSize) {
  AdvRef<AdvItemSprite> item(element(id));
  // A text element has its text as its name, so comparing the name tells whether the texture still
  // fits. An unchanged text keeps its element and only gets its place, clip and colour set again.
  if (!item || item->textImage() == nullptr || item->name() != text) {
    nutmeg::NmRefCounted<mk::gui::GuiTextImage> texture;
    if (gui_) texture = gui_->createTextTexture(hudFont(), text.c_str(), fontSize, 0);
    AdvItemSprite* made = AdvItemSprite::makeText(player_, text, hudElementName(id), texture.get(), false);
    if (!made) return nullptr;
    item = AdvRef<AdvItemSprite>(made);
    releaseHandle(made);
  }
  float ox = 0.0f, oy = 0.0f;
  // The GUI's offset for texts is added in layout units, before y is negated.
  if (gui_) gui_->getTextOffset(&ox, &oy);
  return file(id, item.get(), style, {position.x + ox, -(position.y + oy), position.z}, scale, scissor, layoutSize);
}

AdvItemSprite* AdvShootingHud::createImageFromPart(int32_t id, const AdvHudPart* part, ScenarioCommand* node,
                                                   const AdvHudStyle* style, const AdvHudOs* layoutSize) {
  // A part the layout does not have arrives here as null and is left out, so callers pass
  // findHudPart's result on unchecked.
  if (!part) return nullptr;
  return createImageElement(id, part->image, node, style, part->pos, part->scale, part->scissor, layoutSize);
}

AdvItemSprite* AdvShootingHud::createTextFromPart(int32_t id, const AdvHudPart* part, const std::string& text,
                                                  const AdvHudStyle* style, const AdvHudOs* layoutSize) {
  if (!part) return nullptr;
  return createTextElement(id, text, part->font_size, style, part->pos, part->scale, part->scissor, layoutSize);
}

// For parts placed relative to another one: the offset is added to the part's own position in
// layout units, before y is negated, and the factor multiplies the part's scale.
AdvItemSprite* AdvShootingHud::createImageFromPartAt(int32_t id, const AdvHudPart* part, ScenarioCommand* node,
                                                     const AdvHudStyle* style, const AdvVec3& offset, float factor,
                                                     const AdvHudOs* layoutSize) {
  if (!part) return nullptr;
  return createImageElement(id, part->image, node, style, vec3Add(part->pos, offset), factor * part->scale,
                            part->scissor, layoutSize);
}

AdvItemSprite* AdvShootingHud::createImageAt(int32_t id, const std::string& image, ScenarioCommand* node,
                                             const AdvHudStyle* style, const AdvVec3& position, float scale) {
  return createImageElement(id, image, node, style, position, scale, {-1.0f, -1.0f, -1.0f, -1.0f}, nullptr);
}

const AdvHudOs* AdvShootingHud::findLayout(ScenarioCommand* node, const std::string& os) {
  if (!player_ || !node) return nullptr;
  const std::string path = player_->buildHudLayoutPath(node);
  const std::shared_ptr<AdvHudSpec> spec = player_->scriptEngine ? player_->scriptEngine->findHudSpec(path) : nullptr;
  if (spec) {
    const auto found = spec->layouts.find(os);
    // Points into the spec, while the local shared pointer ends here, so the result relies on the
    // engine still holding the spec. That is why the layouts are looked up each frame and not
    // stored in the object.
    if (found != spec->layouts.end()) return &found->second;
  }
  // The player's finder says what is missing; the lookup runs every frame, the line once.
  if (reported_.insert(path + '\n' + os).second) player_->findHudOs(node, os, spec.get());
  return nullptr;
}

// ---- the frame

void AdvShootingHud::buildShootingHud(float deltaSeconds, const AdvCamera* sceneCamera) {
  Layouts layouts;
  if (gaugeSetup_) layouts.gauge = findLayout(gaugeSetup_, gaugeSetup_->os);
  if (statusSetup_) layouts.status = findLayout(statusSetup_, statusSetup_->os);
  if (radarSetup_) layouts.radar = findLayout(radarSetup_, radarSetup_->os);
  if (weaponSetup_) layouts.weapon = findLayout(weaponSetup_, weaponSetup_->os);

  if (optionSetup_) {
    // The result is not used, but the call still reports a missing layout.
    findLayout(optionSetup_, optionSetup_->os);
    if (flags_ & kOptionsChanged) {
      // The option images come from the status layout, so that layout has to be looked up before
      // this.
      buildOptions(layouts.status);
      flags_ &= ~kOptionsChanged;
    }
  }

  if (flags_ & kGaugeChanged) {
    rebuildGauges(gaugeSetup_ ? layouts.gauge : nullptr);
    flags_ &= ~kGaugeChanged;
  }
  // Stands in when the scene has no camera, so the gauges that follow the camera can still be
  // worked out.
  static const AdvCamera kStill;
  const AdvCamera& camera = sceneCamera ? *sceneCamera : kStill;
  // These gauges follow the camera, which can move in any frame, so they are updated without
  // waiting for a flag.
  if (gaugeSetup_ && layouts.gauge) {
    updateCompass(layouts.gauge, camera);
    updateAltitude(layouts.gauge, camera);
    updatePitch(layouts.gauge, camera);
  }
  updateSpeed(gaugeSetup_ ? layouts.gauge : nullptr);

  // The flag was cleared above if there is a setup, so it is still raised only when the setup has
  // gone; the four option elements are then taken down.
  if (flags_ & kOptionsChanged) {
    removeElements(kHudOption0, kHudOption0 + 3);
    flags_ &= ~kOptionsChanged;
  }
  if (flags_ & kStatusChanged) {
    buildStatusFigure(layouts.status);
    flags_ &= ~kStatusChanged;
  }
  // Runs after the figure is built, so that in a frame with both flags the colours reach the new
  // elements.
  if (flags_ & kStatusValuesChanged) {
    colourStatus(layouts.status);
    flags_ &= ~kStatusValuesChanged;
  }
  if (flags_ & kRadarChanged) {
    buildRadar(layouts.status, layouts.radar);
    flags_ &= ~kRadarChanged;
  }
  // Rebuilt racks have slot 1 marked as selected. When setWeaponUpdate caused the rebuild it
  // raised kWeaponValuesChanged too, so the step below puts the real selection back in the same
  // frame.
  if (flags_ & kWeaponsChanged) {
    buildWeaponRacks(layouts.weapon, layouts.status, layouts.gauge);
    flags_ &= ~kWeaponsChanged;
  }
  // The flag stays up until there are both a setup and its layout, so values that arrive early are
  // applied once the racks exist.
  if ((flags_ & kWeaponValuesChanged) && weaponSetup_ && layouts.weapon) {
    selectWeapons(layouts.weapon);
    flags_ &= ~kWeaponValuesChanged;
  }
  // Comes last so that elements made in this frame are updated before they are shown.
  for (auto& [id, item] : elements_) item->update(deltaSeconds);
}

void AdvShootingHud::updateProjection() {
  // From here on the HUD is projected for 1280 by 720, in place of the size set in the
  // constructor.
  camera_.setViewSize(1280.0f, 720.0f);
  for (auto& [id, item] : elements_) {
    if (item->camera() != &camera_) item->setCamera(&camera_);
    if (AdvSprite* drawer = item->sprite()) {
      // Worked out anew for each element on every call, so a move made in buildShootingHud shows
      // only after this has run again.
      const AdvMat4 matrix = mat4Multiply(camera_.orthographicViewProjection(), item->worldMatrix());
      drawer->setMatrix(&matrix.m[0][0]);
    }
  }
}

// Reaches only the elements present now; ones made later need another call.
void AdvShootingHud::attachTarget(zvkTextureData* target) {
  for (auto& [id, item] : elements_) {
    if (AdvSprite* drawer = item->sprite()) drawer->setTarget(target);
  }
}

// ---- groups

void AdvShootingHud::buildOptions(const AdvHudOs* status) {
  if (!status) return;
  // In the order of the ids from kHudOption0 on, as entry i becomes element kHudOption0 + i.
  const char* const parts[4] = {"option_connect", "option_id_open", "option_status", "option_gun"};
  const AdvHudStyle* style = findHudStyle(status, "status_default");
  for (int32_t i = 0; i < 4; ++i) {
    createImageFromPart(kHudOption0 + i, findHudPart(status, parts[i]), statusSetup_, style, status);
  }
}

void AdvShootingHud::buildStatusFigure(const AdvHudOs* status) {
  // Done before the check below, so losing the setup or the layout clears the old figure.
  removeElements(kHudStatusBegin, kHudStatusArmorBody);
  if (!statusSetup_ || !status) return;
  const AdvHudStyle* style = findHudStyle(status, "status_default");
  createImageFromPart(kHudStatusAnalyzer, findHudPart(status, "status_analyzer"), statusSetup_, style, status);
  // player_ needs no check here: a layout comes from findLayout, which gives none without a
  // player. An unknown figure leaves out the base and its parts, while the armor is still tried
  // below.
  if (const AdvHudStatus* figure = player_->findHudStatus(statusSetup_, statusSetup_->regi, nullptr)) {
    const AdvHudPart& base = figure->parts[AdvHudStatus::kBase];
    createImageFromPart(kHudStatusBase, &base, statusSetup_, style, status);
    // Figure slots and element ids run in step, so the slot two after kHead becomes kHudStatusHead
    // + 2. Both lists must keep the same order. The parts' positions are relative to the base,
    // which is why its position goes in as the offset.
    for (size_t slot = AdvHudStatus::kHead; slot <= AdvHudStatus::kJetRight; ++slot) {
      createImageFromPartAt(kHudStatusHead + static_cast<int32_t>(slot - AdvHudStatus::kHead), &figure->parts[slot],
                            statusSetup_, style, base.pos, 1.0f, status);
    }
  }
  if (const AdvHudArmor* armor = player_->findHudArmor(statusSetup_, statusSetup_->armor, nullptr)) {
    const AdvHudPart& base = armor->parts[AdvHudArmor::kBase];
    createImageFromPart(kHudStatusArmorBase, &base, statusSetup_, style, status);
    createImageFromPartAt(kHudStatusArmorBody, &armor->parts[AdvHudArmor::kBody], statusSetup_, style, base.pos, 1.0f,
                          status);
  }
}

void AdvShootingHud::colourStatus(const AdvHudOs* status) {
  const AdvHudStyle* normal = findHudStyle(status, "status_default");
  const AdvHudStyle* caution = findHudStyle(status, "status_caution");
  const AdvHudStyle* danger = findHudStyle(status, "status_danger");
  // Two blends meet at 50: a value of 25 is halfway from normal to caution, 50 is full caution and
  // 75 is halfway from caution to danger. From 100 up it stays at danger, and zero or less is
  // normal.
  const auto colour = [&](int32_t id, int32_t value) {
    AdvItemSprite* item = element(id);
    if (!item) return;
    if (value >= 100) {
      applyHudStyle(item, danger);
    } else if (value > 50) {
      blendHudStyles(item, caution, danger, static_cast<float>(value - 50) * 0.02f);
    } else if (value > 0) {
      blendHudStyles(item, normal, caution, static_cast<float>(value) * 0.02f);
    } else {
      applyHudStyle(item, normal);
    }
  };
  for (size_t i = 0; i < kDamageCount; ++i) colour(kHudStatusHead + static_cast<int32_t>(i), damage_[i]);
  colour(kHudStatusArmorBody, armorDamage_);
  // The jets take a colour from their state instead of a blend. Damage of 100 or more goes before
  // the state, and a state other than these two, such as the "none" of a fresh setup, gives the
  // normal colour.
  const auto jet = [&](int32_t id, int32_t damage, const std::string& state) {
    AdvItemSprite* item = element(id);
    if (!item) return;
    if (damage >= 100) {
      applyHudStyle(item, danger);
    } else if (state == "jet") {
      applyHudStyle(item, findHudStyle(status, "status_jet"));
    } else if (state == "rocket") {
      applyHudStyle(item, findHudStyle(status, "status_rocket"));
    } else {
      applyHudStyle(item, normal);
    }
  };
  jet(kHudStatusJetLeft, damage_[7], leftJet_);
  jet(kHudStatusJetRight, damage_[8], rightJet_);
}

void AdvShootingHud::buildRadar(const AdvHudOs* status, const AdvHudOs* radar) {
  // Clears the grid and its shadow first, so the early returns below leave no old radar standing.
  removeElements(kHudRadar, kHudRadarShadow);
  if (!radarSetup_ || !radar) return;
  const AdvHudPart* grid = findHudPart(radar, "radar_grid");
  if (!grid) return;
  // The radar is sized for the status layout, as the markers are.
  AdvItemSprite* made[2] = {createImageFromPart(kHudRadar, grid, radarSetup_, nullptr, status),
                            createImageAt(kHudRadarShadow, radarSetup_->shadow, radarSetup_, nullptr, grid->pos, 1.0f)};
  const int32_t d = radarSetup_->hmc_density;
  for (AdvItemSprite* item : made) {
    // A density of 25 is halfway from default to caution and 75 halfway from caution to danger; at
    // 50 both formulas give plain caution, so the colour does not jump. Densities below 0 or above
    // 100 run on past the end colours, since t is not clamped.
    if (d < 50) {
      blendHudStyles(item, findHudStyle(radar, "radar_default"), findHudStyle(radar, "radar_caution"),
                     static_cast<float>(d) * 0.02f);
    } else {
      blendHudStyles(item, findHudStyle(radar, "radar_caution"), findHudStyle(radar, "radar_danger"),
                     static_cast<float>(d - 50) * 0.02f);
    }
  }
}

const std::string& AdvShootingHud::weaponId(bool left, int32_t k) const {
  // The function returns a reference, so the empty answer has to outlive the call.
  static const std::string kNone;
  if (!weaponSetup_ || k < 0 || k > 3) return kNone;
  const HudWeaponSetupCommand& s = *weaponSetup_;
  const std::string* ids[2][4] = {{&s.r0, &s.r1, &s.r2, &s.r3}, {&s.l0, &s.l1, &s.l2, &s.l3}};
  return *ids[left ? 1 : 0][k];
}

// Reads player_ and weaponSetup_ unchecked. Its callers run only with a setup and a weapon layout,
// and the layout in turn needs a player.
const AdvHudWeapon* AdvShootingHud::findWeapon(const std::string& id) {
  return player_->findHudWeapon(weaponSetup_, weaponSetup_->os, id, nullptr);
}

void AdvShootingHud::buildWeaponRacks(const AdvHudOs* weapon, const AdvHudOs* status, const AdvHudOs* gauge) {
  // The range ends at the last ammunition text, so the option elements are not touched.
  removeElements(kHudWeaponBegin, kHudWeaponRightAmmo0 + 3);
  if (!weaponSetup_ || !weapon) return;
  const AdvHudStyle* selected = findHudStyle(weapon, "weapon_selected");
  const AdvHudStyle* unselected = findHudStyle(weapon, "weapon_unselected");
  for (const bool left : {true, false}) {
    const int32_t rack = left ? 0 : 1;
    // The marker stands over slot 1; it is sized for the status layout.
    const AdvHudPart* marker = findHudPart(weapon, left ? "weapon_lsel" : "weapon_rsel");
    const AdvHudPart* slot1 = findHudPart(weapon, kWeaponParts[rack][1]);
    if (marker && slot1) {
      createImageFromPartAt(left ? kHudWeaponLeftSelect : kHudWeaponRightSelect, marker, weaponSetup_, selected,
                            slot1->pos, 1.0f, status);
    }
  }
  for (const bool left : {true, false}) {
    const int32_t rack = left ? 0 : 1;
    const std::array<int32_t, 4>& ammo = left ? leftAmmo_ : rightAmmo_;
    for (int32_t s = 0; s < 4; ++s) {
      // From here on s is the place on screen and k the weapon: ids, parts and the selected style
      // go by s, while ammunition and weapon data go by k.
      const int32_t k = kSlotWeapon[s];
      const std::string& id = weaponId(left, k);
      // An empty weapon id, or one without data, leaves its slot bare.
      if (id.empty()) continue;
      const AdvHudWeapon* entry = findWeapon(id);
      if (!entry) continue;
      // The count on show is capped at the weapon's maximum: 50 rounds of a weapon that holds 36
      // are shown as 36.
      const int32_t a = std::min(entry->max_ammo, ammo[k]);
      if (const AdvHudPart* part = findHudPart(weapon, kWeaponParts[rack][s])) {
        const std::string& image = a == 0 ? (left ? entry->l_emp : entry->r_emp) : (left ? entry->l_val : entry->r_val);
        createImageAt((left ? kHudWeaponLeft0 : kHudWeaponRight0) + s, image, weaponSetup_,
                      s == 1 ? selected : unselected, part->pos, part->scale);
      }
      const AdvHudPart* ammoPart = findHudPart(weapon, kAmmoParts[rack][s]);
      // A negative count shows the weapon's picture but no number.
      if (!ammoPart || a < 0) continue;
      char text[16];
      // Padded with zeros to four digits, so 35 reads 0035. The buffer has room for the longest
      // 32-bit number.
      std::snprintf(text, sizeof text, "%04d", a);
      std::string shown = text;
      // At zero these two ids keep showing 0000, the other weapons show dashes.
      if (a == 0 && id != "36mm" && id != "120mm") shown = "----";
      // The ammunition texts are sized for the gauge layout.
      createTextFromPart((left ? kHudWeaponLeftAmmo0 : kHudWeaponRightAmmo0) + s, ammoPart, shown,
                         ammoStyle(weapon, s == 1, ammo[k], entry->max_ammo), gauge);
    }
  }
}

// Moves the selection on racks that already stand: it recolours the weapons and their ammunition
// texts and shifts the markers, without making elements.
void AdvShootingHud::selectWeapons(const AdvHudOs* weapon) {
  const AdvHudStyle* selected = findHudStyle(weapon, "weapon_selected");
  const AdvHudStyle* unselected = findHudStyle(weapon, "weapon_unselected");
  for (const bool left : {true, false}) {
    const std::array<int32_t, 4>& ammo = left ? leftAmmo_ : rightAmmo_;
    const int32_t chosen = left ? leftSelected_ : rightSelected_;
    for (int32_t s = 0; s < 4; ++s) {
      const int32_t k = kSlotWeapon[s];
      const AdvHudWeapon* entry = findWeapon(weaponId(left, k));
      if (!entry) continue;
      // Goes by weapon and not by slot: with weapon 2 chosen, slot 0 lights up, as that is where
      // weapon 2 is shown.
      const bool isSelected = k == chosen;
      applyHudStyle(element((left ? kHudWeaponLeft0 : kHudWeaponRight0) + s), isSelected ? selected : unselected);
      applyHudStyle(element((left ? kHudWeaponLeftAmmo0 : kHudWeaponRightAmmo0) + s),
                    ammoStyle(weapon, isSelected, ammo[k], entry->max_ammo));
    }
    AdvItemSprite* marker = element(left ? kHudWeaponLeftSelect : kHudWeaponRightSelect);
    // chosen is a valid index here, because setWeaponUpdate stores only 0 to 3 and a new setup
    // resets it to 0.
    AdvItemSprite* under = element((left ? kHudWeaponLeft0 : kHudWeaponRight0) + kWeaponSlot[chosen]);
    const AdvHudPart* markerPart = findHudPart(weapon, left ? "weapon_lsel" : "weapon_rsel");
    if (marker && under && markerPart) {
      const AdvVec3& at = under->basePosition();
      // The slot's y is already negated, so the marker's layout y is subtracted. With the slot at
      // 100 and the marker at 10 this is -100 - 10 = -110, the same place buildWeaponRacks gives
      // by adding first and negating after.
      marker->setBasePosition({at.x + markerPart->pos.x, at.y - markerPart->pos.y, at.z + markerPart->pos.z});
    }
  }
}

}  // namespace brisk::game
