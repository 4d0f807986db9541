#include "game/save/scenejumpdata.h"

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "brisk/fw/frame/logoutput.h"
#include "zu/tov/instance.h"
#include "zu/tov/memory.h"
#include "zu/tov/tov.h"

namespace brisk::game {
namespace {

using Json = nlohmann::json;

// The members of the root's object member `name`; null when the root or the member is no object.
const Json* section(const Json& root, const char* name) {
  if (!root.is_object()) return nullptr;
  const auto it = root.find(name);
  return it != root.end() && it->is_object() ? &*it : nullptr;
}

// A coordinate: element `index` of an array, its integer part narrowed to 16 bits; 0 when the value
// is no array, the element is beyond its end or is no number.
int16_t coordinate(const Json& value, size_t index) {
  if (!value.is_array() || index >= value.size()) return 0;
  const Json& element = value[index];
  if (element.is_number_integer()) return int16_t(uint16_t(element.get<int64_t>()));
  if (element.is_number_unsigned()) return int16_t(uint16_t(element.get<uint64_t>()));
  if (element.is_number_float()) {
    const double number = element.get<double>();
    // Past what a 64-bit integer holds the low 16 bits are all zero.
    if (!std::isfinite(number) || std::fabs(number) >= 9.2e18) return 0;
    return int16_t(uint16_t(int64_t(number)));
  }
  return 0;
}

// The file's bytes through the engine; false when it cannot be read.
bool readFileText(const std::string& path, std::string& text) {
  tov::Memory* block = nullptr;
  if (tovReadFile(path.c_str(), &block) != tovSUCCESS || !block) return false;
  void* data = nullptr;
  tovGetMemoryPointer(block, &data);
  text.assign(static_cast<const char*>(data), data ? tovGetMemorySize(block) : 0);
  tovMemoryRelease(block);
  return true;
}

SceneJumpTable jumpTableOf(const Json& root) {
  SceneJumpTable table;
  if (const Json* scripts = section(root, "scripts")) {
    for (const auto& [key, value] : scripts->items())
      table.insert_or_assign(key, value.is_string() ? value.get<std::string>() : std::string());
  }
  return table;
}

SceneCentreTable centreTableOf(const Json& root) {
  SceneCentreTable table;
  if (const Json* offsets = section(root, "offsets")) {
    for (const auto& [key, value] : offsets->items())
      table.insert_or_assign(key, SceneCentre{coordinate(value, 0), coordinate(value, 1)});
  }
  return table;
}

template <typename Table>
std::unique_ptr<Table> readTable(const std::string& path, Table (*tableOf)(const Json&)) {
  std::string text;
  if (!readFileText(path, text)) {
    fw::logPrintfWarn("%s: the file cannot be read; the table stays empty", path.c_str());
    return std::make_unique<Table>();
  }
  const Json root = Json::parse(text, nullptr, false);
  if (root.is_discarded()) {
    fw::logPrintfWarn("%s: the file is not JSON; the table stays empty", path.c_str());
    return std::make_unique<Table>();
  }
  return std::make_unique<Table>(tableOf(root));
}

}  // namespace

SceneJumpTable parseSceneJumpTable(std::string_view text) { return jumpTableOf(Json::parse(text, nullptr, false)); }

SceneCentreTable parseSceneCentreTable(std::string_view text) {
  return centreTableOf(Json::parse(text, nullptr, false));
}

std::unique_ptr<SceneJumpTable> readSceneJumpTable(const std::string& path) {
  return readTable(path, jumpTableOf);
}

std::unique_ptr<SceneCentreTable> readSceneCentreTable(const std::string& path) {
  return readTable(path, centreTableOf);
}

}  // namespace brisk::game
