// The post-effect piece's presets: loading a preset into the camera parameter block, the preset key
// and model camera descriptions. Includes the renderer interface, which differs per build
// (TOV_RODUVA): compiled once per engine build.
#include <cstring>
#include <string>

#include "zu/amf/posteffectpiece.h"
#include "zu/foundation/crc.h"
#include "zu/foundation/log.h"
#include "zu/fs/path.h"
#include "zu/gfw/cameraparameters.h"
#include "zu/gfw/camerapiece.h"
#include "zu/gfw/camerapreset.h"
#include "zu/gfw/renderer.h"
#include "zu/pack/packwriter.h"
#include "zu/sg/propertydatabase.h"

using zu::gfw::zuCameraDescription;
using zu::gfw::zuCameraDescriptionParameter;

namespace zu::amf {

namespace {

zuPackVar stringValue(const char* text, size_t length) {
  // strnlen stops at the limit, so the text needs no terminator within it; null becomes an empty
  // string. The lambda refers to this local, so the writer has to run before fromWriter returns.
  const std::string cut(text ? text : "", text ? strnlen(text, length) : 0);
  return zuPackVar::fromWriter([&](zuPackWriter& w) { w.writeString(cut.c_str()); });
}

// Only logs: the callers carry on and use the entry as the expected type.
void typeMismatch(const char* expected) { zuLogError("<DEBUG_ASSERT> zuCurveValueType::%s == valueType_", expected); }

}  // namespace

void zuPostEffectPiece::loadPreset(const char* name, zu::gfw::zuRendererSettings* rendererSettings) {
  const std::string path = zu::gfw::zuPresetPathOf(name);
  if (!path.empty() && zuPath::isFile(path.c_str())) loadPresetFile(path.c_str(), rendererSettings);
}

// Fills the block, then takes over what the block does not hold. The preset name and IBL name are
// replaced even by empty ones, while a preset without a tone curve leaves a pending curve alone.
// On failure none of these members change. The renderer settings may be null, as setPreset passes
// them.
bool zuPostEffectPiece::loadPresetFile(const char* path, zu::gfw::zuRendererSettings* rendererSettings) {
  zu::gfw::zuCameraPresetExtras extras;
  if (!zu::gfw::zuLoadCameraPresetFile(path, *params_, rendererSettings, extras)) return false;
  presetName_ = extras.presetName.empty() ? zuInternedString() : zuInternedString(extras.presetName.c_str());
  pendingIblName_ = extras.iblTextureName.empty() ? zuInternedString() : zuInternedString(extras.iblTextureName.c_str());
  if (extras.toneCurve.isok()) setPendingToneCurve(extras.toneCurve);
  if (zu::gfw::zuCameraPiece* camera = findCameraPiece()) {
    // The camera writes the same values back into the block.
    const float znear = params_->cameraNearClip, zfar = params_->cameraFarClip;
    // Both distances were copied out beforehand, because setting the near one may write the block
    // before the far one is passed on.
    camera->setZNear(znear);
    camera->setZFar(zfar);
  }
  return true;
}

void zuPostEffectPiece::setPreset(const char* name) {
  const size_t length = name ? std::strlen(name) : 0;
  // An empty name only forgets the preset; the values it loaded stay in the block.
  if (length == 0) {
    params_->presetName = zuInternedString();
    return;
  }
  if (zuCrc32(name, length) == params_->presetName.hash()) return;   // the same preset: not loaded again
  // A name from data names a preset; a path is only the one the host chose with loadSettings. A name
  // that is refused, or names no readable file, is not stored: set again, it loads once the file is there.
  std::string path;
  if (!zu::gfw::zuIsBarePresetName(name) && name == zu::gfw::getDefaultCameraPreset() && zuPath::isFile(name))
    path = name;
  else
    path = zu::gfw::zuPresetPathOf(name);
  if (path.empty()) return;
  if (!zuPath::isFile(path.c_str()) || !loadPresetFile(path.c_str(), nullptr)) {
    zuLogWarn("<zuPostEffectPiece::setPreset()> no preset file for '%s' (%s): not set", name, path.c_str());
    return;
  }
  // Stored after the load, which fills this same block, and only on success, because the hash
  // check above would otherwise turn away another try.
  params_->presetName = zuInternedString(name);
  params_->presetApplied = 1;
}

// Applies the preset first and the single parameters after it, so that they override the preset's
// values. In the other order, loading the preset could undo them.
void zuPostEffectPiece::applyCameraDescription(const zuCameraDescription& description) {
  const uint32_t presetKey = zuCrc32("zuCAMERA_PRESET", std::strlen("zuCAMERA_PRESET"));
  const zuCameraDescriptionParameter* preset = nullptr;
  for (uint32_t i = 0; i < description.parameterCount; ++i)
    if (description.parameters[i].keyCrc == presetKey) {
      preset = &description.parameters[i];
      break;
    }
  if (preset) {
    // A wrong type is logged, yet the text is still used. The name is cut to 31 bytes, so one of
    // 40 loses its last 9.
    if (preset->valueType != zuCameraDescriptionParameter::STRING) typeMismatch("STRING");
    setProperty(zuKey("zuCAMERA_PRESET"), stringValue(preset->text, 31));
  } else {
    const std::string fallback = zu::gfw::getDefaultCameraPreset();
    if (!fallback.empty()) setProperty(zuKey("zuCAMERA_PRESET"), stringValue(fallback.c_str(), 511));
  }

  for (uint32_t i = 0; i < description.parameterCount; ++i) {
    const zuCameraDescriptionParameter& entry = description.parameters[i];
    // Compared by address, so only the first preset entry is skipped; a second one with the same
    // key is set like any other string.
    if (&entry == preset) continue;
    const zu::sg::zuPropertyAccessor property = findPropertyHandle(zuKey::fromHash(entry.keyCrc));
    if (!property) continue;
    // The property's type decides how the entry is read, and the entry's own type is merely
    // checked. A float 1.0 meant for an INT property is logged and then written as 1065353216, its
    // bit pattern.
    switch (property.descriptor()->type) {
      case zu::sg::zuPropertyType::INT:
        if (entry.valueType != zuCameraDescriptionParameter::INT) typeMismatch("INT");
        property.set(zuPackVar::fromWriter([&](zuPackWriter& w) { w.writeInt(int32_t(entry.bits)); }));
        break;
      case zu::sg::zuPropertyType::FLOAT: {
        if (entry.valueType != zuCameraDescriptionParameter::FLOAT) typeMismatch("FLOAT");
        float value;
        // Copies the bits unchanged instead of converting the number: 0x3F800000 becomes 1.0.
        std::memcpy(&value, &entry.bits, sizeof value);
        property.set(zuPackVar::fromWriter([&](zuPackWriter& w) { w.writeFloat(value); }));
        break;
      }
      case zu::sg::zuPropertyType::STRING:
        if (entry.valueType != zuCameraDescriptionParameter::STRING) typeMismatch("STRING");
        property.set(stringValue(entry.text, 511));
        break;
      // Such a property keeps its value, and the loop goes on with the next entry.
      default:
        zuLogWarn("プロパティ(%s)が非対応のプロパティ型になっています", property.descriptor()->name.str());
        zuLogError("<DEBUG_ASSERT> false");
        break;
    }
  }
}

}  // namespace zu::amf
