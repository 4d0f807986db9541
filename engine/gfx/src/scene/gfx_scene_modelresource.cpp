/*
 * Turns the bytes of a packed scene file into a model resource and answers lookups on the result.
 * load() checks the header and version, then a Loader reads one section after another into the
 * resource's arrays, later sections relying on earlier ones. Mesh draws are checked against the
 * vertex and index streams before a GPU buffer is made, and a broken rule empties the resource
 * again. Textures and shaders come through a services interface, which must outlive the resource
 * because clear() releases through it. The element ID table has its own mutex and can be reloaded
 * separately.
 */
#include "zu/gfx/modelresource.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <strings.h>

#include "zu/foundation/log.h"
#include "zu/fs/path.h"
#include "zu/gfw/shaderloader.h"
#include "zu/gfw/textureloader.h"
#include "zu/gfx/device.h"
#include "zu/gfx/deviceobject.h"
#include "zu/pack/key.h"
#include "zu/pack/packapi.h"
#include "zu/pack/packformat.h"
#include "zu/sg/transformpiece.h"

namespace {

// The largest version the format's byte can carry; larger numbers are not a version at all (281 must
// not pass as 25 by its low byte).
constexpr int64_t kLargestVersion = 127;

// Gives the root dictionary, or an empty value when the bytes do not parse, fail validation, carry
// another tag or are not a dictionary. Callers therefore need to test just isok() before they look
// up sections.
zuPackVar sceneRoot(const void* data, size_t size) {
  zuPackVar root = zuPackVar::fromBytes(data, size);
  if (!root.isok() || !root.validate() || root.tag().hash != zuScene::kTagScene || !root.isDict()) return {};
  return root;
}

// Key texts with their CRC-32 worked out when the loader is compiled ("nodeIndex"_key), so a lookup
// hashes nothing.
constexpr uint32_t crc32Of(const char* text, size_t length) {
  // The usual reflected CRC-32: start with all ones, feed each byte in at the low end, invert at
  // the end.
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < length; ++i) {
    c ^= uint8_t(text[i]);
    // A branch-free step: 0 - (c & 1) is all ones when the low bit is set and zero otherwise, so
    // the polynomial is mixed in exactly when a 1 is shifted out.
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return ~c;
}
// Ties this function to the hashes the format uses. If the two ever differed, lookups by literal
// key would quietly find nothing, so the build stops instead.
static_assert(crc32Of("Scene", 5) == zuScene::kTagScene);

// A key text paired with its finished hash. It converts to zuKey on use, so a literal can be
// passed wherever a lookup expects a key.
struct LiteralKey {
  const char* text;
  uint32_t hash;
  operator zuKey() const { return zuKey::withHash(text, hash); }
};
// consteval forces the hash to be computed during compilation; a call that needed run-time work
// would not compile.
consteval LiteralKey operator""_key(const char* text, size_t length) { return {text, crc32Of(text, length)}; }

}  // namespace

// Of a named namespace, not the file-local one: the loader (a class of the header) holds one.
namespace model_resource_fields {

// A dictionary's entries by key, read in one pass: a lookup compares hashes, where a search of the
// dictionary itself steps over every value before the key each time (a whole list of nodes, for a
// section after "nodes" in the root).
class Fields {
public:
  Fields() = default;
  explicit Fields(const zuPackVar& dict) { read(dict); }
  // Takes another dictionary's entries (keeping the room of the last).
  void read(const zuPackVar& dict) {
    // Cleared before the type check, so reading something that is not a dictionary leaves an empty
    // set and not the entries of the previous one.
    entries_.clear();
    if (!dict.isDict()) return;
    for (zuPackVar item = dict.begin(); item.isok() && item.isItem(); ++item) entries_.push_back({item.key().hash, item});
  }
  // The first entry with the key (as a dictionary lookup finds it), or an empty value.
  zuPackVar find(const zuKey& key) const {
    // Only hashes are compared, never key texts. With a duplicate key the earlier entry wins, and
    // a missing key yields an empty value whose conversions fall back to the caller's default.
    for (const Entry& e : entries_)
      if (e.hash == key.hash) return e.item.value();
    return zuPackVar();
  }

private:
  struct Entry {
    uint32_t hash;
    zuPackVar item;
  };
  std::vector<Entry> entries_;
};

}  // namespace model_resource_fields

using model_resource_fields::Fields;

namespace {

// The section's list, or an empty value when the key is absent or holds something else.
zuPackVar section(const Fields& root, const zuKey& key) {
  zuPackVar v = root.find(key);
  return v.isList() ? v : zuPackVar();
}

// The numbers of a list of integers or of an integer array, in order (a list is walked once, not
// looked up element by element; an array is read whole).
std::vector<uint32_t> uintsOf(const zuPackVar& v) {
  std::vector<uint32_t> out;
  if (v.isArray()) {
    std::vector<int64_t> values(size_t(v.size()));
    if (!values.empty()) v.copyTo(values.data(), 0, int(values.size()));
    for (int64_t x : values) out.push_back(uint32_t(x));
  } else if (v.isList()) {
    for (zuPackVar e = v.begin(); e.isok(); ++e) out.push_back(uint32_t(e.toUInt(0)));
  }
  return out;
}

// Used to size the destination arrays before a section is walked, so that the loops can write by
// position.
int64_t countOf(const zuPackVar& list) { return list.isList() ? list.size() : 0; }

// Copies up to n numbers of a list or array; missing ones leave the floats as they were. `Dict` is a
// dictionary value or its Fields.
template <class Dict>
void floats(const Dict& dict, const zuKey& key, float* out, int n) {
  const zuPackVar v = dict.find(key);
  if (v.isList() || v.isArray()) v.copyTo(out, 0, n);
}

// These three return d when the key is absent, because find() then gives an empty value. The
// defaults at the call sites are thus part of how the format is read.
template <class Dict>
int64_t intOf(const Dict& dict, const zuKey& key, int64_t d) { return dict.find(key).toInt(d); }
template <class Dict>
uint64_t uintOf(const Dict& dict, const zuKey& key, uint64_t d) { return dict.find(key).toUInt(d); }
template <class Dict>
float floatOf(const Dict& dict, const zuKey& key, float d) { return dict.find(key).toFloat(d); }

// Forwards to the framework's texture and shader loaders. Each call looks the loader up again and
// copes with its absence: loads return nothing, sizes are 0 and paths come back empty.
class FrameworkServices final : public zuModelResourceServices {
public:
  zuGrab<zuTexture> loadTexture(const zuFileKey& model, const char* name) override {
    zu::gfw::zuTextureLoader* loader = zuStonPtr<zu::gfw::zuTextureLoader>().get();
    return loader ? loader->loadModelTexture(model, name) : zuGrab<zuTexture>();
  }
  // Nothing to do here: the texture is held by a zuGrab handle, and the reference goes when that
  // handle is destroyed.
  void releaseTexture(zuTexture*) override {}
  bool resolveTexturePath(char* buffer, const char* name, const zuFileKey& model, size_t size) override {
    zu::gfw::zuTextureLoader* loader = zuStonPtr<zu::gfw::zuTextureLoader>().get();
    if (loader) return loader->resolveModelTexturePath(buffer, name, model, size);
    // The buffer is terminated even without a loader, so a caller that ignores the false result
    // still reads an empty string.
    buffer[0] = 0;
    return false;
  }
  const void* loadShader(const zuFileKey& model, const char* name) override {
    zu::gfw::zuShaderLoader* loader = zuStonPtr<zu::gfw::zuShaderLoader>().get();
    return loader ? loader->load(model, name) : nullptr;
  }
  size_t shaderSize(const void* shader) override {
    zu::gfw::zuShaderLoader* loader = zuStonPtr<zu::gfw::zuShaderLoader>().get();
    // The null check lets a shader that failed to load report size 0.
    return loader && shader ? loader->sizeOf(shader) : 0;
  }
  void releaseShader(const void* shader) override {
    if (zu::gfw::zuShaderLoader* loader = zuStonPtr<zu::gfw::zuShaderLoader>().get()) loader->release(shader);
  }
  bool resolveShaderPath(char* buffer, const char* name, const zuFileKey& model, size_t size) override {
    zu::gfw::zuShaderLoader* loader = zuStonPtr<zu::gfw::zuShaderLoader>().get();
    if (loader) return loader->resolveModelShaderPath(buffer, name, model, size);
    buffer[0] = 0;
    return false;
  }
};

}  // namespace

zuModelResourceServices& zuModelResourceServices::framework() {
  // One instance shared by the whole program, built on the first call. Resources keep a pointer to
  // the services they were loaded with, and a function-local static stays valid for them.
  static FrameworkServices services;
  return services;
}

