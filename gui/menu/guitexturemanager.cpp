/*
 * Loads textures and atlas descriptions, shares them among their users and finds image cells by
 * name in the manager's language. textures_ maps a full path to a texture without holding a
 * reference: the users' references keep it alive, and its destructor takes it out of the map
 * through the owner pointer. Whatever drops an entry from the map must therefore clear that
 * pointer too. textureBytes_ follows the map, rising in CreateTexture() and falling in forget().
 * Atlases differ: the manager owns them, and pointers to them or their cells end with them.
 */
#include "gui/menu/guitexturemanager.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <strings.h>

#include "gui/core/guicrc32.h"
#include "gui/core/guifile.h"
#include "gui/core/guilanguage.h"
#include "gui/core/guimanager.h"
#include "gui/core/guixml.h"
#include "gui/image/guiimage.h"

namespace mk::gui {

using nutmeg::NmLogDebug;
using nutmeg::NmLogInfo;
using nutmeg::NmLogWarn;
using nutmeg::NmRefCounted;
using nutmeg::dw::NmTexture;

namespace {

constexpr int32_t kPathCapacity = 260;

// The language after `language` in a chain: the two Chinese scripts go on to "zh", everything else
// to "us", and "us" ends it (0).
int32_t nextLanguage(int32_t language) {
  if (language == 1) return 0;
  if (language == 8 || language == 9) return 11;
  return 1;
}

// The name with its extension (from the last '.') replaced, or the name itself when it has none.
std::string withExtension(const std::string& name, const char* extension) {
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot) + extension;
}

// The dot is part of the result: "b.png" gives ".png".
std::string extensionOf(const std::string& name) {
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

// The text after the last '/' (all of it when there is none).
std::string fileNameOf(const char* name) {
  const char* slash = std::strrchr(name, '/');
  return slash != nullptr ? slash + 1 : name;
}

// Atlas cells keep this checksum in place of their name, so the text must match to the last
// character, case and folders included.
uint32_t keyOf(const std::string& name) { return crc32Buffer(name.data(), int32_t(name.size())); }

}  // namespace

std::vector<std::string> GuiLanguageVariants(const std::string& name, int32_t language) {
  std::vector<std::string> variants;
  if (language == 0) return variants;
  const size_t dot = name.rfind('.');
  std::string base = dot == std::string::npos ? name : name.substr(0, dot);
  const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
  // A Japanese suffix is taken off before the new one goes on: "icon_ja.png" in language 1 gives
  // "icon_us.png", not "icon_ja_us.png".
  if (base.size() >= 3 && (base.ends_with("_ja") || base.ends_with("_jp"))) base.resize(base.size() - 3);
  // The best match comes first. Language 8 runs 8, 11, 1, so its own code is followed by "zh" and
  // "us"; each chain reaches 1 and then 0, which ends the loop.
  for (int32_t index = language; index != 0; index = nextLanguage(index)) {
    const char* code = guiLanguageCode(index);
    variants.push_back(base + "_" + (code != nullptr ? code : "") + extension);
  }
  return variants;
}

// ---- textures ----

GuiTexture::~GuiTexture() {
  // The map holds a bare pointer, which would dangle if the texture went without this call. A null
  // owner means the manager has already let go of it.
  if (owner != nullptr) RemoveTexture(owner, this);
}

int64_t GuiTexture::byteSize() const {
  // Widened before multiplying, so large sizes do not overflow 32 bits. Size and format must not
  // change while the texture is in the map, since the amount added at creation is computed again
  // when it is subtracted.
  return int64_t(width) * int64_t(height) * nutmeg::dw::NmPixelBytes(format);
}

NmRefCounted<GuiTexture> CreateTexture(GuiTextureManager* manager, const char* path, bool force16Bit,
                                       bool noLanguageVariant) {
  if (manager == nullptr || path == nullptr) return {};
  char full[kPathCapacity];
  if (GuiFileLayer::access()->fullPath(full, path, kPathCapacity) == nullptr) {
    NmLogWarn("can not open texture file: <%s>", path);
    return {};
  }
  const std::string fullPath = full;
  // The key is the path asked for, not the variant that was opened. On a hit force16Bit and
  // noLanguageVariant play no part: the texture stays as its first request made it.
  if (auto found = manager->textures_.find(fullPath); found != manager->textures_.end())
    return NmRefCounted<GuiTexture>(found->second);

  // The order is the preference. For "a_ja.png" in language 1 it is "a_us.webp", "a_us.png",
  // "a_ja.webp", "a_ja.png"; the first file that can be read wins.
  std::vector<std::string> candidates;
  if (!noLanguageVariant) {
    for (const std::string& variant : GuiLanguageVariants(fullPath, manager->language())) {
      candidates.push_back(withExtension(variant, ".webp"));
      candidates.push_back(variant);
    }
  }
  if (fullPath.find('.') != std::string::npos) candidates.push_back(withExtension(fullPath, ".webp"));
  candidates.push_back(fullPath);

  std::unique_ptr<GuiFileBlob> file;
  // Points into candidates, which must not change from here on.
  const std::string* opened = nullptr;
  for (const std::string& candidate : candidates) {
    file = GuiFileLayer::readWhole(candidate.c_str());
    if (file) {
      opened = &candidate;
      break;
    }
  }
  if (!file) {
    NmLogWarn("can not open texture file: <%s>", fullPath.c_str());
    return {};
  }
  NmLogInfo("ravov::CreateTexture : %s", opened->c_str());

  // The decoder follows the file that was opened, so a request for a ".png" may well be decoded as
  // WebP.
  const std::string extension = extensionOf(*opened);
  NmRefCounted<NmTexture> texture;
  GuiTexture* record = nullptr;
  int32_t format = 0;
  if (strcasecmp(extension.c_str(), ".webp") == 0 || strcasecmp(extension.c_str(), ".png") == 0) {
    const bool webp = strcasecmp(extension.c_str(), ".webp") == 0;
    GuiImage image;
    const bool decoded = webp ? decodeWebpImage(image, file->data, file->size())
                              : image.loadPng(file->data, file->size());
    if (decoded) {
      // Low mode halves both sides, rounding down: 101 x 50 becomes 50 x 25. An image with a side
      // of one pixel keeps its size, as half of it would be zero.
      if (manager->lowMode != 0 && image.width / 2 > 0 && image.height / 2 > 0)
        image.resize(image.width / 2, image.height / 2);
      // Applies to PNG images of format 0; WebP images keep the format they were decoded to.
      if (!webp && (force16Bit || manager->texture16Bit != 0) && image.format == 0) image.convertToRgba4444();
      // Read after the conversion, which may have changed it; the texture and the byte count both
      // depend on it.
      format = image.format;
      texture = NmTexture::create(format, image.width, image.height, image.pixels, true, false);
    }
    if (texture.get() != nullptr) record = webp ? static_cast<GuiTexture*>(new GuiWebpTexture) : new GuiPngTexture;
  } else if (strcasecmp(extension.c_str(), ".tga") == 0) {
    // TGA data goes straight to the texture, with neither the halving nor the 16-bit conversion
    // above.
    texture = NmTexture::createFromTga(file->data, file->size(), true, false);
    if (texture.get() != nullptr) record = new GuiTgaTexture;
  }
  // A record exists only if a texture was made, so an unknown extension, a failed decode and a
  // failed creation all end here.
  if (record == nullptr) {
    NmLogWarn("texture is load failed: <%s>", opened->c_str());
    return {};
  }

  // Must equal the map key, because RemoveTexture() finds the entry by it.
  record->path = fullPath;
  record->texture = texture;
  record->manager = manager->manager();
  record->owner = manager;
  record->format = format;
  record->width = texture->width();
  record->height = texture->height();
  manager->textures_[fullPath] = record;
  // Comes after the size and format are filled in, since byteSize() is computed from them.
  manager->textureBytes_ += record->byteSize();
  return NmRefCounted<GuiTexture>(record);
}

void RemoveTexture(GuiTextureManager* manager, GuiTexture* texture) {
  if (manager == nullptr || texture == nullptr) return;
  auto found = manager->textures_.find(texture->path);
  // An entry of the same path may hold a newer texture (this one was dropped from the map while
  // still in use): that one stays.
  if (found == manager->textures_.end() || found->second != texture) return;
  NmLogInfo("ravov::RemoveTexture : %s", texture->path.c_str());
  // Clears the owner and erases the entry, but does not delete the texture, so its members can
  // still be read below.
  manager->forget(found);
  if (texture->unloadAtlasWithTexture == 0) return;
  // The atlas is found by the texture's file name: "ui/top.png" gives "top" and so "top.xml". A
  // backslash is preferred as the separator, and a path without any separator leaves the atlases
  // alone.
  const std::string& path = texture->path;
  size_t slash = path.rfind('\\');
  if (slash == std::string::npos) slash = path.rfind('/');
  if (slash == std::string::npos) return;
  std::string name = path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.resize(dot);
  manager->unloadAtlasInfo((name + ".xml").c_str());
}

// ---- the manager ----

GuiTextureManager::~GuiTextureManager() {
  // Textures may outlive the manager. Without this their destructors would call back into a
  // manager that is gone.
  for (auto& [path, texture] : textures_) texture->owner = nullptr;
  textures_.clear();
  clearAtlases();
}

int32_t GuiTextureManager::language() const {
  return manager_ != nullptr ? manager_->getLanguage() : 0;
}

// Takes one entry out of the map and the byte count. The erase comes last, as it makes the
// iterator unusable.
void GuiTextureManager::forget(std::map<std::string, GuiTexture*>::iterator entry) {
  textureBytes_ -= entry->second->byteSize();
  entry->second->owner = nullptr;
  textures_.erase(entry);
}

// Each call adds one more reference per texture and notes it, so calling twice is still balanced
// by one releaseRetained().
void GuiTextureManager::retainAll() {
  for (auto& [path, texture] : textures_) {
    texture->addRef();
    retained_.push_back(texture);
  }
}

void GuiTextureManager::releaseRetained() {
  // The list is moved aside first because releasing a last reference can run a texture's
  // destructor, which changes textures_. Walking a local list keeps the loop independent of that.
  std::vector<GuiTexture*> retained;
  retained.swap(retained_);
  for (GuiTexture* texture : retained) texture->releaseRef();
}

void GuiTextureManager::reset() {
  // Retained textures stay in the map, and so does their share of the byte count: each is
  // subtracted again when it goes.
  if (retained_.empty()) {
    // Users still holding these textures keep them; the next request for such a path loads a new
    // one.
    for (auto& [path, texture] : textures_) texture->owner = nullptr;
    textures_.clear();
    textureBytes_ = 0;
  }
  clearAtlases();
}

// Keeps resident atlases and the textures they draw on. Retained textures suspend the texture
// part, but atlases that are not resident go in either case.
void GuiTextureManager::purgeNonResident() {
  std::vector<std::string> residentKeys, residentImages;
  for (const auto& [key, atlas] : atlases_) {
    if (atlas->resident == 0) continue;
    residentKeys.push_back(key);
    residentImages.push_back(atlas->imagePath);
  }
  if (retained_.empty()) {
    if (!residentImages.empty()) {
      for (auto entry = textures_.begin(); entry != textures_.end();) {
        const std::string& path = entry->first;
        bool used = false;
        // An atlas stores a partial path such as "atlas/top.png", while the key is a full path,
        // hence the search for one inside the other.
        for (const std::string& image : residentImages) used = used || path.find(image) != std::string::npos;
        if (used) {
          ++entry;
        } else {
          // Taken before forget() erases the entry; erasing from a map leaves iterators to other
          // entries valid.
          auto next = std::next(entry);
          forget(entry);
          entry = next;
        }
      }
    } else {
      // With no resident atlas there is nothing to compare against, so the whole map goes at once.
      for (auto& [path, texture] : textures_) texture->owner = nullptr;
      textures_.clear();
      textureBytes_ = 0;
    }
  }
  if (residentKeys.empty()) {
    clearAtlases();
  } else {
    std::erase_if(atlases_, [](const auto& entry) { return entry.second->resident == 0; });
  }
}

// Destroys the atlases, so pointers got from loadAtlasInfo() and findAtlasCell() must not be used
// afterwards.
void GuiTextureManager::clearAtlases() { atlases_.clear(); }

void GuiTextureManager::dump() {
  NmLogInfo("texture count %d", int32_t(textures_.size()));
  for (const auto& [path, texture] : textures_) NmLogInfo(" texture : %s", path.c_str());
  NmLogInfo("atlas count %d", int32_t(atlases_.size()));
  for (const auto& [key, atlas] : atlases_) NmLogInfo(" atlas : %d %s", atlas->resident, key.c_str());
}

// ---- atlases ----

GuiAtlasInfo* GuiTextureManager::loadAtlasInfo(const char* folder, const char* descriptionFile,
                                               const char* imageFile) {
  if (descriptionFile == nullptr) return nullptr;
  // The folder is left out of the key: a description of the same file name counts as loaded
  // already, whatever its folder. RemoveTexture() and unloadAtlasInfo() rely on this, having just
  // the file name to go by.
  const std::string key = fileNameOf(descriptionFile);
  if (auto found = atlases_.find(key); found != atlases_.end()) return found->second.get();

  const std::string root = manager_ != nullptr ? manager_->getRootPath() : std::string();
  const std::string file = descriptionFile;
  const std::string image = imageFile != nullptr ? imageFile : "";
  const std::string dir = folder != nullptr ? folder : "";
  std::string description, imagePath;
  // The folder is joined as it stands and so needs its own slash at the end. "menu/" with
  // "top.xml" and "top.png" gives "/textures/atlas/menu/top.xml" under the root and the image path
  // "atlas/menu/top.png".
  if (dir.empty()) {
    description = root + "/textures/atlas/" + file;
    imagePath = "atlas/" + image;
  } else if (!dir.starts_with("../")) {
    description = root + "/textures/atlas/" + dir + file;
    imagePath = "atlas/" + dir + image;
  } else {
    // Each leading "../" climbs one folder from "textures/atlas", while the image path stays
    // relative to "textures". So "../icons/" gives the image "icons/top.png" and the description
    // "/textures/icons/top.xml" under the root.
    const std::string rest = dir.substr(3);
    imagePath = rest + image;
    // The longest prefix is tested first, since "../../../" also begins with "../../". With the
    // root "data/ui", "../../../common/" leads to "data/common/top.xml" and "../../common/" to
    // "data/ui/common/top.xml".
    if (dir.starts_with("../../../")) {
      const size_t slash = root.rfind('/');
      description = (slash != std::string::npos ? root.substr(0, slash) : std::string()) + "/" + dir.substr(9) + file;
    } else if (dir.starts_with("../../")) {
      description = root + "/" + dir.substr(6) + file;
    } else {
      description = root + "/textures/" + rest + file;
    }
    NmLogDebug("ravov check path : %s", description.c_str());
  }

  char full[kPathCapacity];
  const char* fullPath = GuiFileLayer::access()->fullPath(full, description.c_str(), kPathCapacity);
  tinyxml2::XMLDocument document;
  const tinyxml2::XMLElement* atlasElement = nullptr;
  if (fullPath != nullptr && guiLoadXml(document, fullPath) == tinyxml2::XML_SUCCESS)
    atlasElement = document.FirstChildElement("TextureAtlas");
  // Nothing is stored on failure, so a later call tries the file again.
  if (atlasElement == nullptr) {
    NmLogDebug("ravov loadAtlasInfo error : %s", fullPath != nullptr ? fullPath : description.c_str());
    return nullptr;
  }

  int32_t cells = 0;
  for (const tinyxml2::XMLElement* cell = atlasElement->FirstChildElement("SubTexture"); cell != nullptr;
       cell = cell->NextSiblingElement("SubTexture"))
    ++cells;
  // With 7 cells present, an "Info" count of 3 gives 3, a count of 10 gives 7 and a negative one
  // gives 0. Without "Info" or its count, all 7 are read.
  int32_t count = cells;
  // A count above the cells present is cut to them: the cells are read from the file, not made up.
  if (const tinyxml2::XMLElement* info = atlasElement->FirstChildElement("Info"))
    count = std::clamp(info->IntAttribute("count", cells), 0, cells);

  auto atlas = std::make_unique<GuiAtlasInfo>();
  atlas->imagePath = imagePath;
  atlas->resizeEntries(count);
  const tinyxml2::XMLElement* element = atlasElement->FirstChildElement("SubTexture");
  for (int32_t i = 0; i < count && element != nullptr; ++i, element = element->NextSiblingElement("SubTexture")) {
    std::string name = element->Attribute("name") != nullptr ? element->Attribute("name") : "";
    if (name.size() >= size_t(kPathCapacity)) name.resize(kPathCapacity - 1);
    // One leading "./" or "/" is removed, so "./icons/a.png" is stored as "icons/a.png". The
    // lookup compares checksums of whole names, and a prefix left here would keep the plain name
    // from matching.
    if (name.starts_with("./")) {
      name.erase(0, 2);
    } else if (name.starts_with("/")) {
      name.erase(0, 1);
    }
    GuiAtlasCell& cell = atlas->cells()[i];
    cell.key = keyOf(name);
    int32_t values[4] = {element->IntAttribute("x"), element->IntAttribute("y"), element->IntAttribute("width"),
                         element->IntAttribute("height")};
    // Matches the halving of the images in CreateTexture(): an x of 101 becomes 50. Without it the
    // cells would lie outside their place in the smaller image.
    if (lowMode != 0)
      for (int32_t& value : values) value >>= 1;
    // Cells keep 16-bit values, so positions and sizes have to stay within 32767.
    cell.x = int16_t(values[0]);
    cell.y = int16_t(values[1]);
    cell.width = int16_t(values[2]);
    cell.height = int16_t(values[3]);
  }
  NmLogDebug("ravov loadAtlasInfo : %s count %d", key.c_str(), count);
  // Taken before the move empties the unique_ptr; the manager keeps ownership of what is returned.
  GuiAtlasInfo* result = atlas.get();
  atlases_[key] = std::move(atlas);
  return result;
}

void GuiTextureManager::unloadAtlasInfo(const char* descriptionFile) {
  if (descriptionFile == nullptr) return;
  auto found = atlases_.find(fileNameOf(descriptionFile));
  if (found == atlases_.end()) return;
  // Copied because the erase destroys found->first, which the log line still needs.
  const std::string key = found->first;
  atlases_.erase(found);
  NmLogDebug("ravov unloadAtlasInfo : %s", key.c_str());
}

void GuiTextureManager::loadMenuAtlases(const tinyxml2::XMLElement* atlas, const char* folder, bool resident) {
  if (atlas == nullptr) return;
  for (const tinyxml2::XMLElement* file = atlas->FirstChildElement("file"); file != nullptr;
       file = file->NextSiblingElement("file")) {
    // An atlas loaded earlier is returned too and gets the flag again, so the latest call decides
    // whether it is resident. An entry without "layout" is skipped.
    if (GuiAtlasInfo* info = loadAtlasInfo(folder, file->Attribute("layout"), file->Attribute("image")))
      info->resident = resident ? 1 : 0;
  }
}

GuiAtlasCell* GuiTextureManager::findAtlasCell(std::string* imagePath, const char* imageName) {
  if (imageName == nullptr) return nullptr;
  std::vector<std::string> names = GuiLanguageVariants(imageName, language());
  names.push_back(imageName);
  // Names form the outer loop, so a language variant in any atlas beats the plain name: in
  // language 1 "ok_us.png" is sought in all atlases before "ok.png" is.
  for (const std::string& name : names) {
    const uint32_t key = keyOf(name);
    for (auto& [atlasKey, atlas] : atlases_) {
      for (int32_t i = 0; i < atlas->cellCount(); ++i) {
        if (atlas->cells()[i].key != key) continue;
        // Written on a match alone; a caller that finds nothing keeps its old string.
        if (imagePath != nullptr) *imagePath = atlas->imagePath;
        return &atlas->cells()[i];
      }
    }
  }
  return nullptr;
}

}  // namespace mk::gui
