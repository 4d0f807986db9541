// The renderer's preset operations: the default preset chosen when the render module is built, and
// the host's settings load. Includes the renderer interface, which differs per build (TOV_RODUVA):
// compiled once per engine build.
#include <string>

#include "zu/amf/posteffectpiece.h"
#include "zu/foundation/log.h"
#include "zu/gfw/camerapreset.h"
#include "zu/gfw/renderer.h"

namespace zu::gfw {

void zuRenderer::selectDefaultPreset() { setDefaultCameraPreset(zuFindDefaultPresetName().c_str()); }

bool zuRenderer::loadSettings(const char* path, zu::amf::zuPostEffectPiece* piece) {
  if (!piece || !piece->loadPresetFile(path, &settings_)) {
    // The default stays as it was: cameras made later must not name a file that was never read.
    zuLogError("<zuRenderer::loadSettings()> setting not loaded: %s", path ? path : "");
    return false;
  }
  setDefaultCameraPreset(path);
  zuLogDebug("<zuRenderer::loadSettings()> setting loaded: %s", path);
  return true;
}

}  // namespace zu::gfw
