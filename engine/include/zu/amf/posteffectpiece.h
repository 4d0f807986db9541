#pragma once

// The piece beside a camera on its node that owns the camera's rendering settings (the camera
// parameter block), and keeps what a loaded preset leaves for the renderer to apply on the render
// thread: an image-based-lighting texture name and a tone curve. Its low-quality switch makes the
// renderer turn a fixed set of costly effects off in the block before each frame.

#include <cstdint>
#include <memory>

#include "zu/amf/tonecurvetarget.h"
#include "zu/foundation/internedstring.h"
#include "zu/pack/packvar.h"
#include "zu/sg/piece.h"

namespace zu::gfw {
struct zuCameraParameters;
struct zuCameraDescription;
struct zuRendererSettings;
class zuCameraPiece;
class zuIRenderer;
class zuIBLSelector;
}  // namespace zu::gfw

namespace zu::amf {

class zuPostEffectPiece : public zu::sg::zuMatterTrait<zuPostEffectPiece, zu::sg::zuPiece> {
public:
  zuPostEffectPiece();
  ~zuPostEffectPiece() override;
  static zuGrab<zuPostEffectPiece> create();

  zu::gfw::zuCameraParameters* parameters() const { return params_.get(); }
  // The first camera of this piece's node; null without a node.
  zu::gfw::zuCameraPiece* findCameraPiece() const;

  bool isLowQuality() const { return lowQuality_; }
  void setLowQuality(bool on) { lowQuality_ = on; }
  // While low quality is on, switches the costly effects off in the block (the renderer calls it
  // before each frame). The values stay when the switch goes off again.
  void applyLowQuality();

  // Left by a preset load for the next frame drawn from this camera.
  const zuInternedString& pendingIblName() const { return pendingIblName_; }
  void setPendingIblName(const zuInternedString& name) { pendingIblName_ = name; }
  const zuPackVar& pendingToneCurve() const { return pendingToneCurve_; }
  // Keeps its own copy of the value.
  void setPendingToneCurve(const zuPackVar& curve);
  // The file name, up to its first ".", of the last preset file loaded into this piece.
  const zuInternedString& presetName() const { return presetName_; }
  void setPresetName(const zuInternedString& name) { presetName_ = name; }

  // Resolves a pending image-based-lighting name (the renderer's list, ignoring case; -1 when no
  // entry matches), then hands the block's index to the renderer's selection.
  void applyIblSelection(zu::gfw::zuIRenderer* renderer);
  // The resolving step: a pending name becomes the block's index of the list's entry of that name
  // (any letter case; -1 for none), then is dropped; gives the index to select. Without a list the
  // block's index stays.
  int32_t resolveIblSelection(zu::gfw::zuIBLSelector* list);
  // Hands a pending preset curve to the target once, then the block's curves when they changed
  // (counts limited to the four stored points).
  void applyToneCurve(zuToneCurveTarget* target);

  // Presets. Names that come from data (the "zuCAMERA_PRESET" key, alias "preset", and model camera
  // descriptions) may only name a file "ws://presets/<name>.yaml"; a path is taken only when it is
  // the default preset the host loaded with the renderer's loadSettings.
  //
  // The preset "ws://presets/<name>.yaml" when that file exists; other names are refused.
  void loadPreset(const char* name, zu::gfw::zuRendererSettings* rendererSettings);
  // The preset file at a path (its ".zpk" pack) into the block, the renderer's switches (with
  // settings), the pending IBL name and tone curve; the camera's clip distances follow the block.
  // False, with nothing changed, when the file could not be read.
  bool loadPresetFile(const char* path, zu::gfw::zuRendererSettings* rendererSettings);
  // What the "zuCAMERA_PRESET" key stores: a name that differs from the one before is loaded and
  // kept; one that is refused or names no readable preset file is neither ("" clears the name).
  void setPreset(const char* name);
  // A model camera's parameter list: its preset (or the default preset) first, then the values of
  // this piece's properties that it names.
  void applyCameraDescription(const zu::gfw::zuCameraDescription& description);

  static void registerProperties(zu::sg::zuPropertyTable* table);

private:
  std::unique_ptr<zu::gfw::zuCameraParameters> params_;
  zuInternedString pendingIblName_;
  zuPackVar pendingToneCurve_;
  zuInternedString presetName_;
  bool lowQuality_ = false;
};

}  // namespace zu::amf