// ---- material records ----

void zuMaterialElement::reset() {
  std::memset(bytes, 0, sizeof bytes);
  bytes[257] = 4;
  std::memset(bytes + 448, 0xFF, 40);
  const int32_t none = -1;
  // Values go in through memcpy because the record is a plain byte array; this avoids alignment
  // and aliasing trouble.
  std::memcpy(bytes + 488, &none, 4);
  const float epsilon = 0.0001f;
  std::memcpy(bytes + 492, &epsilon, 4);
  const uint32_t three = 3;
  std::memcpy(bytes + 532, &three, 4);
  std::memcpy(bytes + kMaterialID, &none, 4);
  tail1.clear();
  tail2.clear();
}

// Writes the layout that materials() reads: the fixed part of kSize bytes, then tail1, then tail2,
// with both lengths stored in the fixed part. With kSize 568, tails of 10 and 6 bytes give a
// record of 584 bytes.
std::vector<uint8_t> zuMaterialElement::record(int32_t materialID, uint8_t shaderType, const std::vector<uint8_t>& tail1,
                                               const std::vector<uint8_t>& tail2) {
  zuMaterialElement e;
  e.bytes[kShaderType] = shaderType;
  std::memcpy(e.bytes + kMaterialID, &materialID, 4);
  const uint32_t l1 = uint32_t(tail1.size()), l2 = uint32_t(tail2.size());
  std::memcpy(e.bytes + kTail1Length, &l1, 4);
  std::memcpy(e.bytes + kTail2Length, &l2, 4);
  std::vector<uint8_t> out(e.bytes, e.bytes + kSize);
  out.insert(out.end(), tail1.begin(), tail1.end());
  out.insert(out.end(), tail2.begin(), tail2.end());
  return out;
}

int32_t zuMaterialElement::materialID() const {
  int32_t id;
  std::memcpy(&id, bytes + kMaterialID, 4);
  return id;
}

// ---- the check ----

bool zuModelResource::checkBinarySource(const void* data, size_t size, const char* name) {
  // The older form is recognised by its first four bytes before any parsing, so that it gets its
  // own message and not the general one for a bad head.
  if (size >= 4 && std::memcmp(data, "SCN\0", 4) == 0) {
    if (name) zuLogError("<scn(%s)> 旧形式のモデルバイナリはサポートされていません(no zupack)", name);
    return false;
  }
  const zuPackVar root = sceneRoot(data, size);
  if (!root.isok()) {
    if (name) zuLogError("<scn(%s)> モデルバイナリではありません(head)", name);
    return false;
  }
  // A missing version reads as 0 and is judged like any other number.
  const int64_t version = root.find("version"_key).toInt(0);
  if (version < zuScene::kVersion) {
    if (name) zuLogError("<scn(%s)> バイナリが古すぎる(this:%lld < supported:%d)", name, (long long)version, zuScene::kVersion);
    return false;
  }
  // Tested on the full 64-bit number, before anything narrows it to int for the log.
  if (version > kLargestVersion) {
    if (name) zuLogError("<scn(%s)> バージョンが不正です(this:%lld)", name, (long long)version);
    return false;
  }
  if (version != zuScene::kVersion && name)
    zuLogDebug("<scn(%s)> 最新のバージョンではない(this:%d != current:%d)", name, int(version), zuScene::kVersion);
  return true;
}

// Returns the distinct relative texture paths in file order, without loading a texture. The
// pointers come from the pack values and are not copied, so the data must stay in memory while the
// list is used.
std::vector<const char*> zuModelResource::listTextures(const void* data, size_t size) {
  std::vector<const char*> names;
  if (!checkBinarySource(data, size, nullptr)) {
    zuLogError("checkBinarySource(fileBuffer, nullptr)");
    return names;
  }
  names.reserve(32);
  // The bytes were checked just above, so the root is known to be valid when it is parsed a second
  // time here.
  const zuPackVar textures = section(Fields(sceneRoot(data, size)), "textures"_key);
  const zuKey relative("relative");
  for (zuPackVar entry = textures.begin(); entry.isok(); ++entry) {
    const char* text = entry.find(relative).toString("");
    bool seen = false;
    // A linear search keeps the order of first appearance; two entries for the same path yield one
    // name.
    for (const char* n : names) seen = seen || std::strcmp(n, text) == 0;
    if (!seen) names.push_back(text);
  }
  return names;
}

// Decides by extension, ignoring case: "fire.MP4" counts, while a null name or one without an
// extension does not.
bool isMovieFile(const char* name) {
  const char* ext = name ? zuPath::extension(name) : nullptr;
  if (!ext) return false;
  return strcasecmp(ext, ".mov") == 0 || strcasecmp(ext, ".avi") == 0 || strcasecmp(ext, ".mp4") == 0;
}

// ---- the load ----

// One load: reads the sections in the file's order and stops at the first rule broken, with a line
// naming the file and the rule.
class zuModelResource::Loader {
public:
  // The resource's key_ must be set before this runs, since the model's file key is made from it
  // and refuse() prints it.
  Loader(zuModelResource& r, zuDevice* device, zuModelResourceServices& services, const zuPackVar& root)
      : r_(r), device_(device), services_(services), root_(root) {
    model_ = zuFileKey::of(r.key_.c_str());
  }

  // The order matters. Nodes need the joint groups, skeletons the nodes, meshes the materials and
  // both stream lists, blend shapes the meshes, and lights the textures. The && chain ends at the
  // first step that returns false, and load() then discards what was read so far.
  bool run() {
    return rootJoint() && jointGroups() && nodes() && materials() && shaders() && textures() && vertices() &&
           indices() && skeletons() && meshes() && blendShapes() && cameras() && genericParams() && lights() &&
           elementIDs() && extraData();
  }

private:
  // Logs the broken rule and returns false, so a step can write "return refuse(...)". It does not
  // clean up; that is left to load().
  bool refuse(const char* rule) {
    zuLogError("<scn(%s)> 読み込みを中止しました: %s", r_.key_.c_str(), rule);
    return false;
  }

  bool rootJoint() {
    const char* name = root_.find("rootJoint"_key).toString("");
    r_.rootJoint_ = zuInternedString(name);
    return true;
  }

  bool jointGroups() {
    const zuPackVar list = section(root_, "jointGroups"_key);
    r_.jointGroups_.reserve(size_t(countOf(list)));
    for (zuPackVar e = list.begin(); e.isok(); ++e) r_.jointGroups_.emplace_back(e.toString(""));
    // Too many groups is not a reason to refuse the file. The list is dropped whole, after which
    // nodes() finds no valid group and gives each node 255.
    if (r_.jointGroups_.size() > kMaxJointGroups) {
      zuLogError("ジョイントグループが多すぎます(max:%d < this:%d)", int(kMaxJointGroups), int(r_.jointGroups_.size()));
      r_.jointGroups_.clear();
    }
    return true;
  }

  // Writes a text into the node's pool; false when the pool is full (the text is then cut).
  static void poolText(zuNodeHeader& h, uint16_t& field, size_t& used, const char* text) {
    // A null text, meaning the key was absent, leaves the offset field at 0.
    if (!text) return;
    if (used >= sizeof h.pool) {
      zuLogWarn("<scn> ノード名の領域が足りません(%s)", text);
      return;
    }
    // One byte is held back for the terminator. With a single byte left in the pool, room is 0 and
    // an empty string is stored.
    const size_t room = sizeof h.pool - used - 1;
    const size_t n = std::min(room, std::strlen(text));
    if (n < std::strlen(text)) zuLogWarn("<scn> ノード名を切り詰めました(%s)", text);
    std::memcpy(h.pool + used, text, n);
    h.pool[used + n] = 0;
    // The field holds the distance from its own address to the text, not a pool index, so it stays
    // right when the whole header is moved. If the pool starts 40 bytes after the field and 6
    // bytes are used, the field becomes 46.
    field = uint16_t(reinterpret_cast<const char*>(h.pool + used) - reinterpret_cast<const char*>(&field));
    used += n + 1;
  }

