// The scene viewer's scene file: a JSON object naming the models to show, where each stands and how
// fast it turns, the camera and the camera preset.
//
//   {
//     "models": [{"file": "sky_craft.fbx", "position": [0, 3, 0], "turnRate": 20}, ...],
//     "camera": {"eye": [0, 4, 12], "aim": [0, 2.5, 0], "fov": 40},
//     "preset": "sky3d"
//   }
//
// "models" and "camera" are required, as are "file", "eye", "aim" and "fov" (the vertical field of
// view in degrees, above 0 and below 180); "position" defaults to the origin, "turnRate" (degrees
// per second about the vertical axis) to 0, and without "preset" the camera keeps the engine's
// settings. A model's file is a path relative to the scene file's folder, or an absolute one, as the
// engine's loader takes it ("sky_craft.fbx" loads the baked "sky_craft.fbx.scn"); a preset is a bare
// name, read from "presets/<name>.yaml" below that folder.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tovview {

struct SceneModel {
  std::string file;
  std::array<float, 3> position{0, 0, 0};
  float turnRate = 0;   // degrees per second
};

struct Scene {
  std::vector<SceneModel> models;
  std::array<float, 3> eye{0, 0, 0}, aim{0, 0, 0};
  float fov = 0;        // vertical, degrees
  std::string preset;   // empty: none
};

// Reads the text of a scene file called `fileName`. A text that is no JSON object, or holds an unknown
// key, a key of the wrong type or a value out of range, or lacks a required key, is refused: false,
// and `error` is one line naming the file and the key ("a.json: camera.fov: ...").
bool parseScene(std::string_view text, const std::string& fileName, Scene& out, std::string& error);
// The same for a file; one that is missing or cannot be read is refused as well.
bool readSceneFile(const std::filesystem::path& path, Scene& out, std::string& error);

}  // namespace tovview
