// The scene dump: the document of the scene graph, the instance's build of it under its mutex, and
// the files it is written to.
#include "runtime/tov/src/tov_scenedump.h"

#include <cinttypes>
#include <cstdio>
#include <mutex>
#include <unordered_set>

#include "platform/os/file.h"
#include "platform/window/window.h"
#include "runtime/tov/src/tov_instance.h"
#include "zu/amf/actorpiece.h"
#include "zu/amf/animator.h"
#include "zu/amf/fxpiece.h"
#include "zu/amf/jointpiece.h"
#include "zu/amf/posteffectpiece.h"
#include "zu/amf/scenemanager.h"
#include "zu/cs/cutscenepiece.h"
#include "zu/foundation/crc.h"
#include "zu/foundation/log.h"
#include "zu/fs/path.h"
#include "zu/gfw/camerapiece.h"
#include "zu/gfx/hierarchynode.h"
#include "zu/gfx/modelresource.h"
#include "zu/pack/packwriter.h"
#include "zu/pack/yamlserializer.h"
#include "zu/sg/node.h"
#include "zu/sg/piece.h"
#include "zu/sg/transformpiece.h"
#include "zu/zvk/zvk.h"

namespace {

using zu::sg::zuMatrix;
using zu::sg::zuMatter;

// What one document keeps while it is written: the objects (and textures) written in full so far,
// and the stream each object's own dump is made in before its keys are merged (one at a time: an
// object's own dump is made after its children are written and used up before the next is made).
struct DumpVisited {
  // Returns true the first time an address is seen and false afterwards: true means write the
  // object in full, false means write an alias. Objects and textures share this one set.
  bool insert(const void* address) { return seen.insert(address).second; }
  std::unordered_set<const void*> seen;
  zuPackWriterInline<4096, 16> ownDump;
};

// The key hashes an object's merged dictionary leaves out: "this" always, and what was written
// before the merge.
struct DumpSkipped {
  // There is no bounds check, so one object may add at most four keys. A node uses all four
  // places: this, parent, pieces and children. A fifth key needs a larger array.
  void add(const char* key) { hashes[count++] = zuKey(key).hash; }
  bool has(uint32_t hash) const {
    for (int i = 0; i < count; ++i)
      if (hashes[i] == hash) return true;
    return false;
  }
  uint32_t hashes[4] = {};
  int count = 0;
};

// "<Type>_0x<address>": the address as 16 upper-case hexadecimal digits.
struct EntryName {
  // The anchor and its later aliases match because both are built here from the same type name and
  // address. The longest result is 44 + 3 + 16 = 63 characters, which with the terminator exactly
  // fills the 64-byte buffer.
  EntryName(const char* type, const void* address) {
    // At most 63 characters: the type name is cut to 44.
    std::snprintf(text, sizeof text, "%.44s_0x%016" PRIXPTR, type, reinterpret_cast<uintptr_t>(address));
  }
  char text[64];
};

// Six common vectors are written as an alias to a fixed name, the others as a tagged array of four
// floats. The comparison is exact: 0.999999 is not taken for 1, negative zero counts as zero, and
// a NaN matches no entry and is written out.
void dumpVector(const float v[4], zuPackWriter& w, const char* key) {
  static const struct {
    float v[4];
    const char* name;
  } kNamed[] = {
      {{0, 0, 0, 0}, "Vector_zero"},  {{1, 1, 1, 1}, "Vector_one"},   {{1, 0, 0, 0}, "Vector_xunit"},
      {{0, 1, 0, 0}, "Vector_yunit"}, {{0, 0, 1, 0}, "Vector_zunit"}, {{0, 0, 0, 1}, "Vector_wunit"},
  };
  w.writeKey(zuKey(key));
  for (const auto& named : kNamed)
    if (v[0] == named.v[0] && v[1] == named.v[1] && v[2] == named.v[2] && v[3] == named.v[3]) {
      w.writeAlias(zuKey(named.name));
      return;
    }
  // The tag belongs to the value that follows, so it is set after the key and before the array.
  w.setTag(zuKey("Vector"));
  w.writeFloatArray(v, 4);
}

void dumpVector(const zuVector& v, zuPackWriter& w, const char* key) {
  const float f[4] = {v.x, v.y, v.z, v.w};
  dumpVector(f, w, key);
}

// An all-zero or identity matrix becomes a single alias; any other becomes a dictionary of four
// vectors.
void dumpMatrix(const zuMatrix& m, zuPackWriter& w, const char* key) {
  bool zero = true, identity = true;
  for (int i = 0; i < 16; ++i) {
    zero = zero && m.m[i] == 0.0f;
    // In a 4x4 matrix stored as 16 floats the diagonal sits at indices 0, 5, 10 and 15, which are
    // the multiples of 5. Element 0 cannot be both 0 and 1, so the two flags are never both true
    // after the loop.
    identity = identity && m.m[i] == (i % 5 == 0 ? 1.0f : 0.0f);
  }
  if (zero || identity) {
    w.writeKey(zuKey(key));
    w.writeAlias(zuKey(zero ? "Matrix_zero" : "Matrix_identity"));
    return;
  }
  static const char* const kColumns[4] = {"c0", "c1", "c2", "c3"};
  w.writeKey(zuKey(key));
  w.setTag(zuKey("Matrix"));
  w.beginDict();
  // Entry r takes the four consecutive floats from index r * 4, so c2 holds m[8] to m[11]. These
  // go through dumpVector and may shrink to aliases: an identity whose last four floats are 5, 0,
  // 0, 1 gives the x, y and z unit aliases and one full vector in c3.
  for (int r = 0; r < 4; ++r) dumpVector(m.m + r * 4, w, kColumns[r]);
  w.end();
}

void dumpExtent3D(const zvkExtent3D& e, zuPackWriter& w, const char* key) {
  w.writeKey(zuKey(key));
  w.setTag(zuKey("zvkExtent3D"));
  w.beginDict();
  w.writeKey(zuKey("width"));
  w.writeUInt(e.width);
  w.writeKey(zuKey("height"));
  w.writeUInt(e.height);
  w.writeKey(zuKey("depth"));
  w.writeUInt(e.depth);
  w.end();
}

void dumpTexture(zvkTextureData* texture, zuPackWriter& w, const char* key, DumpVisited& visited) {
  w.writeKey(zuKey(key));
  // A null texture and one without a description both end as null. This is settled before the
  // address is marked as seen, so no alias can point to an anchor that was not written.
  const zvkTextureDesc* desc = texture ? zvkGetTextureDesc(texture) : nullptr;
  if (!desc) {
    w.writeNull();
    return;
  }
  const EntryName name("zvkTexture", texture);
  if (!visited.insert(texture)) {
    w.writeAlias(zuKey(name.text));
    return;
  }
  w.setAnchor(zuKey(name.text));
  w.setTag(zuKey("zvkTexture"));
  w.beginDict();
  w.writeKey(zuKey("format"));
  w.writeInt(int64_t(desc->format));
  dumpExtent3D(desc->extent, w, "extent");
  w.writeKey(zuKey("mipLevels"));
  w.writeUInt(desc->mipLevels);
  w.writeKey(zuKey("arrayLayers"));
  w.writeUInt(desc->arrayLayers);
  w.writeKey(zuKey("usage"));
  w.writeUInt(desc->usage);
  w.writeKey(zuKey("immutable"));
  w.writeBool(desc->immutable != 0);
  w.end();
}

void dumpString(const zuInternedString& s, zuPackWriter& w, const char* key) {
  w.writeKey(zuKey(key));
  // A null string is written as an empty one, so the two look the same in the dump.
  w.writeString(s.str() ? s.str() : "");
}

void dumpBool(bool value, zuPackWriter& w, const char* key) {
  w.writeKey(zuKey(key));
  w.writeBool(value);
}

void dumpFloat(float value, zuPackWriter& w, const char* key) {
  w.writeKey(zuKey(key));
  w.writeFloat(value);
}

void dumpUInt(uint64_t value, zuPackWriter& w, const char* key) {
  w.writeKey(zuKey(key));
  w.writeUInt(value);
}

// Declared early because the functions call each other: an item writes its body, the body writes
// its piece keys, and an effect's keys write further items.
void dumpMatterItem(zuMatter* m, zuPackWriter& w, DumpVisited& visited);

// The keys of the piece kinds a developer reads most.
void dumpPieceKeys(zu::sg::zuPiece* piece, zuPackWriter& w, DumpVisited& visited) {
  // The first cast that succeeds decides the keys, and the remaining kinds are not tried. A kind
  // derived from another one in this chain must therefore be tested before its base. A piece of no
  // listed kind adds nothing here and still gets the keys of its own dump.
  if (auto* animator = zuMatter::cast<zu::amf::zuAnimator>(piece)) {
    dumpBool(animator->isAnimationPlaying(), w, "playing");
  } else if (auto* cutScene = zuMatter::cast<zu::cs::zuCutScenePiece>(piece)) {
    dumpString(cutScene->filename(), w, "filename");
    // A cut-scene without an owner counts as hidden, just like one whose owner is inactive.
    dumpBool(!cutScene->owner() || !cutScene->owner()->isActive(), w, "hide");
    dumpBool(cutScene->isPaused(), w, "paused");
    dumpBool(cutScene->isRepeat(), w, "repeat");
    // Seconds and frames, in double precision; a cut-scene without cuts has no duration (asking it
    // for one is a fault of its own), so it writes 0.
    const double tick = cutScene->currentTick();
    // There are 60000 ticks to a second and 2000 to a frame, which makes 30 frames a second. A
    // tick of 90000 is written as 1.5 under currentTick and as 45 under currentFrame.
    const double duration = cutScene->cuts().empty() ? 0.0 : double(cutScene->durationTick());
    w.writeKey(zuKey("currentTick"));
    w.writeDouble(tick / 60000.0);
    w.writeKey(zuKey("currentFrame"));
    w.writeDouble(tick * 0.0005);
    w.writeKey(zuKey("durationTick"));
    w.writeDouble(duration / 60000.0);
    w.writeKey(zuKey("durationFrame"));
    w.writeDouble(duration * 0.0005);
  } else if (auto* effect = zuMatter::cast<zu::amf::zuFXPiece>(piece)) {
    dumpString(effect->filename(), w, "filename");
    dumpBool(effect->isPlaying(), w, "playing");
    w.writeKey(zuKey("sender"));
    // The bound actor may not have been reached by the tree walk yet. It is then written in full
    // here, inside the effect, and its own place in the tree gets the alias. An unbound actor
    // gives null.
    dumpMatterItem(effect->bindActor(zu::amf::zuFXPiece::kSender), w, visited);
    w.writeKey(zuKey("reciever"));   // the tools read it spelled so
    dumpMatterItem(effect->bindActor(zu::amf::zuFXPiece::kReceiver), w, visited);
  } else if (auto* camera = zuMatter::cast<zu::gfw::zuCameraPiece>(piece)) {
    dumpVector(camera->eye(), w, "eye");
    dumpVector(camera->aim(), w, "aim");
    dumpVector(camera->upVector(), w, "upvector");
    // Converts radians to degrees, 57.295776 being 180 divided by pi: 0.785398 is written as about
    // 45.
    dumpFloat(camera->vfov() * 57.295776f, w, "vfov");
    dumpFloat(camera->znear(), w, "znear");
    dumpFloat(camera->zfar(), w, "zfar");
    dumpMatrix(camera->viewMatrix(), w, "viewMatrix");
    dumpMatrix(camera->projectionMatrix(), w, "projectionMatrix");
    dumpUInt(camera->cullingMask(), w, "cullingMask");
    dumpTexture(camera->captureTarget(), w, "captureTarget", visited);
  } else if (auto* transform = zuMatter::cast<zu::sg::zuTransformPiece>(piece)) {
    dumpMatrix(transform->localMatrix(), w, "localMatrix");
    dumpMatrix(transform->worldMatrix(), w, "worldMatrix");
    dumpBool(transform->inheritsTransform(), w, "inheritsTransform");
  } else if (auto* joint = zuMatter::cast<zu::amf::zuJointPiece>(piece)) {
    dumpMatrix(joint->localMatrix(), w, "localMatrix");
    dumpMatrix(joint->worldMatrix(), w, "worldMatrix");
    const zu::gfx::scene::zuHierarchyNode* node = joint->hierarchyNode();
    w.writeKey(zuKey("jointGroup"));
    w.beginDict();
    w.writeKey(zuKey("index"));
    // A joint without a hierarchy node gets index -1, keeps its group name, and has none of the
    // node keys below.
    w.writeInt(node ? node->jointGroupIndex() : -1);
    dumpString(joint->getJointGroup(), w, "name");
    w.end();
    if (node) {
      const zuNodeHeader* header = node->header();
      const uint32_t flags = node->renderFlags();
      dumpUInt(header ? header->uid : 0, w, "uid");
      dumpUInt(header ? header->idColor : 0, w, "idcolor");
      // The model's node records carry no sort offset of their own (only its mesh records do).
      dumpFloat(0.0f, w, "sortOffset");
      // Bits 0, 1, 3, 4 and 5 are written as booleans, while bit 2 is shifted down and written as
      // the number 0 or 1 under nodeKind. Flags of 13 (binary 1101) give shadowCast true,
      // shadowReceive false, staticObject true and nodeKind 1.
      dumpBool(flags & (1u << 0), w, "shadowCast");
      dumpBool(flags & (1u << 1), w, "shadowReceive");
      dumpBool(flags & (1u << 3), w, "staticObject");
      dumpBool(flags & (1u << 4), w, "segmentScaleCompensate");
      dumpBool(flags & (1u << 5), w, "scaleFactorCompensate");
      w.writeKey(zuKey("nodeKind"));
      w.writeInt((flags >> 2) & 1u);
      dumpFloat(node->alpha(), w, "alpha");
      dumpUInt(uint32_t(node->layerIndex()), w, "layerIndex");
      dumpUInt(uint32_t(node->layerMask()), w, "cullMask");
      dumpBool(node->isVisible(), w, "visible");
    }
  } else if (auto* effects = zuMatter::cast<zu::amf::zuPostEffectPiece>(piece)) {
    // The preset key is left out altogether when the name is null or empty.
    if (effects->presetName().str() && effects->presetName().str()[0]) dumpString(effects->presetName(), w, "preset");
  }
}

void dumpMatterBody(zuMatter* m, zuPackWriter& w, DumpVisited& visited) {
  DumpSkipped skip;
  skip.add("this");
  if (auto* node = zuMatter::cast<zu::sg::zuNode>(m)) {
    // The own dump's parent entry is dropped and nothing is written in its place; a piece's owner
    // is treated the same way below.
    skip.add("parent");
    w.writeKey(zuKey("pieces"));
    w.beginList();
    // Pieces come before child nodes, so an object reachable through both is written in full under
    // the pieces and as an alias under the children.
    for (zu::sg::zuPiece* p = node->firstPiece(); p; p = p->next())
      if (zuMatter::cast<zu::sg::zuPiece>(p)) dumpMatterItem(p, w, visited);
    w.end();
    skip.add("pieces");
    w.writeKey(zuKey("children"));
    w.beginList();
    for (zu::sg::zuNode* c = node->firstChild(); c; c = c->nextSibling()) dumpMatterItem(c, w, visited);
    w.end();
    skip.add("children");
  } else if (auto* piece = zuMatter::cast<zu::sg::zuPiece>(m)) {
    skip.add("owner");
    dumpPieceKeys(piece, w, visited);
  }
  // The object's own dump (as zuMatter::dumpToPack makes it), without the keys written above.
  visited.ownDump.seek(0);
  {
    // The inner block ends this writer's life before the stream's data and position are read
    // below.
    zuPackWriter own(&visited.ownDump);
    zuMatter::writeToPack(own, m, 2);
  }
  // The stream is reused from its start for each object, so bytes beyond the current position can
  // be left over from a longer earlier dump. The length must come from position().
  const zuPackVar own = zuPackVar::fromBytes(visited.ownDump.data(), size_t(visited.ownDump.position()));
  for (zuPackVar item = own.begin(); item.isok(); ++item) {
    const zuKey key = item.key();
    // Just the keys handed to skip are left out. The piece keys written by dumpPieceKeys are not
    // among them.
    if (skip.has(key.hash)) continue;
    w.writeKey(key);
    w.writePackVar(item.value());
  }
  w.writeKey(zuKey("this"));
  w.writeUInt(uint64_t(reinterpret_cast<uintptr_t>(m)));
}

void dumpMatterItem(zuMatter* m, zuPackWriter& w, DumpVisited& visited) {
  if (!m) {
    w.writeNull();
    return;
  }
  const char* type = m->getTypeInfo()->name();
  const EntryName name(type, m);
  // The address is marked before the body is written, which is what ends cycles. An effect whose
  // sender is the node that holds it finds that node already marked and writes an alias instead of
  // recursing again.
  if (!visited.insert(m)) {
    w.writeAlias(zuKey(name.text));
    return;
  }
  w.setAnchor(zuKey(name.text));
  w.setTag(zuKey(type));
  w.beginDict();
  dumpMatterBody(m, w, visited);
  w.end();
}

#if !defined(TOV_RODUVA)
// The bytes of the document's root value as the writer produced them: from its first token (the
// tag) to where the next value would start.
bool writeDocumentBytes(const char* path, const zuPackVar& document) {
  const uint8_t* from = document.cursor();
  const zuPackVar after = document.next();
  const uint8_t* to = after.cursor() ? after.cursor() : document.end();
  FILE* f = platform::os::openFile(path, "wb");
  if (!f) return false;
  // A document without any bytes leaves an empty file and counts as written.
  const bool written = !from || std::fwrite(from, 1, size_t(to - from), f) == size_t(to - from);
  std::fclose(f);
  return written;
}
#endif

// Binary mode keeps the line feeds as they are; text mode on Windows would turn them into CR LF
// pairs.
bool dumpWriteText(const char* path, const std::string& text) {
  FILE* f = platform::os::openFile(path, "wb");
  if (!f) return false;
  const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  std::fclose(f);
  return written;
}

}  // namespace

