// The patch configuration helpers: values picked from the conductor's configuration, its hardware
// table, version comparison and the content client's patch configuration text.

#include "brisk/fw/frame/patchconfig.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <algorithm>

#include "brisk/fw/frame/logoutput.h"
#include "brisk/fw/util/fileutil.h"

namespace brisk::fw::frame {
namespace {

// One generator for the whole program, seeded once; callers hold a conductor's mutex.
std::mt19937& generator() {
  static std::mt19937 engine{std::random_device{}()};
  return engine;
}

// Splits at every "::"; at most `maximum` parts, each cut below 255 characters.
template <size_t N>
size_t splitFields(const std::string& text, std::string (&out)[N]) {
  size_t count = 0, start = 0;
  while (count < N) {
    const size_t end = text.find("::", start);
    out[count++] = text.substr(start, std::min<size_t>(end == std::string::npos ? text.size() - start : end - start, 254));
    if (end == std::string::npos) break;
    start = end + 2;
  }
  return count;
}

// A value that would end a line or open or close a section of the configuration text.
bool breaksConfigText(const char* value) { return std::strpbrk(value, "\r\n{};") != nullptr; }

std::string hex64(uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

}  // namespace

int64_t ConductorBase::currentTime() const { return int64_t(std::time(nullptr)); }

const char* ConductorBase::pickValue(const char* section, const char* key) {
  const char* values[kMaxPickedValues];
  const int count = getValues(section, key, values, kMaxPickedValues);
  if (count < 1) return nullptr;
  if (count == 1) return values[0];
  std::lock_guard<std::mutex> lock(mutex_);
  std::uniform_int_distribution<int> index(0, std::min(count, int(kMaxPickedValues)) - 1);
  return values[index(generator())];
}

void ConductorBase::loadHardwareTable() {
  auto table = std::make_shared<std::map<std::string, std::shared_ptr<const HardwareEntry>>>();
  for (int i = 0; i < INT_MAX; ++i) {
    char key[16];
    std::snprintf(key, sizeof key, "hw_%08d", i);
    const char* value = getValue("hwdb", key);
    if (!value || !*value) break;
    std::string parts[3];
    const std::string text = value;
    if (splitFields(text, parts) < 3) continue;
    auto entry = std::make_shared<HardwareEntry>();
    entry->name = parts[0];
    entry->factor = float(std::atof(parts[1].c_str()));
    entry->level = std::atoi(parts[2].c_str());
    table->emplace(parts[0], std::move(entry));
  }
  std::lock_guard<std::mutex> lock(mutex_);
  hardware_ = std::move(table);
}

std::shared_ptr<const HardwareEntry> ConductorBase::findHardware(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!hardware_) return nullptr;
  const auto found = hardware_->find(name);
  return found == hardware_->end() ? nullptr : found->second;
}

const char* ConductorBase::lookUp(const std::string (&fields)[kIdentityFields], const std::string& key) {
  const std::string sections[2] = {
      fields[0] + "_" + fields[8] + "_" + fields[1] + "_" + fields[2] + "_" + fields[3],
      fields[0] + "_" + fields[8] + "_" + fields[1]};
  for (const std::string& section : sections) {
    const char* value = pickValue(section.c_str(), key.c_str());
    if (!value) continue;
    if (!breaksConfigText(value)) return value;
    logPrintfWarn("conductor value [%s] %s refused: it holds a line break, a brace or a semicolon\n",
                  section.c_str(), key.c_str());
  }
  return nullptr;
}

int ConductorBase::makePatchConfigText(const char* identity, int length, char (&out)[kPatchConfigSize]) {
  std::string fields[kIdentityFields];
  splitFields(std::string(identity ? identity : "", identity && length > 0 ? size_t(length) : 0), fields);
  if (fields[8].empty()) fields[8] = "jp";
  const auto valueOr = [](const char* value, const char* fallback) { return std::string(value ? value : fallback); };

  std::string pe = valueOr(lookUp(fields, "patch_env"), "");
  if (pe.empty()) pe = fields[1];
  std::string hs;
  if (digests_) {
    const std::string name = baseDirectory_ + "/app/" + fields[0] + "/" + pe + "/" + fields[2] + "/" + fields[0] +
                             "_" + pe + "_" + fields[2] + "_patchinfo.dat.enc";
    const auto found = digests_->find(name);
    hs = found == digests_->end() ? std::string(32, '0') : found->second;
  }

  const char* patchHost = lookUp(fields, "patch_host");
  const char* patchProtocol = lookUp(fields, "patch_protocol");
  const char* patchPort = lookUp(fields, "patch_port");
  const std::string gameHost = valueOr(lookUp(fields, "game_host"), "");
  const std::string gameProtocol = valueOr(lookUp(fields, "game_protocol"), "");
  const std::string gamePort = valueOr(lookUp(fields, "game_port"), "");
  const char* specialAttribute = lookUp(fields, "special_attr");
  const std::string webHost = valueOr(lookUp(fields, "web_host"), "");
  const std::string webProtocol = valueOr(lookUp(fields, "web_protocol"), "");
  const std::string webPort = valueOr(lookUp(fields, "web_port"), "");
  if (!patchHost || !patchProtocol || !patchPort) return -1;
  const std::string host = patchHost, protocol = patchProtocol, port = patchPort;
  const int special = specialAttribute ? std::atoi(specialAttribute) : 0;

  const std::string device = fields[6].empty() ? fields[2] : fields[7];
  std::string dl;
  const std::string minimum = valueOr(lookUp(fields, "min_appver"), "");
  if (!minimum.empty() && compareVersions(fields[3].c_str(), minimum.c_str()) < 0)
    dl = valueOr(lookUp(fields, "dl_url_" + device), "");

  const int64_t now = currentTime();
  uint64_t machine = 0;
  std::string pm;
  const std::string environment[7] = {fields[0], fields[8], fields[10], fields[1], fields[2], fields[5], fields[6]};
  getEnvironment(now, &machine, &pm, environment);
  std::string rv;
  if (!pm.empty()) {
    dl.clear();
  } else if (dl.empty()) {
    rv = valueOr(lookUp(fields, "review_url_" + device), "");
  }

  char hw[32];
  const std::shared_ptr<const HardwareEntry> hardware = findHardware(fields[6] + ":" + fields[7]);
  std::snprintf(hw, sizeof hw, "%d|%d", hardware ? int(hardware->factor * 4096) : 0, hardware ? hardware->level : 0);

  const std::string text = "pt {\npe:" + pe + "\nht:" + host + "\npr:" + protocol + "\npo:" + port + "\nhs:" + hs +
                           "\ndl:" + dl + "\nrv:" + rv + "\nsp:" + std::to_string(special) + "\nmt:" + hex64(machine) +
                           "\ntm:" + hex64(uint64_t(now)) + "\n};\nwb {\nht:" + webHost + "\npr:" + webProtocol +
                           "\npo:" + webPort + "\n};\ngm {\nht:" + gameHost + "\npr:" + gameProtocol + "\npo:" + gamePort +
                           "\npm:" + pm + "\nhw:" + hw + "\n};\n";
  if (text.size() >= sizeof out) {
    std::memset(out, 0, sizeof out);
    return -2;
  }
  std::memcpy(out, text.c_str(), text.size() + 1);
  return 0;
}

void parseVersion(const char* text, int (&out)[8]) {
  std::string kept;
  for (const char* p = text ? text : ""; *p; ++p)
    if (*p == '.' || (*p >= '0' && *p <= '9')) kept += *p;
  size_t start = 0;
  for (int part = 0; part < 8; ++part) {
    const size_t end = std::min(kept.find('.', start), kept.size());
    int value = 0;
    for (size_t i = start; i < end; ++i) {
      const int digit = kept[i] - '0';
      value = value > (INT_MAX - digit) / 10 ? INT_MAX : value * 10 + digit;
    }
    out[part] = value;
    if (end == kept.size()) break;
    start = end + 1;
  }
}

int compareVersions(const char* a, const char* b) {
  int first[8] = {}, second[8] = {};
  parseVersion(a, first);
  parseVersion(b, second);
  for (int i = 0; i < 8; ++i) {
    if (first[i] < second[i]) return -1;
    if (first[i] > second[i]) return 1;
  }
  return 0;
}

}  // namespace brisk::fw::frame

namespace purchase {

std::shared_ptr<brisk::fw::frame::ConfigObj> createConfigFile(const char* text) {
  using brisk::fw::frame::ConfigObj;
  brisk::fw::logPrintf("purchase::createConfigFile \n");
  brisk::fw::client::ConfigTree* tree =
      text ? brisk::fw::client::createConfigFile(text, int64_t(std::strlen(text))) : nullptr;
  std::shared_ptr<ConfigObj> object(new ConfigObj(tree), &releaseConfigFile);
  brisk::fw::logPrintf("purchase::createConfigFile done\n");
  return object;
}

void releaseConfigFile(brisk::fw::frame::ConfigObj* object) {
  if (!object) return;
  brisk::fw::logPrintf("purchase::releaseConfigFile \n");
  brisk::fw::client::releaseConfigFile(object->tree_);
  delete object;
  brisk::fw::logPrintf("purchase::releaseConfigFile done\n");
}

}  // namespace purchase