  bool nodes() {
    const zuPackVar list = section(root_, "nodes"_key);
    r_.nodeHeaders_.resize(size_t(countOf(list)));
    // The groups are set aside during the first pass and resolved in a second one, because a node
    // without a group looks up its parent in the full header list.
    std::vector<int64_t> groups(r_.nodeHeaders_.size(), -1);
    size_t j = 0;
    Fields f;
    for (zuPackVar e = list.begin(); e.isok(); ++e, ++j) {
      zuNodeHeader& h = r_.nodeHeaders_[j];
      // Only the plain-data base is zeroed; the header also owns a vector of children, which must
      // not be overwritten with raw bytes.
      std::memset(static_cast<zuNodeHeaderBlock*>(&h), 0, sizeof(zuNodeHeaderBlock));
      if (e.tag().hash != zuScene::kTagNode || !e.isDict()) return refuse("zuCRC32_CRC(Node) == srcNode.tag().hash");
      f.read(e);
      size_t used = 0;
      poolText(h, h.name, used, f.find("name"_key).toString(nullptr));
      poolText(h, h.layer, used, f.find("layer"_key).toString(nullptr));
      poolText(h, h.cullMask, used, f.find("cullMask"_key).toString(nullptr));
      const uint64_t index = uintOf(f, "nodeIndex"_key, 0xFFFFFFFF);
      // A node's index has to equal its place in the list, so nodeIndex can be used to address
      // nodeHeaders_ directly. A missing index reads as 0xFFFFFFFF and is refused too.
      if (index != j) return refuse("header.nodeIndex == nodeIndex++");
      h.nodeIndex = uint16_t(index);
      h.uid = uint32_t(uintOf(f, "uid"_key, 0));
      h.parentUid = uint16_t(uintOf(f, "parentUid"_key, 0));
      const zuPackVar children = f.find("children"_key);
      if (children.isList() || children.isArray()) {
        const int64_t n = children.size();
        // The count is stored in 16 bits, so 65535 children is the most a node can have.
        if (n > 0xFFFF) return refuse("children count");
        h.childCount = uint16_t(n);
        h.children = uintsOf(children);
      }
      h.idColor = uint32_t(uintOf(f, "idColor"_key, 0));
      // Packs the switches into one word. Only the low bit of nodeKind is kept and moved to bit 2,
      // so a kind of 3 adds 4. Visibility is the one that defaults to on: a node naming none of
      // these keys gets 64.
      uint32_t flags = 0;
      flags |= f.find("shadowCast"_key).toBool(false) ? 1u : 0u;
      flags |= f.find("shadowReceive"_key).toBool(false) ? 2u : 0u;
      flags |= (uintOf(f, "nodeKind"_key, 0) & 1) << 2;
      flags |= f.find("staticObject"_key).toBool(false) ? 8u : 0u;
      flags |= f.find("segmentScaleCompensate"_key).toBool(false) ? 16u : 0u;
      flags |= f.find("scaleFactorCompensate"_key).toBool(false) ? 32u : 0u;
      flags |= f.find("visibility"_key).toBool(true) ? 64u : 0u;
      h.flags = flags;
      h.nodeAlpha = floatOf(f, "nodeAlpha"_key, 1.0f);
      // floats() leaves its target alone when the key is absent, so a transform the file does not
      // mention stays at the zeros set by the memset above.
      floats(f, "localScaling"_key, h.localScaling, 3);
      floats(f, "localRotation"_key, h.localRotation, 3);
      floats(f, "localTranslation"_key, h.localTranslation, 3);
      floats(f, "jointOrient"_key, h.jointOrient, 3);
      h.rotationOrder = int32_t(intOf(f, "rotationOrder"_key, 0));
      floats(f, "scalePivot"_key, h.scalePivot, 3);
      floats(f, "scaleOffset"_key, h.scaleOffset, 3);
      floats(f, "rotatePivot"_key, h.rotatePivot, 3);
      floats(f, "rotateOffset"_key, h.rotateOffset, 3);
      groups[j] = intOf(f, "jointGroup"_key, -1);
    }
    const int64_t groupCount = int64_t(r_.jointGroups_.size());
    for (size_t k = 0; k < r_.nodeHeaders_.size(); ++k) {
      zuNodeHeader& h = r_.nodeHeaders_[k];
      int64_t g = groups[k];
      // With two groups the valid numbers are 0 and 1, and -1 stands for none. Anything else is
      // reported and then treated as -1, so the node goes on to inherit.
      if (g < -1 || g >= groupCount) {
        zuLogWarn("ジョイントグループ指定が何かおかしい（コンバータバグの可能性があります）");
        g = -1;
      }
      if (g >= 0) {
        h.jointGroup = uint8_t(g);
        continue;
      }
      // 255 marks a node without a group and stays if no parent is found.
      h.jointGroup = 255;
      if (r_.jointGroups_.empty()) continue;
      // The parent's group is copied as it stands at this moment. Parents listed before their
      // children have already been resolved, which lets a group pass down several levels in one
      // sweep. parentUid is read as signed 16 bits, so 0xFFFF is compared as -1.
      for (const zuNodeHeader& p : r_.nodeHeaders_)
        if (int32_t(p.uid) == int32_t(int16_t(h.parentUid))) {
          h.jointGroup = p.jointGroup;
          break;
        }
    }
    return true;
  }

  bool materials() {
    const zuPackVar list = section(root_, "materials"_key);
    r_.materials_.resize(size_t(countOf(list)));
    size_t j = 0;
    for (zuPackVar e = list.begin(); e.isok(); ++e, ++j) {
      zuMaterialElement& m = r_.materials_[j];
      // Defaults go in first, because an entry that is not a blob is skipped and keeps its place
      // with them. Positions in materials_ therefore match those in the file.
      m.reset();
      if (!e.isBlob()) continue;
      const uint64_t size = uint64_t(e.size());
      const uint8_t* bytes = static_cast<const uint8_t*>(e.blobData());
      // Must come before the tail check, which subtracts kSize from the unsigned size and would
      // wrap around for a shorter record.
      if (size < zuMaterialElement::kSize) return refuse("material record shorter than 568 bytes");
      uint32_t length1, length2;
      std::memcpy(&length1, bytes + zuMaterialElement::kTail1Length, 4);
      std::memcpy(&length2, bytes + zuMaterialElement::kTail2Length, 4);
      // The sum is taken in 64 bits, so two large lengths cannot wrap to a small one. A record of
      // 600 bytes leaves 32 for both tails together.
      if (uint64_t(length1) + length2 > size - zuMaterialElement::kSize) return refuse("material tails past the record");
      std::memcpy(m.bytes, bytes, zuMaterialElement::kSize);
      m.tail1.assign(bytes + zuMaterialElement::kSize, bytes + zuMaterialElement::kSize + length1);
      m.tail2.assign(bytes + zuMaterialElement::kSize + length1, bytes + zuMaterialElement::kSize + length1 + length2);
      // Shader type 0 in a record is stored as 1, so code reading a material loaded from a record
      // does not meet 0.
      if (m.bytes[zuMaterialElement::kShaderType] == 0) m.bytes[zuMaterialElement::kShaderType] = 1;
    }
    return true;
  }

  bool shaders() {
    const zuPackVar list = section(root_, "shaders"_key);
    r_.shaders_.resize(size_t(countOf(list)));
    size_t j = 0;
    for (zuPackVar e = list.begin(); e.isok(); ++e, ++j) {
      const char* file = e.find("file"_key).toString("");
      zuShaderElement& s = r_.shaders_[j];
      // A shader that cannot be loaded does not stop the load: the entry keeps a null shader, size
      // 0 and whatever path was resolved. clear() hands the non-null ones back to the same
      // services.
      s.shader = services_.loadShader(model_, file);
      s.shaderSize = s.shader ? services_.shaderSize(s.shader) : 0;
      services_.resolveShaderPath(s.path, file, model_, sizeof s.path);
    }
    return true;
  }

  bool textures() {
    const zuPackVar list = section(root_, "textures"_key);
    r_.textures_.resize(size_t(countOf(list)));
    size_t j = 0;
    for (zuPackVar e = list.begin(); e.isok(); ++e, ++j) {
      zuTextureElement& t = r_.textures_[j];
      const char* relative = e.find("relative"_key).toString("");
      // Movies are not loaded as textures. Their entry still gets its path, ID and name hash, so
      // it can be found by ID, but findTexture() returns null for it.
      if (!isMovieFile(relative)) t.texture = services_.loadTexture(model_, relative);
      services_.resolveTexturePath(t.path, relative, model_, sizeof t.path);
      t.id = uint32_t(uintOf(e, "id"_key, 0));
      t.nameHash = zuKey(e.find("name"_key).toString("")).hash;
    }
    return true;
  }

