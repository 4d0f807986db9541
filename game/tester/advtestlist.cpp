#include "game/tester/advtestlist.h"

#include <fstream>
#include <iterator>

#include "game/app/jsonvalues.h"
#include "platform/os/file.h"

namespace brisk::game {

using json::Json;

AdvTestList readTestList(const std::string& folder, const std::string& fileName) {
  AdvTestList list;
  std::ifstream in(folder + "/" + fileName, std::ios::binary);
  if (!in) return list;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const Json document = Json::parse(text, nullptr, false);
  const Json* tests = document.is_discarded() ? nullptr : json::member(document, "tests");
  if (!tests || !tests->is_array()) return list;
  for (const Json& object : *tests) {
    AdvTestEntry entry;
    // Names and texts are kept as UTF-8: the platform's console code page is UTF-8.
    entry.name = json::textOf(json::member(object, "name"));
    entry.text = json::textOf(json::member(object, "text"));
    entry.original = json::textOf(json::member(object, "original"));
    entry.headSeconds = float(json::numberOf(json::member(object, "headsec"), 0.0));
    entry.file = json::textOf(json::member(object, "file"));
    entry.path = folder + "/" + entry.file;
    entry.data = json::intOf(json::member(object, "data"), 0);
    entry.captureSeconds = float(json::numberOf(json::member(object, "capsec"), 0.0));
    list.push_back(std::move(entry));
  }
  return list;
}

bool writeTestList(const AdvTestList& list, const std::string& folder, const std::string& fileName) {
  Json tests = Json::array();
  for (const AdvTestEntry& entry : list) {
    tests.push_back(Json{{"name", entry.name},
                         {"text", entry.text},
                         {"original", entry.original},
                         {"headsec", entry.headSeconds},
                         {"file", entry.file},
                         {"data", entry.data},
                         {"capsec", entry.captureSeconds}});
  }
  // Texts that are not valid UTF-8 are written with the replacement character rather than failing.
  const std::string text = Json{{"tests", tests}}.dump(4, ' ', false, Json::error_handler_t::replace) + '\n';
  // Whole or not at all: a reader (or a run after a kill) sees the old list or the new one.
  return platform::os::replaceFile(folder + "/" + fileName, text.data(), text.size());
}

bool isPlainName(const std::string& name) {
  return !name.empty() && name != "." && name.find("..") == std::string::npos &&
         name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

}  // namespace brisk::game
