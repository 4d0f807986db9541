#pragma once

// Camera presets: YAML files in "ws://presets/" (read as their ".zpk" packs, which the resource file
// provider makes from the text) that set a camera's parameter block, a few renderer switches, and
// leave an image-based-lighting name and a tone curve for the renderer's next frame.
//
// Names that come from data (camera parameters, model camera descriptions, timelines, the debug
// interface) may only name a preset: a bare name, looked for as "ws://presets/<name>.yaml". Full
// paths come from the host alone (the renderer's loadSettings).

#include <string>
#include <vector>

#include "zu/pack/packvar.h"

namespace zu::gfw {

struct zuCameraParameters;
struct zuRendererSettings;
struct zuToneCurveChannel;

// What a preset leaves besides the block: the file's name up to its first '.', the IBL texture name
// ("" clears a pending one) and the tone curve (empty when the file has none).
struct zuCameraPresetExtras {
  std::string presetName;
  std::string iblTextureName;
  zuPackVar toneCurve;
};

// Applies a preset's root dictionary to the block (and, for a renderer load, to its settings);
// false, with nothing changed, when the root is no well-formed dictionary. `fileName` names the
// preset in the old-format warning.
bool zuApplyCameraPreset(const zuPackVar& root, const char* fileName, zuCameraParameters& params,
                         zuRendererSettings* rendererSettings, zuCameraPresetExtras& extras);

// The keys of the block's fields in the order they are read (the old "enableShadowMap" and the
// "iblTextureName" among them; the old "motionBlurExposureTime", the renderer switches and
// "tonecurve" are not).
std::vector<const char*> zuCameraPresetKeys();

// Reads "<path>.zpk" and applies it; false, with nothing changed, when there is no well-formed pack.
bool zuLoadCameraPresetFile(const char* path, zuCameraParameters& params, zuRendererSettings* rendererSettings,
                            zuCameraPresetExtras& extras);

// True for a name that can only mean a file directly in "ws://presets/": not empty, no '/', '\',
// ':' or "..", and short enough for the path.
bool zuIsBarePresetName(const char* name);
// "ws://presets/<name>.yaml" for a bare name, else "" (with an error line naming the refused text).
std::string zuPresetPathOf(const char* name);

// Reads a tone curve ("red", "green", "blue": lists of points with "cx" and "cy") into the channels;
// a channel keeps at most four points. Channels the curve does not name are left as they are.
void zuReadToneCurve(const zuPackVar& curve, zuToneCurveChannel channels[3]);

// The process-wide default preset: a name, or a path after the host's loadSettings (at most 511
// characters; longer texts are cut).
void setDefaultCameraPreset(const char* text);
std::string getDefaultCameraPreset();

// The first "*.yaml" directly in "ws://presets/" (listing sorted bytewise), up to its first '.'; ""
// when there is none.
std::string zuFindDefaultPresetName();

}  // namespace zu::gfw