  // The vertex and index streams are read and checked here; their GPU buffers are made only once
  // every mesh has been checked against them (makeStreams), so nothing of a refused file is drawn.
  bool vertices() {
    const zuPackVar list = section(root_, "vertices"_key);
    r_.vertexStreams_.resize(size_t(countOf(list)));
    // One span per stream at the same position. A span that keeps its null data marks a stream for
    // which no buffer is made.
    vertexSpans_.resize(r_.vertexStreams_.size());
    size_t j = 0;
    for (zuPackVar e = list.begin(); e.isok(); ++e, ++j) {
      if (e.tag().hash != zuScene::kTagVertexBuffer || !e.isDict())
        return refuse("zuCRC32_CRC(VertexBuffer) == srcVertexBuffer.tag().hash");
      // The mask brings the format to one byte; a missing format, -1, becomes 255.
      const int format = int(intOf(e, "format"_key, -1) & 0xFF);
      const uint64_t stride = uintOf(e, "stride"_key, 0);
      const int64_t shapes = intOf(e, "blendShapeCount"_key, 0);
      const zuPackVar data = e.find("data"_key);
      if (!data.isBlob() || data.size() == 0) return refuse("data.isBlob() && data.size()");
      const uint32_t size = uint32_t(data.size());
      // Without blend shapes the stream is described as single bytes, size of them, and its format
      // must be MIXED. Several meshes with different strides can then share it.
      zvkBufferDesc desc{5301, 1, size, 0x10, 1};
      if (shapes >= 1) {
        const uint32_t expected = zuScene::vertexStride(format);
        if (!expected) zuLogError("<DEBUG_ASSERT> !\"unknown vertex format.\"");
        // An unknown format gives stride 0. Refusing it here also protects the division by the
        // stride just below.
        if (!expected || expected != stride) return refuse("getVertexStride(format) == stride");
        // With blend shapes the buffer is described in whole vertices: 3200 bytes at a stride of
        // 32 make 100 elements.
        desc = {5301, uint32_t(stride), size / uint32_t(stride), 2, 0};
      } else if (format != int(zuScene::VertexFormat::MIXED)) {
        return refuse("zuVertexFormat::MIXED == format");
      }
      vertexSpans_[j] = {desc, data.blobData(), size};
    }
    return true;
  }

  bool indices() {
    const zuPackVar list = section(root_, "indices"_key);
    r_.indexStreams_.resize(size_t(countOf(list)));
    indexSpans_.resize(r_.indexStreams_.size());
    size_t j = 0;
    for (zuPackVar e = list.begin(); e.isok(); ++e, ++j) {
      if (!e.isArray() || e.subtype() != zuPackSubTypes::UINT) return refuse("zuPackSubTypes::UINT == srcIndexBuffer.subtype()");
      const int64_t count = e.size();
      // An empty array is allowed. Its span keeps null data, which checkDraws() and makeStreams()
      // both skip.
      if (count == 0) continue;
      const int stride = e.stride();
      if (stride != 2 && stride != 4) return refuse("index width");
      const uint8_t* elements = pack_array_data(e.valuePosition(), e.end());
      // The span keeps a bare pointer into the file, so the whole array has to end inside it;
      // checkDraws() later reads indices through that pointer with count as its one limit.
      if (!elements || elements + count * stride > e.end()) return refuse("index array past the file");
      indexSpans_[j] = {elements, uint64_t(count), uint32_t(stride)};
    }
    return true;
  }

  // The GPU buffers of the checked streams, straight from the file's bytes (a buffer copies them at
  // creation).
  bool makeStreams() {
    for (size_t j = 0; j < vertexSpans_.size(); ++j) {
      const VertexSpan& v = vertexSpans_[j];
      // Skipping keeps the positions: stream j of the resource remains stream j of the file, as
      // the meshes' stream numbers require.
      if (!v.data) continue;
      const zuBufferInitData init{v.data};
      // Without a device the load still succeeds, and the stream handles stay null.
      zuBuffer* buffer = device_ ? device_->createBuffer(v.desc, &init, nullptr) : nullptr;
      // The handle takes the buffer before the check below, so clear() also drops one that was
      // created but turns out to be unusable.
      r_.vertexStreams_[j] = zuGrab<zuBuffer>(buffer);
      if (device_ && (!buffer || !buffer->getZvkBuffer())) return refuse("vertex buffer not created");
    }
    for (size_t j = 0; j < indexSpans_.size(); ++j) {
      const IndexSpan& x = indexSpans_[j];
      if (!x.data) continue;
      const zuBufferInitData init{x.data};
      // The index buffer is described by index width and count, where a vertex buffer takes the
      // prepared description. Both widths, 2 and 4, were checked in indices().
      zuIndexBuffer* buffer = device_ ? device_->createIndexBuffer(x.stride, uint32_t(x.count), 0, &init) : nullptr;
      r_.indexStreams_[j] = zuGrab<zuIndexBuffer>(buffer);
      if (device_ && (!buffer || !buffer->getZvkBuffer())) return refuse("index buffer not created");
    }
    return true;
  }

  bool skeletons() {
    const zuPackVar list = section(root_, "skeletons"_key);
    r_.skeletons_.resize(size_t(countOf(list)));
    size_t s = 0;
    for (zuPackVar e = list.begin(); e.isok(); ++e, ++s) {
      const std::vector<uint32_t> uids = uintsOf(e.find("nodes"_key));
      const int64_t count = int64_t(uids.size());
      const zuPackVar pose = e.find("bindPose"_key);
      // Each joint takes one 4x4 float matrix, 64 bytes, so 30 joints need at least 1920. A
      // skeleton without joints needs no bindPose at all.
      if (count && (!pose.isBlob() || uint64_t(pose.size()) < uint64_t(count) * 64))
        return refuse("bindPose shorter than 64 bytes per joint");
      std::vector<zuJoint>& joints = r_.skeletons_[s];
      joints.resize(size_t(count));
      const uint8_t* matrices = count ? static_cast<const uint8_t*>(pose.blobData()) : nullptr;
      for (int64_t k = 0; k < count; ++k) {
        zuJoint& joint = joints[size_t(k)];
        const uint32_t uid = uids[size_t(k)];
        // The joint points into nodeHeaders_, so that array must not grow or shrink while
        // skeletons exist; clear() drops the skeletons first for this reason. With duplicate uids
        // the first node is taken.
        for (const zuNodeHeader& h : r_.nodeHeaders_)
          if (h.uid == uid) {
            joint.node = &h;
            break;
          }
        std::memcpy(joint.bindPose, matrices + k * 64, 64);
        zu::sg::zuMatrix bindPose, inverse;
        std::memcpy(bindPose.m, joint.bindPose, 64);
        // The inverse is worked out once at load and stored beside the bind pose, so users of the
        // skeleton need not invert it again.
        zu::sg::zuMatrixInverse(bindPose, &inverse);
        std::memcpy(joint.inverseBindPose, inverse.m, 64);
      }
    }
    return true;
  }

  // A mesh's draws stay inside its streams: its vertices (and its blend shapes' after them) inside
  // the vertex stream it binds, each draw block's indices inside the index stream it binds, and every
  // index the draws read (the blocks' own and, since the depth and shadow passes may draw all of a
  // mesh's blocks as one range, those between them) on a vertex the draw reads: one of the stream's
  // (meshes share a stream, each indexing its own part), or of the mesh's own vertices when blend
  // shapes are applied to them first. A device draws what the file says, so a file that breaks
  // this is refused whole.
  bool checkDraws(const zuMeshHeader& h, const zuDrawBlock* blocks) {
    // A mesh that draws nothing needs no streams, so its stream number and format are not
    // examined.
    if (h.drawBlockCount == 0) return true;
    const bool bindsVertices = h.vStreamIndex >= 0 && size_t(h.vStreamIndex) < vertexSpans_.size();
    uint64_t vertices = 0;   // what an index may name
    if (bindsVertices) {
      const uint32_t stride = zuScene::vertexStride(h.vertexFormat);
      if (!stride) return refuse("a drawn mesh of an unknown vertex format");
      const uint64_t bytes = vertexSpans_[size_t(h.vStreamIndex)].size;
      // Blend shape vertices follow the base vertices in the same stream. 100 vertices with 2
      // shapes at stride 32 need 100 * 3 * 32 = 9600 bytes. The product is taken in 64 bits so
      // that it cannot wrap for a 32-bit count.
      if (uint64_t(h.vertexCount) * (1 + uint64_t(h.blendShapeCount)) * stride > bytes)
        return refuse("mesh vertices past their vertex stream");
      // With blend shapes an index may name just the mesh's own vertices, 0 to 99 in that example.
      // Without them it may reach any whole vertex of the shared stream.
      vertices = h.blendShapeCount ? h.vertexCount : bytes / stride;
    }
    // The span from the first block's start to the last block's end. Blocks covering 0 to 300 and
    // 600 to 900 give 0 to 900, so the indices from 300 to 600 are checked as well.
    uint64_t lowest = UINT64_MAX, highest = 0;
    for (uint32_t b = 0; b < h.drawBlockCount; ++b) {
      lowest = std::min<uint64_t>(lowest, blocks[b].indexOffset);
      highest = std::max<uint64_t>(highest, uint64_t(blocks[b].indexOffset) + blocks[b].indexCount);
    }
    for (uint32_t b = 0; b < h.drawBlockCount; ++b) {
      const zuDrawBlock& block = blocks[b];
      // A block without an index stream, or bound to an empty one, has no indices to check and is
      // passed over.
      if (block.iStreamIndex < 0 || size_t(block.iStreamIndex) >= indexSpans_.size()) continue;
      const IndexSpan& x = indexSpans_[size_t(block.iStreamIndex)];
      if (!x.data) continue;
      if (uint64_t(block.indexOffset) + block.indexCount > x.count) return refuse("draw block past its index stream");
      if (!bindsVertices) continue;
      // The combined range may reach past this block's stream when another block uses a longer
      // one, so it is cut at x.count.
      for (uint64_t k = lowest; k < std::min(highest, x.count); ++k) {
        uint32_t index = 0;
        // Copies 2 or 4 bytes into a zeroed 32-bit integer. For 16-bit indices this gives the
        // right number on a little-endian machine.
        std::memcpy(&index, x.data + k * x.stride, x.stride);
        if (index >= vertices) return refuse("index past the vertices of its mesh");
      }
    }
    return true;
  }

