#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "game/dataspec/adv_hud_specs.h"
#include "game/player/adv_counted.h"
#include "game/scene/objects/adv_camera.h"
#include "game/script/adv_types.h"

struct zvkTextureData;

namespace mk::gui {
class GuiManager;
}

namespace brisk::game {

class AdvItemSprite;
class AdvPlayer;
class ScenarioCommand;
class HudGaugeSetupCommand;
class HudGaugeUpdateCommand;
class HudRadarSetupCommand;
class HudStatusSetupCommand;
class HudStatusUpdateCommand;
class HudWeaponSetupCommand;
class HudWeaponUpdateCommand;
class HudOptionSetupCommand;

// The ids of the HUD's elements; the layer draws them in id order over its scene. The markers
// (begin, end, 75) never get an element.
enum HudElementId : int32_t {
  kHudGaugeBegin = 0,
  kHudGaugeFrame = 1,
  kHudGaugeCompass0 = 2,
  kHudGaugeCompass1 = 3,
  kHudGaugeSpeedGrid0 = 4,
  kHudGaugeSpeedGrid1 = 5,
  kHudGaugeSpeedFrame = 6,
  kHudGaugeSpeedText = 7,
  kHudGaugeAltitude0 = 8,       // rungs 8 to 11
  kHudGaugeAltitudeText0 = 12,  // four labels a rung: upper left, lower left, upper right, lower right
  kHudGaugePitch0 = 28,         // rungs 28 to 31
  kHudGaugePitchText0 = 32,     // labels 32 to 35
  kHudGaugeEnd = 36,
  kHudStatusBegin = 37,
  kHudStatusAnalyzer = 38,
  kHudStatusBase = 39,
  kHudStatusHead = 40,  // the eleven body parts 40 to 50, jets at 49 and 50
  kHudStatusJetLeft = 49,
  kHudStatusJetRight = 50,
  kHudStatusArmorBase = 51,
  kHudStatusArmorBody = 52,
  kHudStatusEnd = 53,
  kHudRadar = 54,
  kHudRadarShadow = 55,
  kHudWeaponBegin = 56,
  kHudWeaponLeftSelect = 57,
  kHudWeaponRightSelect = 58,
  kHudWeaponLeft0 = 59,
  kHudWeaponRight0 = 63,
  kHudWeaponLeftAmmo0 = 67,
  kHudWeaponRightAmmo0 = 71,
  kHudOptionConnect = 75,
  kHudOption0 = 76,  // the option elements 76 to 79
  kHudElementCount = 80,
};
// The label of an element's drawer ("GAUGE_FRAME" ...); empty outside 0 to 79.
const char* hudElementName(int32_t id);

// The heads-up display of the shooting game over one screen layer: flight instruments, the damage
// figure with its armor, the radar, two weapon racks and the option marks. The timeline hands it the
// current node of each of its eight tracks every frame; a change raises the flags of the groups it
// touches, and buildShootingHud rebuilds those groups and refreshes the live values. Every visible
// piece is an element, a text or image item drawn with the HUD's own 1280 x 720 camera. Counted.
class AdvShootingHud : public AdvCounted {
 public:
  enum ChangeFlag : uint32_t {
    kGaugeChanged = 1u << 0,
    kSpeedChanged = 1u << 1,  // raised, read by nothing
    kRadarChanged = 1u << 2,
    kStatusChanged = 1u << 3,
    kStatusValuesChanged = 1u << 4,
    kWeaponsChanged = 1u << 5,
    kWeaponValuesChanged = 1u << 6,
    kOptionsChanged = 1u << 7,
  };
  // A body part's damage by its place: head, body, waist, left and right arm, left and right leg,
  // left and right jump unit.
  static constexpr size_t kDamageCount = 9;
  using Elements = std::map<int32_t, AdvRef<AdvItemSprite>>;

  // Texts are made with the fonts of the GUI manager (by default the game's screens' manager);
  // without one they have no texture.
  explicit AdvShootingHud(AdvPlayer* player, mk::gui::GuiManager* gui = nullptr);
  ~AdvShootingHud() override;

  // ---- the tracks' nodes (none, or a node of another command, clears the track)
  void setGaugeSetup(ScenarioCommand* node);
  void setGaugeUpdate(ScenarioCommand* node);
  void setRadarSetup(ScenarioCommand* node);
  void setStatusSetup(ScenarioCommand* node);
  void setStatusUpdate(ScenarioCommand* node);
  void setWeaponSetup(ScenarioCommand* node);
  void setWeaponUpdate(ScenarioCommand* node);
  void setOptionSetup(ScenarioCommand* node);

  // ---- the frame, in this order
  // Rebuilds the flagged groups and refreshes the instruments from the layer's camera.
  void buildShootingHud(float deltaSeconds, const AdvCamera* sceneCamera);
  // The HUD camera set to a 1280 x 720 screen, every element placed by its screen view-projection.
  void updateProjection();
  void attachTarget(zvkTextureData* target);

