/*
 * Wraps a loaded texture together with the absolute path it was asked for, and shows both to the
 * property system. load turns the asked path into the name the texture loader expects, has the
 * loader fetch it, and passes the result to createFromTexture, which records the original path and
 * not the loader's name. The property functions at the end read that state, and work with a
 * resource that has no texture or no name.
 */
#include "zu/amf/textureresource.h"

#include <strings.h>

#include <string>

#include "zu/foundation/jsonrpc.h"
#include "zu/foundation/log.h"
#include "zu/fs/path.h"
#include "zu/gfw/textureloader.h"
#include "zu/pack/packwriter.h"

namespace zu::amf {

using zu::sg::zuMatter;
using zu::sg::zuPropertyDescriptor;

zuTextureResource::zuTextureResource() { ensurePropertyTable<zuTextureResource>(); }

zuTextureResource::~zuTextureResource() {
  texture_.reset();
  fileName_ = zuInternedString();
}

zuGrab<zuTextureResource> zuTextureResource::create() { return zuGrab<zuTextureResource>(new zuTextureResource); }

zuGrab<zuTextureResource> zuTextureResource::createFromTexture(zuTexture* texture, const char* path) {
  zuGrab<zuTextureResource> resource = create();
  char absolute[zuPath::kCapacity];
  zuPath::absolute(absolute, path, sizeof absolute);
  // When no absolute form comes back, the name stays empty and the texture is still attached.
  if (absolute[0]) resource->fileName_ = zuInternedString(absolute);
  if (texture != resource->texture_.get()) resource->texture_ = zuGrab<zuTexture>(texture);
  return resource;
}

std::string zuTextureResource::loaderPath(const char* path) {
#ifdef TOV_RODUVA
  // The game's build names its textures by the older rule and takes the name as it stands.
  std::string out = path ? path : "";
  // This pointer can reach into out's own buffer, so it must not be read again once out has been
  // appended to. Each branch below tests first and appends last. Results: "a.zutex" gives
  // "a.zutex.txb", "a.png" gives "a.png.dds", while "a.dds" and "a" stay as they are.
  const char* extension = zuPath::extension(out.c_str());
  if (strcasecmp(extension, ".zutex") == 0) {
    out += ".txb";
  } else if (*extension && strcasecmp(extension, ".dds") != 0) {
    out += ".dds";
  }
  return out;
#else
  // Here the suffix is added whatever the extension is, so a path ending in "a.png" is asked for
  // as "a.png.txb".
  char absolute[zuPath::kCapacity];
  zuPath::absolute(absolute, path, sizeof absolute);
  return std::string(absolute) + ".txb";
#endif
}

zuGrab<zuTextureResource> zuTextureResource::load(const char* path) {
  zu::gfw::zuTextureLoader* loader = zuStonPtr<zu::gfw::zuTextureLoader>().checked();
  // A null path, an absent loader and a failed load all give an empty handle, so callers have a
  // single case to test.
  if (!loader || !path) return {};
  const std::string asked = loaderPath(path);
  zuGrab<zuTexture> texture = loader->loadTexture(asked.c_str());
  if (!texture) return {};
  return createFromTexture(texture.get(), path);
}

namespace {

zuTextureResource* asResource(zuMatter* m) { return zuMatter::cast<zuTextureResource>(m); }

zuPackVar fileNameGetter(zuMatter* m, const zuPropertyDescriptor*) {
  zuTextureResource* r = asResource(m);
  if (!r) return zuPackVar();
  const char* name = r->fileName().str();
  return zuPackVar::fromWriter([name](zuPackWriter& w) { w.writeString(name ? name : ""); });
}

zuPackVar widthGetter(zuMatter* m, const zuPropertyDescriptor*) {
  zuTextureResource* r = asResource(m);
  if (!r) return zuPackVar();
  // Without a texture the size reads as 0, which keeps the property a number; an empty value is
  // returned only for an object of another type.
  const uint32_t width = r->texture() ? r->texture()->getWidth() : 0;
  return zuPackVar::fromWriter([width](zuPackWriter& w) { w.writeUInt(width); });
}

zuPackVar heightGetter(zuMatter* m, const zuPropertyDescriptor*) {
  zuTextureResource* r = asResource(m);
  if (!r) return zuPackVar();
  const uint32_t height = r->texture() ? r->texture()->getHeight() : 0;
  return zuPackVar::fromWriter([height](zuPackWriter& w) { w.writeUInt(height); });
}

zuPackVar boolValue(bool value) {
  return zuPackVar::fromWriter([value](zuPackWriter& w) { w.writeBool(value); });
}

// The argument is the address of the caller's pointer variable, which receives the zvk texture. An
// address is only meaningful inside this process: a request that arrived over the debug server is
// refused, whatever it names.
zuPackVar internalTextureMethod(zuMatter* m, const zuPropertyDescriptor*, const zuPackVar& arg) {
  zuTextureResource* r = asResource(m);
  if (!r) return zuPackVar();
  const uint64_t address = arg.toUInt(0);
  if (address == 0) return boolValue(false);
  if (zuJsonRpcServer::servingRequest()) {
    zuLogError("<zuTextureResource::getInternalTexture> refused: an address from a remote request is not written");
    return boolValue(false);
  }
  *reinterpret_cast<zvkTextureData**>(uintptr_t(address)) = r->texture() ? r->texture()->getZvkTexture() : nullptr;
  // True means that the caller's variable was written, not that there is a texture: without one,
  // it has been set to null.
  return boolValue(true);
}

}  // namespace

void zuTextureResource::registerProperties(zu::sg::zuPropertyTable* table) {
  table->add(zuPropertyDescriptor("filename", fileNameGetter, nullptr));
  table->add(zuPropertyDescriptor("textureWidth", widthGetter, nullptr));
  table->add(zuPropertyDescriptor("textureHeight", heightGetter, nullptr));
  table->add(zuPropertyDescriptor("getInternalTexture", internalTextureMethod));
}

}  // namespace zu::amf