  // Hands a checked header and its blocks to the mesh element, then binds buffers and materials.
  // It returns true on all paths: a stream number out of range is logged and that binding left
  // out, while -1 means no stream and is not reported.
  bool setUpMesh(zuMeshElement* mesh, const zuMeshHeader& h, const zuDrawBlock* blocks, const char* streamText) {
    if (h.drawBlockCount == 0) {
      mesh->setHeader(h, &r_, nullptr, directory_);
      return true;
    }
    mesh->setHeader(h, &r_, blocks, directory_);
    if (h.vStreamIndex != -1) {
      if (h.vStreamIndex < 0 || size_t(h.vStreamIndex) >= r_.vertexStreams_.size())
        zuLogError("<DEBUG_ASSERT> %s", streamText);
      else
        mesh->setVertexBuffer(r_.vertexStreams_[size_t(h.vStreamIndex)].get(), h.vertexFormat, h.vertexCount);
    }
    for (uint32_t b = 0; b < h.drawBlockCount; ++b) {
      uint32_t position;
      // The file names a material by ID, and the mesh wants its position in materials_, hence the
      // lookup. When no material has the ID, the batch keeps what setHeader() gave it.
      if (r_.findMaterialIndex(int32_t(blocks[b].materialIndex), &position)) mesh->setDrawBatchMaterialIndex(b, position);
      if (blocks[b].iStreamIndex == -1) continue;
      if (blocks[b].iStreamIndex < 0 || size_t(blocks[b].iStreamIndex) >= r_.indexStreams_.size())
        zuLogError("<DEBUG_ASSERT> drawBlocks[Lj].iStreamIndex < indexBufferArray_.size()");
      else
        mesh->setDrawBatchIndexBuffer(b, r_.indexStreams_[size_t(blocks[b].iStreamIndex)].get());
    }
    return true;
  }

  bool meshes() {
    // Notes which of the 16 LOD levels some mesh uses: 1 for used, -1 for unused. The values serve
    // as factors for the distances at the end.
    float presence[16];
    for (float& p : presence) p = -1.0f;
    const zuPackVar list = section(root_, "meshes"_key);
    // Every entry is read and checked first; the streams are made and the meshes set up after that.
    struct Entry {
      zuMeshHeader header;
      std::vector<zuDrawBlock> blocks;
      const char* streamText;
    };
    std::vector<Entry> entries;
    entries.reserve(size_t(countOf(list)));
    for (zuPackVar e = list.begin(); e.isok(); ++e) {
      // The entry is value-initialised, so keys missing from a dictionary leave the header's
      // fields at their initial values. Room for all entries was reserved, so the references taken
      // below are not moved by later additions.
      entries.push_back({});
      zuMeshHeader& h = entries.back().header;
      std::vector<zuDrawBlock>& blocks = entries.back().blocks;
      if (e.isBlob()) {
        const uint64_t size = uint64_t(e.size());
        // The fixed header has to be complete before drawBlockCount can be read from it; that
        // count then decides how long the whole blob must be.
        if (size < sizeof h) return refuse("mesh header shorter than 416 bytes");
        std::memcpy(&h, e.blobData(), sizeof h);
        if (size < sizeof h + uint64_t(h.drawBlockCount) * sizeof(zuDrawBlock)) return refuse("draw blocks past the mesh blob");
        blocks.resize(h.drawBlockCount);
        if (!blocks.empty())
          std::memcpy(blocks.data(), static_cast<const uint8_t*>(e.blobData()) + sizeof h, blocks.size() * sizeof(zuDrawBlock));
        // Blob-form meshes count towards the LOD levels too.
        if (h.lod < 16) presence[h.lod] = 1.0f;
        entries.back().streamText = "meshHeader->vStreamIndex < vertexBufferArray_.size()";
        if (!checkDraws(h, blocks.data())) return false;
        continue;
      }
      // The dictionary form is brought into the same header and block layout as the blob form, so
      // the check and the set-up work on one representation.
      if (!e.isDict()) return refuse("mesh entry is neither a blob nor a dictionary");
      const zuPackVar draw = e.find("drawblocks"_key);
      if (draw.isList()) {
        // The count is kept in 8 bits: 256 blocks would be stored as 0, and the mesh would look as
        // if it drew nothing.
        if (draw.size() > 255) return refuse("more than 255 draw blocks");
        for (zuPackVar b = draw.begin(); b.isok(); ++b)
          blocks.push_back({uint32_t(uintOf(b, "materialIndex"_key, 0xFFFFFFFF)), int32_t(intOf(b, "iStreamIndex"_key, -1)),
                            uint32_t(uintOf(b, "indexCount"_key, 0)), uint32_t(uintOf(b, "indexOffset"_key, 0))});
      }
      h.drawBlockCount = uint8_t(blocks.size());
      const zuPackVar instance = e.find("instanceID"_key);
      // An instance ID is 16 bytes, given either raw or as four 32-bit words. A shorter blob fills
      // just the leading bytes.
      if (instance.isBlob()) {
        std::memcpy(h.instanceID, instance.blobData(), std::min<size_t>(16, size_t(instance.size())));
      } else if (instance.isArray() || instance.isList()) {
        uint32_t words[4] = {};
        instance.copyTo(words, 0, 4);
        std::memcpy(h.instanceID, words, 16);
      }
      h.nodeIndex = uint16_t(uintOf(e, "nodeIndex"_key, 0xFFFF));
      h.skeletonIndex = uint16_t(uintOf(e, "skeletonIndex"_key, 0xFFFF));
      h.boundingRadius = floatOf(e, "boundingRadius"_key, 1.0f);
      // A missing level is -1. It is stored as 255 and marks no level as used.
      const int64_t lod = intOf(e, "lod"_key, -1);
      h.lod = uint8_t(lod);
      if (lod >= 0 && lod < 16) presence[lod] = 1.0f;
      floats(e, "boundingOffset"_key, h.boundingOffset, 16);
      const zuPackVar aabb = e.find("aabb"_key);
      if (aabb.isDict()) {
        floats(aabb, "min"_key, h.aabbMin, 3);
        floats(aabb, "max"_key, h.aabbMax, 3);
      }
      h.vStreamIndex = int8_t(intOf(e, "vStreamIndex"_key, -1));
      h.vertexFormat = uint8_t(intOf(e, "vertexFormat"_key, -1));
      h.blendShapeCount = uint8_t(uintOf(e, "blendShapeCount"_key, 0));
      h.vertexCount = uint32_t(uintOf(e, "vertexCount"_key, 0));
      // Bits 0 to 2 hold the billboard type, 7 when the key is missing, and bit 3 the render
      // timing. Type 2 with timing 1 gives 2 + 8 = 10.
      h.flags = uint8_t(uintOf(e, "billboardType"_key, 0xFFFFFFFF) & 7);
      h.flags |= uint8_t((uintOf(e, "renderTiming"_key, 0) & 1) << 3);
      h.sortOffset = floatOf(e, "sortOffset"_key, 0);
      const zuPackVar cache = e.find("geometryCache"_key);
      // Bits 4 to 6 are filled from nested dictionaries: 4 for node attachment, 5 when particle
      // data is present, 6 when that data has a fade. A fade is thus read only inside a particle
      // block.
      if (cache.isDict()) {
        std::strncpy(h.geometryCacheFile, cache.find("filename"_key).toString(""), 255);
        h.flags |= uint8_t((uintOf(cache, "nodeAttach"_key, 0) & 1) << 4);
        const zuPackVar particle = cache.find("particle"_key);
        if (particle.isDict()) {
          h.flags |= 1 << 5;
          h.particleSize = floatOf(particle, "size"_key, 0);
          h.particleTwistFactor = floatOf(particle, "twistFactor"_key, 0);
          h.particleScaleFactor = floatOf(particle, "scaleFactor"_key, 0);
          const zuPackVar fade = particle.find("fade"_key);
          if (fade.isDict()) {
            h.flags |= 1 << 6;
            h.fadeStart = floatOf(fade, "start"_key, 0);
            h.fadeRange = floatOf(fade, "range"_key, 0);
            h.fadePower = floatOf(fade, "power"_key, 0);
          }
        }
      }
      entries.back().streamText = "meshHeader.vStreamIndex < vertexBufferArray_.size()";
      if (!checkDraws(h, blocks.data())) return false;
    }
    // Reached once all meshes have passed checkDraws(), so a file with a bad last mesh creates no
    // GPU buffers.
    if (!makeStreams()) return false;
    // All slots start as null. If set-up stops midway, clear() can walk the array and pass over
    // the places not yet filled.
    r_.meshes_.assign(entries.size(), nullptr);
    for (size_t i = 0; i < entries.size(); ++i) {
      zuMeshElement* mesh = new zuMeshElement;
      // This reference belongs to the resource; clear() gives it back with release().
      mesh->grab();
      r_.meshes_[i] = mesh;
      if (!setUpMesh(mesh, entries[i].header, entries[i].blocks.data(), entries[i].streamText)) return false;
    }
    // Counts the meshes sharing an instance ID, the mesh itself included: three with the same ID
    // each get 3, while one that is alone gets 0. Runs after all meshes are set up, as each is
    // compared with all the others.
    for (zuMeshElement* m : r_.meshes_) {
      if (!m->hasInstanceID() || m->getMaterialCount() == 0) continue;
      uint32_t n = 0;
      for (zuMeshElement* other : r_.meshes_) n += other != m && m->sameInstanceID(*other);
      m->setInstanceCount(n >= 1 ? n + 1 : 0);
    }
    static const float kDefault[16] = {30, 150, 300, 500, FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX,
                                       FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX};
    // Unused levels become negative. With levels 0 and 1 in use the list begins 30, 150, -300,
    // -500, and the sign tells a reader which distances belong to a real level.
    for (int k = 0; k < 16; ++k) r_.lodDistancesA_[k] = r_.lodDistancesB_[k] = kDefault[k] * presence[k];
    return true;
  }

