#include "runtime/tov/tools/view/view_scene.h"

#include <cmath>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <nlohmann/json.hpp>
#include <system_error>

namespace tovview {

namespace {

using json = nlohmann::json;

// Thrown with the key's path and what is wrong with it; parseScene turns it into the refusal line.
struct Refusal {
  std::string key;
  std::string why;
};

void requireObject(const json& v, const std::string& key) {
  if (!v.is_object()) throw Refusal{key, "an object is expected"};
}

// Every key of the object must be one of `known`.
void onlyKeys(const json& object, const std::string& prefix, std::initializer_list<const char*> known) {
  for (const auto& [key, value] : object.items()) {
    bool found = false;
    for (const char* k : known) found = found || key == k;
    if (!found) throw Refusal{prefix + key, "unknown key"};
  }
}

const json& required(const json& object, const char* key, const std::string& prefix) {
  const auto it = object.find(key);
  if (it == object.end()) throw Refusal{prefix + key, "missing"};
  return *it;
}

float number(const json& v, const std::string& key) {
  if (!v.is_number()) throw Refusal{key, "a number is expected"};
  const float f = v.get<float>();
  if (!std::isfinite(f)) throw Refusal{key, "the number is out of range"};
  return f;
}

std::array<float, 3> point(const json& v, const std::string& key) {
  if (!v.is_array() || v.size() != 3) throw Refusal{key, "a list of 3 numbers is expected"};
  std::array<float, 3> out{};
  for (size_t i = 0; i < 3; ++i) out[i] = number(v[i], key + "[" + std::to_string(i) + "]");
  return out;
}

std::string text(const json& v, const std::string& key) {
  if (!v.is_string()) throw Refusal{key, "a text is expected"};
  const std::string s = v.get<std::string>();
  if (s.empty()) throw Refusal{key, "the text is empty"};
  if (s.find('\0') != std::string::npos) throw Refusal{key, "the text holds a zero character"};
  return s;
}

SceneModel model(const json& v, const std::string& key) {
  requireObject(v, key);
  const std::string prefix = key + ".";
  onlyKeys(v, prefix, {"file", "position", "turnRate"});
  SceneModel m;
  m.file = text(required(v, "file", prefix), prefix + "file");
  if (v.contains("position")) m.position = point(v["position"], prefix + "position");
  if (v.contains("turnRate")) m.turnRate = number(v["turnRate"], prefix + "turnRate");
  return m;
}

void camera(const json& v, Scene& out) {
  requireObject(v, "camera");
  onlyKeys(v, "camera.", {"eye", "aim", "fov"});
  out.eye = point(required(v, "eye", "camera."), "camera.eye");
  out.aim = point(required(v, "aim", "camera."), "camera.aim");
  out.fov = number(required(v, "fov", "camera."), "camera.fov");
  if (!(out.fov > 0 && out.fov < 180)) throw Refusal{"camera.fov", "a number above 0 and below 180 is expected"};
  if (out.eye == out.aim) throw Refusal{"camera.aim", "the aim is the eye's own point"};
}

// A preset is named, not given by a path: the engine reads it from the workspace's preset folder.
std::string presetName(const json& v) {
  const std::string name = text(v, "preset");
  if (name.find_first_of("/\\:") != std::string::npos || name.find("..") != std::string::npos)
    throw Refusal{"preset", "a preset's name is expected, not a path"};
  return name;
}

}  // namespace

bool parseScene(std::string_view text, const std::string& fileName, Scene& out, std::string& error) {
  json root;
  try {
    root = json::parse(text.begin(), text.end());
  } catch (const json::exception& e) {
    // The library's message after its "[json.exception...] " tag says where the text broke off.
    std::string what = e.what();
    const size_t tag = what.find("] ");
    error = fileName + ": not JSON: " + (tag == std::string::npos ? what : what.substr(tag + 2));
    return false;
  }
  Scene scene;
  try {
    if (!root.is_object()) throw Refusal{"(top)", "an object is expected"};
    onlyKeys(root, "", {"models", "camera", "preset"});
    const json& models = required(root, "models", "");
    if (!models.is_array()) throw Refusal{"models", "a list is expected"};
    for (size_t i = 0; i < models.size(); ++i)
      scene.models.push_back(model(models[i], "models[" + std::to_string(i) + "]"));
    camera(required(root, "camera", ""), scene);
    if (root.contains("preset")) scene.preset = presetName(root["preset"]);
  } catch (const Refusal& r) {
    error = fileName + ": " + r.key + ": " + r.why;
    return false;
  }
  out = std::move(scene);
  return true;
}

bool readSceneFile(const std::filesystem::path& path, Scene& out, std::string& error) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    error = path.string() + ": " + (std::filesystem::exists(path, ec) ? "not a file" : "no such file");
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  std::string bytes;
  if (in.is_open()) bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (!in.is_open() || in.bad()) {
    error = path.string() + ": cannot be read";
    return false;
  }
  return parseScene(bytes, path.string(), out, error);
}

}  // namespace tovview