  // ---- elements
  AdvItemSprite* createImageElement(int32_t id, const std::string& image, ScenarioCommand* node, const AdvHudStyle* style,
                                    const AdvVec3& position, float scale, const AdvVec4& scissor,
                                    const AdvHudOs* layoutSize);
  AdvItemSprite* createTextElement(int32_t id, const std::string& text, int32_t fontSize, const AdvHudStyle* style,
                                   const AdvVec3& position, float scale, const AdvVec4& scissor,
                                   const AdvHudOs* layoutSize);
  AdvItemSprite* createImageFromPart(int32_t id, const AdvHudPart* part, ScenarioCommand* node, const AdvHudStyle* style,
                                     const AdvHudOs* layoutSize);
  AdvItemSprite* createTextFromPart(int32_t id, const AdvHudPart* part, const std::string& text,
                                    const AdvHudStyle* style, const AdvHudOs* layoutSize);
  // At the part's position plus the offset (in the description's coordinates), scaled by the factor.
  AdvItemSprite* createImageFromPartAt(int32_t id, const AdvHudPart* part, ScenarioCommand* node,
                                       const AdvHudStyle* style, const AdvVec3& offset, float factor,
                                       const AdvHudOs* layoutSize);
  AdvItemSprite* createImageAt(int32_t id, const std::string& image, ScenarioCommand* node, const AdvHudStyle* style,
                               const AdvVec3& position, float scale);
  void removeElement(int32_t id);
  void removeElements(int32_t first, int32_t last);  // first to last, both included
  AdvItemSprite* element(int32_t id) const;
  const Elements& elements() const { return elements_; }

  // ---- reading
  uint32_t changeFlags() const { return flags_; }
  int32_t speed() const { return speed_; }
  const std::array<int32_t, kDamageCount>& damage() const { return damage_; }
  int32_t armorDamage() const { return armorDamage_; }
  const std::string& leftJetState() const { return leftJet_; }
  const std::string& rightJetState() const { return rightJet_; }
  const std::string& warnIcon() const { return warnIcon_; }
  int32_t rightSelected() const { return rightSelected_; }
  int32_t leftSelected() const { return leftSelected_; }
  const std::array<int32_t, 4>& rightAmmo() const { return rightAmmo_; }
  const std::array<int32_t, 4>& leftAmmo() const { return leftAmmo_; }
  const AdvVec3& speedGridBase() const { return speedGridBase_; }
  const AdvCamera& camera() const { return camera_; }

 private:
  struct Layouts {
    const AdvHudOs* gauge = nullptr;
    const AdvHudOs* status = nullptr;
    const AdvHudOs* radar = nullptr;
    const AdvHudOs* weapon = nullptr;
  };
  // The layout "os" of the node's description; a missing one is reported once for its file and name.
  const AdvHudOs* findLayout(ScenarioCommand* node, const std::string& os);
  AdvItemSprite* file(int32_t id, AdvItemSprite* item, const AdvHudStyle* style, const AdvVec3& position, float scale,
                      const AdvVec4& scissor, const AdvHudOs* layoutSize);

  // The flight instruments (adv_hud_gauges.cpp).
  void rebuildGauges(const AdvHudOs* layout);
  void updateCompass(const AdvHudOs* layout, const AdvCamera& camera);
  void updateAltitude(const AdvHudOs* layout, const AdvCamera& camera);
  void updatePitch(const AdvHudOs* layout, const AdvCamera& camera);
  void updateSpeed(const AdvHudOs* layout);

  // The status, radar, weapon and option groups.
  void buildOptions(const AdvHudOs* status);
  void buildStatusFigure(const AdvHudOs* status);
  void colourStatus(const AdvHudOs* status);
  void buildRadar(const AdvHudOs* status, const AdvHudOs* radar);
  void buildWeaponRacks(const AdvHudOs* weapon, const AdvHudOs* status, const AdvHudOs* gauge);
  void selectWeapons(const AdvHudOs* weapon);
  const AdvHudWeapon* findWeapon(const std::string& id);
  const std::string& weaponId(bool left, int32_t k) const;

  AdvPlayer* player_;
  mk::gui::GuiManager* gui_;
  uint32_t flags_ = 0;
  HudGaugeSetupCommand* gaugeSetup_ = nullptr;
  HudRadarSetupCommand* radarSetup_ = nullptr;
  HudStatusSetupCommand* statusSetup_ = nullptr;
  HudStatusUpdateCommand* statusUpdate_ = nullptr;
  HudWeaponSetupCommand* weaponSetup_ = nullptr;
  HudWeaponUpdateCommand* weaponUpdate_ = nullptr;
  HudOptionSetupCommand* optionSetup_ = nullptr;
  int32_t speed_ = 0;
  std::array<int32_t, kDamageCount> damage_{};
  int32_t armorDamage_ = 0;
  std::string leftJet_ = "none";
  std::string rightJet_ = "none";
  std::string warnIcon_;
  int32_t rightSelected_ = 0;
  int32_t leftSelected_ = 0;
  std::array<int32_t, 4> rightAmmo_{};
  std::array<int32_t, 4> leftAmmo_{};
  AdvVec3 speedGridBase_;
  AdvCamera camera_;
  Elements elements_;
  std::set<std::string> reported_;
};

}  // namespace brisk::game