  bool blendShapes() {
    const zuPackVar list = section(root_, "blendShapes"_key);
    // Sized once before the loop, so the header addresses passed to the meshes do not move while
    // the rest is read.
    r_.blendShapes_.assign(size_t(countOf(list)), zuBlendShapeHeader{});
    size_t k = 0;
    for (zuPackVar e = list.begin(); e.isok(); ++e, ++k) {
      zuBlendShapeHeader& b = r_.blendShapes_[k];
      b.fullPathHash = uint32_t(uintOf(e, "fullPathHash"_key, 0));
      b.meshIndex = uint32_t(uintOf(e, "meshIndex"_key, 0xFFFFFFFF));
      b.blendShapeIndex = uint32_t(uintOf(e, "blendShapeIndex"_key, 0xFFFFFFFF));
      // A missing mesh index, 0xFFFFFFFF, fails this test as well. The header stays in the array,
      // so positions still match the file, but it is not attached to a mesh.
      if (b.meshIndex >= r_.meshes_.size()) {
        zuLogError("<DEBUG_ASSERT> meshIndex < meshArray_.size()");
        continue;
      }
      r_.meshes_[b.meshIndex]->setBlendShapeHeader(b.blendShapeIndex, &b);
    }
    return true;
  }

  bool cameras() {
    const zuPackVar list = section(root_, "cameras"_key);
    r_.cameras_.resize(size_t(countOf(list)));
    size_t k = 0;
    for (zuPackVar e = list.begin(); e.isok(); ++e, ++k) {
      zuCameraElement& c = r_.cameras_[k];
      c.id = uint32_t(uintOf(e, "id"_key, 0xFFFFFFFF));
      c.targetID = uint32_t(uintOf(e, "targetID"_key, 0xFFFFFFFF));
      c.fov = floatOf(e, "fov"_key, 0);
      c.aspect = floatOf(e, "aspect"_key, 0);
      // Without clip distances a camera spans 1 to 4096, whereas field of view and aspect fall
      // back to 0.
      c.nearClip = floatOf(e, "nearClip"_key, 1.0f);
      c.farClip = floatOf(e, "farClip"_key, 4096.0f);
    }
    return true;
  }

  // Bytes taken by a value of each type: 1 to 4 are that many floats, 5 is sixteen floats, 6 and 7
  // are a signed and an unsigned integer. Type 8, text, has no fixed length and is measured by the
  // caller; any other type gives 0.
  static uint32_t valueLength(uint8_t type) {
    static const uint32_t kLengths[] = {0, 4, 8, 12, 16, 64, 4, 4};
    return type < 8 ? kLengths[type] : 0;
  }

  bool genericParams() {
    const zuPackVar list = section(root_, "genericParams"_key);
    r_.genericParams_.resize(size_t(countOf(list)));
    size_t k = 0;
    for (zuPackVar e = list.begin(); e.isok(); ++e, ++k) {
      zuGenericParam& p = r_.genericParams_[k];
      if (e.isBlob()) {
        const uint64_t size = uint64_t(e.size());
        const uint8_t* b = static_cast<const uint8_t*>(e.blobData());
        // The blob begins with the name in 256 bytes, then the node ID at 256, the type at 260 and
        // the value at 264. A blob of exactly 264 bytes is accepted if its type has no value.
        if (size < 264) return refuse("generic parameter shorter than 264 bytes");
        std::memcpy(p.name, b, 255);
        p.name[255] = 0;
        std::memcpy(&p.nodeID, b + 256, 4);
        p.type = b[260];
        uint64_t length = valueLength(p.type);
        if (p.type == 8) {
          // The search for the terminator stays within the blob, so a text that runs to the end
          // without one is refused and not read past.
          const void* end = std::memchr(b + 264, 0, size_t(size - 264));
          if (!end) return refuse("generic parameter text without its end");
          // Text length includes the terminator and is rounded up to 4: "abc" takes 4 bytes,
          // "abcd" takes 8. The next line cuts the padding when the blob ends before it.
          length = (uint64_t(static_cast<const uint8_t*>(end) - (b + 264)) + 1 + 3) & ~uint64_t(3);
          length = std::min(length, size - 264);
        }
        if (264 + length > size) return refuse("generic parameter value past its blob");
        p.value.assign(b + 264, b + 264 + length);
        continue;
      }
      std::strncpy(p.name, e.find("name"_key).toString(""), 255);
      p.nodeID = uint32_t(uintOf(e, "nodeID"_key, 0xFFFFFFFF));
      const zuPackVar v = e.find("value"_key);
      const int type = v.type();
      if (type == zuPackTypes::FLOAT) {
        const float f = v.toFloat();
        p.type = 1;
        p.value.resize(4);
        std::memcpy(p.value.data(), &f, 4);
      } else if (type == zuPackTypes::ARRAY || type == zuPackTypes::LIST) {
        // An array of something other than floats leaves the parameter with its name and node but
        // no value.
        if (type == zuPackTypes::ARRAY && v.subtype() != zuPackSubTypes::FLOAT) continue;
        const int64_t n = v.size();
        std::vector<float> f(static_cast<size_t>(n));
        if (n) v.copyTo(f.data(), 0, int(n));
        // One to four numbers give the type of the same number, sixteen give 5. Other lengths keep
        // the type as it was, though their numbers are still stored.
        if (n >= 1 && n <= 4) p.type = uint8_t(n);
        if (n == 16) p.type = 5;
        p.value.resize(f.size() * 4);
        if (n) std::memcpy(p.value.data(), f.data(), p.value.size());
      } else if (type == zuPackTypes::INT || type == zuPackTypes::UINT) {
        // Both kinds end up as the same 32 bits, -1 as 0xFFFFFFFF; the type, 6 or 7, is what tells
        // a reader how to interpret them.
        const uint32_t u = uint32_t(type == zuPackTypes::INT ? uint64_t(v.toInt()) : v.toUInt());
        p.type = type == zuPackTypes::INT ? 6 : 7;
        p.value.resize(4);
        std::memcpy(p.value.data(), &u, 4);
      } else if (type == zuPackTypes::STRING) {
        const char* text = v.toString("");
        const size_t n = std::strlen(text) + 1;
        p.type = 8;
        // Filled with zeros first, so the padding after the terminator is defined. This gives the
        // same length as the blob form.
        p.value.assign((n + 3) & ~size_t(3), 0);
        std::memcpy(p.value.data(), text, n);
      }
    }
    return true;
  }

