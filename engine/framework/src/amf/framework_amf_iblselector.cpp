#include "zu/gfw/iblselector.h"

#include <strings.h>

#include <cstring>
#include <stdexcept>

#include "zu/foundation/log.h"
#include "zu/fs/file.h"
#include "zu/fs/fileprovider.h"
#include "zu/fs/path.h"
#include "zu/gfw/textureloader.h"
#include "zu/pack/packfile.h"
#include "zu/pack/packformat.h"
#include "zu/pack/packvar.h"

namespace zu::gfw {

namespace {

// The engine's paths hold fewer bytes than this, ".zpk" included.
constexpr size_t kLongestPath = zuPath::kCapacity - 1 - (sizeof ".zpk" - 1);

// The absolute form of `path`, taken relative to `folder` unless it is absolute or a scheme path;
// "" with a line when it cannot be formed within the engine's path length.
std::string resolve(const std::string& folder, const char* path) {
  std::string joined = path;
  if (!folder.empty() && !zuPath::isAbsolute(path) && !std::strstr(path, "://")) joined = folder + "/" + path;
  char absolute[zuPath::kCapacity];
  if (joined.size() > kLongestPath || !zuPath::absolute(absolute, joined.c_str(), sizeof absolute) ||
      std::strlen(absolute) > kLongestPath) {
    zuLogWarn("ibl: the path '%s' cannot be formed.", joined.c_str());
    return {};
  }
  return absolute;
}

std::string folderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The path with its extension (after the last '.' of its file name) replaced.
std::string withExtension(const std::string& path, const char* extension) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  const size_t stem = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? dot : path.size();
  return path.substr(0, stem) + extension;
}

// A pack read whole through the file provider, 16-byte aligned; its root only when it is well formed.
struct Pack {
  explicit Pack(const std::string& path) {
    if (path.empty()) return;
    zuFileProvider::open(data, path.c_str(), 0, 16);
    if (!data || !zuPackHasFileHeader(data->data(), data->size())) return;
    zuPackVar value = zuPackVar::fromBuffer(data.get());
    if (value.validate()) root = value;
  }
  zuMemoryBuffer::Handle data;
  zuPackVar root;
};

const char* stringAt(const zuPackVar& dict, const char* key) {
  const zuPackVar v = dict.isDict() ? dict.findValue(key) : zuPackVar();
  return v.isString() ? v.toString(nullptr) : nullptr;
}

// The two cube maps a description names, relative to `folder` (or as they stand for an empty
// folder); false with a line when either is missing from the description or from the disk.
bool readCubeMaps(const zuPackVar& description, const std::string& folder, const std::string& describedBy,
                  zuIBLSelector::Entry& entry) {
  const char* radiance = stringAt(description, "ibl_radiance");
  const char* irradiance = stringAt(description, "ibl_irradiance");
  if (!radiance || !irradiance) {
    zuLogWarn("ibl: '%s' names no ibl_radiance or no ibl_irradiance.", describedBy.c_str());
    return false;
  }
  const std::string radiancePath = folder.empty() ? std::string(radiance) : resolve(folder, radiance);
  const std::string irradiancePath = folder.empty() ? std::string(irradiance) : resolve(folder, irradiance);
  if (radiancePath.empty() || irradiancePath.empty()) return false;
  if (!folder.empty()) {
    if (!zuFile::exists(radiancePath.c_str())) {
      zuLogWarn("ibl: '%s' is not found.", radiancePath.c_str());
      return false;
    }
    if (!zuFile::exists(irradiancePath.c_str())) {
      zuLogWarn("ibl: '%s' is not found.", irradiancePath.c_str());
      return false;
    }
  }
  entry.radiancePath = radiancePath;
  entry.irradiancePath = irradiancePath;
  return true;
}

}  // namespace

zuIBLSelector::zuIBLSelector() { entries_.reserve(32); }

zuIBLSelector::~zuIBLSelector() { clear(); }

void zuIBLSelector::clear() { entries_.clear(); }

void zuIBLSelector::load(const char* listPath) {
  clear();
  if (!listPath || !zuFile::exists(listPath)) {
    zuLogWarn("グローバルIBL一覧<%s>が見つかりません", listPath ? listPath : "");
    return;
  }
  const std::string list = resolve({}, listPath);
  if (list.empty()) return;
  const Pack pack(list + ".zpk");
  if (!pack.root.isList() && !pack.root.isArray()) return;
  const std::string folder = folderOf(list);
  for (zuPackVar element = pack.root.begin(); element.isok(); element = element.next()) {
    Entry entry;
    if (const char* name = stringAt(element, "name")) entry.name = zuInternedString(name);
    if (const char* filename = stringAt(element, "filename")) {
      const std::string description = resolve(folder, filename);
      if (description.empty()) continue;
      if (!zuFile::exists(description.c_str())) {
        zuLogWarn("ibl: '%s' is not found.", description.c_str());
        continue;
      }
      const std::string packPath = description + ".zpk";
      const Pack described(packPath);
      if (!described.data) {
        zuLogWarn("ibl: loading '%s' is failed.", packPath.c_str());
        continue;
      }
      if (!readCubeMaps(described.root, folderOf(description), packPath, entry)) continue;
      entries_.push_back(std::move(entry));
    } else if (const char* latlong = stringAt(element, "latlong")) {
      const std::string image = resolve(folder, latlong);
      if (image.empty()) continue;
      if (!zuFile::exists(image.c_str())) {
        zuLogWarn("latlong: '%s' is not found.", image.c_str());
        continue;
      }
      entry.radiancePath = image;
      entry.pendingIbltex = true;
      entries_.push_back(std::move(entry));
    }
  }
}

int32_t zuIBLSelector::findIndex(const char* name) const {
  const char* wanted = name ? name : "";
  for (size_t i = 0; i < entries_.size(); ++i)
    if (strcasecmp(entries_[i].name.str(), wanted) == 0) return int32_t(i);
  return -1;
}

void zuIBLSelector::get(int32_t index, zuTexture** radiance, zuTexture** irradiance) {
  if (index < 0) throw std::out_of_range("zuIBLSelector::get");
  Entry& e = entries_.at(size_t(index));
  if (radiance) *radiance = nullptr;
  if (irradiance) *irradiance = nullptr;
  if (e.pendingIbltex) {
    // The lat-long image itself is no cube map: until its ".ibltex" is read there is nothing to load.
    const std::string ibltex = withExtension(e.radiancePath, ".ibltex");
    const Pack pack(zuFile::exists(ibltex.c_str()) ? ibltex : std::string());
    if (!pack.root.isok() || !readCubeMaps(pack.root, {}, ibltex, e)) {
      if (!pack.root.isok()) zuLogWarn("ibl: loading '%s' is failed.", ibltex.c_str());
      return;
    }
    e.pendingIbltex = false;
  }
  zuTextureLoader* loader = zuStonPtr<zuTextureLoader>().checked();
  if (!e.radiance && loader) e.radiance = loader->loadTexture(e.radiancePath.c_str());
  if (!e.irradiance && loader) e.irradiance = loader->loadTexture(e.irradiancePath.c_str());
  if (radiance) *radiance = e.radiance.get();
  if (irradiance) *irradiance = e.irradiance.get();
}

}  // namespace zu::gfw
