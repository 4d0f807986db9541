#pragma once

// A texture resource: the scene-graph object that stands for one loaded texture file (held by the
// public API's resource handles and by quads). It belongs to no node; it keeps the engine texture
// and the absolute name of the file it came from, readable as the properties "filename",
// "textureWidth" and "textureHeight"; "getInternalTexture" hands its zvk texture to in-process callers.

#include "zu/foundation/internedstring.h"
#include "zu/foundation/reference.h"
#include "zu/gfx/texture.h"
#include "zu/sg/matter.h"

namespace zu::amf {

class zuTextureResource : public zu::sg::zuMatterTrait<zuTextureResource, zu::sg::zuMatter> {
public:
  zuTextureResource();
  ~zuTextureResource() override;

  // An empty resource (no file name, no texture).
  static zuGrab<zuTextureResource> create();
  // A resource holding the texture, named with the absolute form of the path.
  static zuGrab<zuTextureResource> createFromTexture(zuTexture* texture, const char* path);
  // Loads the texture of a source path through the texture loader (the path with ".txb" appended in
  // the engine's build; the game's build keeps ".dds", turns ".zutex" into ".zutex.txb" and appends
  // ".dds" to other names); null when it does not load (the loader logs why).
  static zuGrab<zuTextureResource> load(const char* path);
  // The path the loader is asked for under these rules.
  static std::string loaderPath(const char* path);

  static void registerProperties(zu::sg::zuPropertyTable* table);

  const zuInternedString& fileName() const { return fileName_; }
  zuTexture* texture() const { return texture_.get(); }

private:
  zuInternedString fileName_;
  zuGrab<zuTexture> texture_;
};

}  // namespace zu::amf