  // Reads the fields common to the non-decal kinds. withLimit is false for GAME_POINT, whose
  // distanceLimit then keeps its initial value; for the others a missing limit becomes FLT_MAX, in
  // effect no limit.
  static void lightHead(const zuPackVar& e, zuLightElement& l, bool withLimit) {
    l.nodeID = uint32_t(uintOf(e, "nodeID"_key, 0xFFFFFFFF));
    l.priority = floatOf(e, "priority"_key, 0);
    floats(e, "color"_key, l.color, 3);
    l.intensity = floatOf(e, "intensity"_key, 0);
    l.castShadow = uint32_t(uintOf(e, "castShadow"_key, 0));
    if (withLimit) l.distanceLimit = floatOf(e, "distanceLimit"_key, FLT_MAX);
  }

  // The tag of each entry decides its kind, and lights are collected per kind in file order. An
  // unknown tag refuses the whole file, unlike a texture ID without a match, which just gives a
  // null texture.
  bool lights() {
    const zuPackVar list = section(root_, "lights"_key);
    for (zuPackVar e = list.begin(); e.isok(); ++e) {
      const uint32_t tag = e.tag().hash;
      if (tag == 0x0245A081) {
        zuDecalLightElement d;
        d.nodeID = uint32_t(uintOf(e, "nodeID"_key, 0xFFFFFFFF));
        d.priority = floatOf(e, "priority"_key, 0);
        d.intensity = floatOf(e, "intensity"_key, 0);
        d.albedoTextureID = uint32_t(uintOf(e, "albedoTextureID"_key, 0xFFFFFFFF));
        d.normalTextureID = uint32_t(uintOf(e, "normalTextureID"_key, 0xFFFFFFFF));
        d.roughnessTextureID = uint32_t(uintOf(e, "roughnessTextureID"_key, 0xFFFFFFFF));
        d.metallicTextureID = uint32_t(uintOf(e, "metallicTextureID"_key, 0xFFFFFFFF));
        floats(e, "albedoColor"_key, d.albedoColor, 4);
        floats(e, "normalColor"_key, d.normalColor, 4);
        floats(e, "roughnessColor"_key, d.roughnessColor, 2);
        floats(e, "metallicColor"_key, d.metallicColor, 2);
        floats(e, "uvOffsetScale"_key, d.uvOffsetScale, 4);
        floats(e, "startSize"_key, d.startSize, 3);
        floats(e, "endSize"_key, d.endSize, 3);
        d.thickness = floatOf(e, "thickness"_key, 0);
        d.oneshot = uint32_t(uintOf(e, "oneshot"_key, 0));
        // The IDs are resolved at once, which is why textures() must already have run. The handles
        // keep the textures alive for as long as the light record exists.
        d.albedo = zuGrab<zuTexture>(r_.findTexture(d.albedoTextureID));
        d.normal = zuGrab<zuTexture>(r_.findTexture(d.normalTextureID));
        d.roughness = zuGrab<zuTexture>(r_.findTexture(d.roughnessTextureID));
        d.metallic = zuGrab<zuTexture>(r_.findTexture(d.metallicTextureID));
        r_.decalLights_.push_back(std::move(d));
        continue;
      }
      zuLightElement l;
      LightKind kind;
      switch (tag) {
      case 0x7E15FD50: kind = DIRECTIONAL; break;
      case 0x3123E75A: kind = POINT; break;
      case 0xB74AAE54: kind = AREA; break;
      case 0x80320FB8: kind = SPOT; break;
      case 0x0169D13B: kind = HEMISPHERE; break;
      case 0x637DFF9D: kind = GAME_POINT; break;
      case 0xA320A2C6: kind = IES; break;
      case 0x39BAEF75: kind = PROJECTIVE_SPOT; break;
      default: return refuse("!\"実装バグ\"");
      }
      lightHead(e, l, kind != GAME_POINT);
      // Each kind reads just its own extra fields; the rest keep the initial values of
      // zuLightElement.
      if (kind == SPOT || kind == PROJECTIVE_SPOT) l.coneAngle = floatOf(e, "coneAngle"_key, 0);
      if (kind == HEMISPHERE || kind == GAME_POINT) l.radius = floatOf(e, "radius"_key, 0);
      if (kind == GAME_POINT) l.innerRadius = floatOf(e, "innerRadius"_key, 0);
      if (kind == IES || kind == PROJECTIVE_SPOT) {
        l.textureID = uint32_t(uintOf(e, "textureID"_key, 0xFFFFFFFF));
        l.texture = zuGrab<zuTexture>(r_.findTexture(l.textureID));
      }
      r_.lights_[kind].push_back(std::move(l));
    }
    return true;
  }

  bool elementIDs() {
    const zuPackVar table = root_.find(zuKey::fromHash(zuScene::kKeyElementIDs));
    // The result is ignored on purpose of the flow here: a malformed table is logged by
    // loadElementID() and the model loads without it.
    if (table.isok()) r_.loadElementID(table, nullptr);
    return true;
  }

  bool extraData() {
    const zuPackVar extra = root_.find("extradata"_key);
    // Copied out, since the root is a view of the file's bytes and the extra data is kept after
    // the load.
    if (extra.isok() && extra.tag().hash == zuScene::kTagExtraData) r_.extraData_ = extra.copyToMemory();
    return true;
  }

public:
  // Filled by load() between construction and run(); setUpMesh() passes it to each mesh.
  char directory_[512] = {};

private:
  zuModelResource& r_;
  struct VertexSpan {
    zvkBufferDesc desc{};
    const void* data = nullptr;   // in the file
    uint64_t size = 0;            // bytes
  };
  struct IndexSpan {
    const uint8_t* data = nullptr;   // in the file; null for an empty stream
    uint64_t count = 0;
    uint32_t stride = 0;
  };

  zuDevice* device_;
  zuModelResourceServices& services_;
  Fields root_;       // the sections, found in one pass
  std::vector<VertexSpan> vertexSpans_;
  std::vector<IndexSpan> indexSpans_;
  zuFileKey model_;
};

zuModelResource::~zuModelResource() {
  clear();
}

bool zuModelResource::load(zuDevice* device, const char* key, const void* data, size_t size,
                           zuModelResourceServices& services) {
  // Nothing has been changed yet at this point, so data that fails the check leaves the resource
  // as it was.
  if (!checkBinarySource(data, size, nullptr)) {
    zuLogError("<scn(%s)> checkBinarySource(fileBuffer, nullptr)", key ? key : "");
    return false;
  }
  const zuPackVar root = sceneRoot(data, size);
  // Key and services are set before the Loader is built: its constructor reads key_, and clear()
  // needs services_ to release what a refused load had already obtained.
  key_ = key ? key : "";
  keyHash_ = zuKey(key_.c_str()).hash;
  services_ = &services;
  Loader loader(*this, device, services, root);
  services.resolveTexturePath(loader.directory_, "", zuFileKey::of(key_.c_str()), sizeof loader.directory_);
  if (loader.run()) return true;
  // No part of a refused file survives.
  clear();
  // These members are outside what clear() empties, so a refused load resets them here. The
  // element IDs are reset under their mutex, hash included, so that the same table can be taken in
  // again later.
  jointGroups_.clear();
  rootJoint_ = zuInternedString();
  decalLights_.clear();
  {
    std::lock_guard<std::mutex> lock(elementIDMutex_);
    elementIDs_.clear();
    elementIDHash_ = 0;
  }
  extraData_ = zuPackVar();
  return false;
}

void zuModelResource::clear() {
  // Meshes go first, while the streams, materials and headers they were set up with still exist.
  // Null slots are left by a load that stopped early.
  for (zuMeshElement* m : meshes_)
    if (m) m->release();
  meshes_.clear();
  vertexStreams_.clear();
  indexStreams_.clear();
  // Shaders are raw pointers and have to be returned explicitly; services_ is tested because it is
  // set by load().
  for (zuShaderElement& s : shaders_)
    if (s.shader && services_) services_->releaseShader(s.shader);
  shaders_.clear();
  for (zuTextureElement& t : textures_)
    if (t.texture && services_) services_->releaseTexture(t.texture.get());
  textures_.clear();
  for (auto& list : lights_) list.clear();
  // Before nodeHeaders_, because joints point into that array.
  skeletons_.clear();
  nodeHeaders_.clear();
  materials_.clear();
  cameras_.clear();
  blendShapes_.clear();
  genericParams_.clear();
}