void tovWriteSceneGraph(zu::sg::zuNode* root, zuPackWriter& writer) {
  writer.setTag(zuKey("SceneGraph"));
  writer.beginList();
  // Lives for one document, so an object shared by several children of the root is written once,
  // and the next dump starts with nothing marked.
  DumpVisited visited;
  if (root)
    for (zu::sg::zuNode* c = root->firstChild(); c; c = c->nextSibling()) dumpMatterItem(c, writer, visited);
  writer.end();
}

std::string tovSceneDumpText(const std::string& yaml) {
#if defined(TOV_RODUVA)
  std::string text;
#else
  std::string text("\xEF\xBB\xBF");
#endif
  // To a YAML parser this line is a comment, so the file still reads as the same document.
  text += "# -*- mode: yaml; coding: utf-8-unix -*-\n\n";
  text += yaml;
  text += "\n";
  return text;
}

// The outputs are independent: a path that does not resolve or a failed write does not stop the
// next one.
void tovWriteSceneDumpFiles(tovInstanceData* in, const zuPackVar& document) {
  char path[zuPath::kCapacity];
#if !defined(TOV_RODUVA)
  if (zuPath::absolute(path, "ws://sgdump.zpk", sizeof path)) writeDocumentBytes(path, document);
#endif
  // The clipboard gets this text as it is, while the text file gets it with the heading that
  // tovSceneDumpText adds.
  const std::string yaml = zuPackYamlSerializer::dumpToString(document);
  // The desktop's clipboard takes the text from the window's own thread; a headless window has none.
  platform::window::Window* window = in ? in->m.hwnd : nullptr;
  if (!window || !window->setClipboardText(yaml))
    zuLogDebug("<tovInstanceData::dumpSceneGraph> クリップボードが無いのでファイルにだけダンプします");
#if defined(TOV_RODUVA)
  zuLogWarn("クリップボードにシーングラフツリーをダンプしました");
#endif
  if (zuPath::absolute(path, "ws://sgdump.txt", sizeof path)) dumpWriteText(path, tovSceneDumpText(yaml));
#if !defined(TOV_RODUVA)
  zuLogNotice("シーングラフツリーをダンプ");
#endif
}

zuPackVar tovInstanceData::buildSceneGraphPack() {
  // The frame lock is taken first and the scene's own lock inside it. Code that needs both must
  // keep this order, or two threads can block each other. Without a scene manager the document is
  // an empty list.
  std::lock_guard<tovFrameLock> frame(m.frameLock);
  return zuPackVar::fromWriter([this](zuPackWriter& w) {
    zu::amf::zuSceneManager* scene = m.sceneManager;
    if (scene) scene->lock();
    tovWriteSceneGraph(scene ? scene->getRoot() : nullptr, w);
    if (scene) scene->unlock();
  });
}

// The document is finished and the frame lock taken for it is released before the files and the
// clipboard are touched, so slow output does not extend that lock.
void tovInstanceData::dumpSceneGraph() { tovWriteSceneDumpFiles(this, buildSceneGraphPack()); }