// Rereads the file "<path>.scn" and refreshes just the element IDs and the extra data; meshes,
// textures and the rest stay as loaded. A file that cannot be opened or parsed changes nothing.
void zuModelResource::reloadElementID(const char* path) {
  const std::string file = std::string(path ? path : "") + ".scn";
  zuMemoryBuffer::Handle buffer;
  zuFileProvider::open(buffer, file.c_str(), 0, 16);
  if (!buffer) return;
  const zuPackVar root = sceneRoot(buffer->data(), buffer->size());
  if (!root.isok()) return;
  const zuPackVar table = root.find(zuKey::fromHash(zuScene::kKeyElementIDs));
  if (table.isok()) {
    zuPackNameTable names;
    // The name table is built from the whole file so that keys stored as a bare hash can be turned
    // back into text.
    names.addPack(buffer->data(), buffer->size());
    if (loadElementID(table, &names)) zuLogNotice("モデルリソース(%s)のエレメントIDを再読込完了", zuPath::fileName(path));
  }
  const zuPackVar extra = root.find(zuKey::fromHash(0xF9607010));
  // The buffer is freed when this function returns, so the value needs memory of its own.
  if (extra.isok() && extra.tag().hash == zuScene::kTagExtraData) extraData_ = extra.copyToMemory();
}

// Returns true when a new table has been put in place, and false for malformed data or when the
// bytes match the table already held. That lets the reload announce only real changes.
bool zuModelResource::loadElementID(const zuPackVar& value, const zuPackNameTable* names) {
  if (value.tag().hash != zuScene::kTagElementIDs || !value.isDict()) {
    zuLogWarn("<zuModelResource::loadElementID> エレメントIDデータが不正です");
    return false;
  }
  const uint8_t* begin = value.cursor();
  // The value's bytes run from its own start to that of the next value, or to the end of the data
  // when none follows. Their CRC serves as the table's fingerprint.
  const uint8_t* end = value.next().cursor();
  if (!end) end = value.end();
  const uint32_t hash = zuCrc32(begin, uint64_t(end - begin));
  // The new table is built in a local map, so the mutex is held briefly at the two ends and
  // readers do not wait for the parsing.
  std::map<std::string, zuElementID> map;
  {
    std::lock_guard<std::mutex> lock(elementIDMutex_);
    if (hash == elementIDHash_) return false;
  }
  const zuPackVar items = value.find("items"_key);
  for (zuPackVar item = items.isDict() ? items.begin() : zuPackVar(); item.isok(); ++item) {
    if (!item.isItem()) {
      zuLogError("<DEBUG_ASSERT> !\"<zuPackVar::key()> itemではないためkeyを持っていません\"");
      continue;
    }
    const zuKey key = item.key();
    const zuPackVar v = item.value();
    zuElementID id;
    // An entry is either a dictionary with target, offset and rotation, or just a string naming
    // the target. Entries whose target is empty are dropped.
    if (v.isDict()) {
      id.target = zuInternedString(v.find(zuKey::fromHash(0x466F2FFC)).toString(""));
      floats(v, "offset"_key, id.offset, 3);
      floats(v, "rotation"_key, id.rotation, 3);
    } else if (v.isString()) {
      id.target = zuInternedString(v.toString(""));
    }
    if (!id.target.str() || !id.target.str()[0]) continue;
    // The key's own text comes first, then the name table's answer for its hash.
    const char* text = key.text ? key.text : names ? names->find(key.hash) : "";
    map[text ? text : ""] = std::move(id);
  }
  // Declared after the map, so the lock is released before the swapped-out old entries are
  // destroyed.
  std::lock_guard<std::mutex> lock(elementIDMutex_);
  elementIDs_.swap(map);
  elementIDHash_ = hash;
  return true;
}

// A null name is looked up as the empty string. The pointer refers to an entry inside the table,
// so it is good until the table is next replaced or cleared.
const zuElementID* zuModelResource::findElementID(const char* name) const {
  std::lock_guard<std::mutex> lock(elementIDMutex_);
  const auto it = elementIDs_.find(name ? name : "");
  return it == elementIDs_.end() ? nullptr : &it->second;
}

size_t zuModelResource::elementIDCount() const {
  std::lock_guard<std::mutex> lock(elementIDMutex_);
  return elementIDs_.size();
}

// Returns copies, in the map's sorted order, so the list stays usable after a reload.
std::vector<std::string> zuModelResource::elementIDNames() const {
  std::lock_guard<std::mutex> lock(elementIDMutex_);
  std::vector<std::string> names;
  for (const auto& entry : elementIDs_) names.push_back(entry.first);
  return names;
}

zuPackVar zuModelResource::getExtraData() const { return extraData_; }

// Compares hashes and returns the position of the first match. Not found is -1 here, whereas a
// node header marks the lack of a group with 255.
int32_t zuModelResource::findJointGroup(const zuInternedString& name) const {
  for (size_t i = 0; i < jointGroups_.size(); ++i)
    if (jointGroups_[i].hash() == name.hash()) return int32_t(i);
  return -1;
}

zuInternedString zuModelResource::getJointGroupName(int32_t position) const {
  if (position < 0 || size_t(position) >= jointGroups_.size()) return zuInternedString();
  return jointGroups_[size_t(position)];
}

// Translates a material ID into its position in the array. With duplicate IDs the first one
// counts, and on a miss *position is left unwritten, so callers must look at the result first.
bool zuModelResource::findMaterialIndex(int32_t materialID, uint32_t* position) const {
  if (!position) {
    zuLogError("<DEBUG_ASSERT> outIndex");
    return false;
  }
  for (size_t i = 0; i < materials_.size(); ++i)
    if (materials_[i].materialID() == materialID) {
      *position = uint32_t(i);
      return true;
    }
  return false;
}

bool zuModelResource::findTextureIndex(uint32_t textureID, uint32_t* position) const {
  if (!position) {
    zuLogError("<DEBUG_ASSERT> outIndex");
    return false;
  }
  for (size_t i = 0; i < textures_.size(); ++i)
    if (textures_[i].id == textureID) {
      *position = uint32_t(i);
      return true;
    }
  return false;
}

// The pointer is borrowed; a caller that keeps it wraps it in a zuGrab, as the light loader does.
// Null means either an unknown ID or an entry whose texture was not loaded.
zuTexture* zuModelResource::findTexture(uint32_t textureID) const {
  for (const zuTextureElement& t : textures_)
    if (t.id == textureID) return t.texture.get();
  return nullptr;
}

// The root is simply the first node of the file. An empty model logs an error and gives null.
const zuNodeHeader* zuModelResource::getRootNodeHeader() const {
  if (nodeHeaders_.empty()) {
    zuLogError("!empty()");
    return nullptr;
  }
  return &nodeHeaders_.front();
}

// Like the getters below, returns a pointer into the resource's own array, valid until that array
// is cleared, and answers an index past the end with a log line and null.
const zuCameraElement* zuModelResource::getCamera(uint32_t n) const {
  if (n >= cameras_.size()) {
    zuLogError("<DEBUG_ASSERT> index < uint32_t(cameraArray_.size())");
    return nullptr;
  }
  return &cameras_[n];
}

const zuBlendShapeHeader* zuModelResource::getBlendShapeHeader(uint32_t n) const {
  if (n >= blendShapes_.size()) {
    zuLogError("<DEBUG_ASSERT> index < uint32_t(blendShapeArray_.size())");
    return nullptr;
  }
  return &blendShapes_[n];
}

const zuGenericParam* zuModelResource::getGenericParam(uint32_t n) const {
  if (n >= genericParams_.size()) {
    zuLogError("<DEBUG_ASSERT> index < uint32_t(genericParamArray_.size())");
    return nullptr;
  }
  return &genericParams_[n];
}

const zuLightElement* zuModelResource::getLight(LightKind kind, uint32_t n) const {
  // Indexed by kind and used for the log text alone, so the names have to stay in the order of
  // LightKind.
  static const char* const kNames[kLightKinds] = {"directional", "point", "area", "spot", "ies", "hemiSphere",
                                                  "projectiveSpot", "gamePoint"};
  if (n >= lights_[kind].size()) {
    zuLogError("<DEBUG_ASSERT> index < uint32_t(%sLightArray_.size())", kNames[kind]);
    return nullptr;
  }
  return &lights_[kind][n];
}

// Decals have a record type of their own and therefore a separate array; they are not reachable
// through getLight().
const zuDecalLightElement* zuModelResource::getDecalLight(uint32_t n) const {
  if (n >= decalLights_.size()) {
    zuLogError("<DEBUG_ASSERT> index < uint32_t(decalLightArray_.size())");
    return nullptr;
  }
  return &decalLights_[n];
}
