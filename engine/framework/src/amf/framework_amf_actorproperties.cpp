// The actor's reflected properties ("filename", read-only, and the animatable "hide") and its dump.

#include <cstdint>
#include <mutex>

#include "zu/amf/actorpiece.h"
#include "zu/amf/jointpiece.h"
#include "zu/gfw/modelunit.h"
#include "zu/gfx/aabbcollector.h"
#include "zu/pack/packwriter.h"

using zu::sg::zuMatter;
using zu::sg::zuPropertyDescriptor;
using zu::sg::zuPropertyTable;
namespace zuPropertyType = zu::sg::zuPropertyType;
namespace zuPropertyFlags = zu::sg::zuPropertyFlags;

namespace zu::amf {

namespace {

// Gives null for an object of another type, which is why the accessors below test the result.
zuActorPiece* asActor(zuMatter* o) { return zuMatter::cast<zuActorPiece>(o); }

// An object that is no actor gives an empty value, while an actor without a file name gives the
// string "", so the two cases stay distinct.
zuPackVar filenameGet(zuMatter* o, const zuPropertyDescriptor*) {
  zuActorPiece* a = asActor(o);
  if (!a) return zuPackVar();
  const zuInternedString& name = a->filename();
  return zuPackVar::fromWriter([&](zuPackWriter& w) { w.writeString(name.length() ? name.str() : ""); });
}

zuPackVar hideGet(zuMatter* o, const zuPropertyDescriptor*) {
  zuActorPiece* a = asActor(o);
  if (!a) return zuPackVar();
  const bool hidden = a->isHide();
  return zuPackVar::fromWriter([hidden](zuPackWriter& w) { w.writeBool(hidden); });
}
// Any nonzero integer hides, so 2 acts like 1, and 0 shows the actor again.
void hideSet(zuMatter* o, const zuPropertyDescriptor*, const zuPackVar& v) {
  if (zuActorPiece* a = asActor(o)) a->setHide(v.toInt(0) != 0);
}

// Writes one key and its value, so a dictionary must be open in the writer when this is called.
void writeFloats(zuPackWriter& w, const char* key, const float* values, uint32_t count) {
  w.writeKey(zuKey(key));
  w.writeFloatArray(values, count);
}

}  // namespace

void zuActorPiece::registerProperties(zuPropertyTable* table) {
  zuPropertyDescriptor filename("filename", zuPropertyType::STRING, filenameGet, nullptr);
  filename.label = zuInternedString("ファイル名");
  filename.order = 13;
  table->add(filename);
  zuPropertyDescriptor hide("hide", zuPropertyType::INT, hideGet, hideSet);
  hide.label = zuInternedString("隠す");
  hide.order = 15;
  hide.flags = zuPropertyFlags::ANIMATABLE;
  table->add(hide);
}

// Writes the base piece's entries first, then the actor's into the same dictionary. The unit's
// address and the collision hash appear just at depth 2; the file name, element IDs and root
// transform are left out when there are none, so a reader must not expect those keys.
void zuActorPiece::dump(zuPackWriter& w, int depth) {
  zuPiece::dump(w, depth);
  if (depth == 2 && modelUnit_) {
    w.writeKey(zuKey("modelUnit"));
    // The tag goes before the scope opens, so that it applies to the dictionary that follows.
    w.setTag(zuKey("zuModelUnit"));
    zuPackWriter::DictScope unit(w);
    w.writeKey(zuKey("this"));
    w.writeUInt(uint64_t(reinterpret_cast<uintptr_t>(modelUnit_.get())));
  }
  if (depth == 2) {
    w.writeKey(zuKey("collisionDataHash"));
    w.writeUInt(collisionDataHash_);
  }
  if (filename_.length()) {
    w.writeKey(zuKey("filename"));
    w.writeString(filename_.str());
  }
  w.writeKey(zuKey("deltaTimeScale"));
  w.writeFloat(deltaTimeScale_);
  w.writeKey(zuKey("visible"));
  // Differs from "hide", which looks at the node's own flag: under an inactive parent an active
  // actor writes visible false and hide false.
  w.writeBool(owner() && owner()->activeInHierarchy());
  w.writeKey(zuKey("hide"));
  w.writeBool(isHide());
  w.writeKey(zuKey("layer"));
  {
    zuPackWriter::DictScope layer(w);
    w.writeKey(zuKey("index"));
    w.writeInt(layerIndex());
    w.writeKey(zuKey("name"));
    const zuInternedString name = layerName();
    // An actor without a model writes index -1 and a null name.
    if (name.length())
      w.writeString(name.str());
    else
      w.writeNull();
  }
  w.writeKey(zuKey("paused"));
  w.writeBool(paused_);
  // From the element IDs through the root transform under the element-ID lock.
  std::lock_guard<std::mutex> hold(elementIDMutex_);
  // The lock is held to the end of the function and std::mutex is not recursive, so nothing called
  // from here on may take elementIDMutex_ again.
  if (!elementIDMap_.empty()) {
    w.writeKey(zuKey("elementIDMap"));
    zuPackWriter::DictScope map(w);
    for (const auto& [name, element] : elementIDMap_) {
      w.writeKey(zuKey(name.str() ? name.str() : ""));
      zuPackWriter::DictScope entry(w);
      w.writeKey(zuKey("target"));
      w.writeString(element.target.str() ? element.target.str() : "");
      // The three stored values are filled up to four with a constant 1: an offset of 1, 2, 3 is
      // written as 1, 2, 3, 1. The rotation gets the same filler, so its fourth number carries no
      // data.
      const float offset[4] = {element.offset[0], element.offset[1], element.offset[2], 1.0f};
      const float rotation[4] = {element.rotation[0], element.rotation[1], element.rotation[2], 1.0f};
      writeFloats(w, "offset", offset, 4);
      writeFloats(w, "rotation", rotation, 4);
    }
  }
  // The visible meshes' box; the empty box when nothing is shown.
  zuAABB box = zuAABB::empty();
  if (modelUnit_ && model()) {
    zu::gfx::scene::zuAABBCollector collector;
    modelUnit_->collectMeshes(collector, true, false);
    // The box is computed just when something was collected; otherwise the empty box set above is
    // written.
    if (!collector.entries().empty()) {
      collector.compute();
      box = collector.result();
    }
  }
  // One flat array: the four values of the minimum, then the four of the maximum.
  const float corners[8] = {box.min.x, box.min.y, box.min.z, box.min.w, box.max.x, box.max.y, box.max.z, box.max.w};
  writeFloats(w, "boundingBox", corners, 8);
  if (rootTransformJoint_) {
    w.writeKey(zuKey("rootTransform"));
    zuPackWriter::DictScope root(w);
    w.writeKey(zuKey("joint"));
    // Depth 0 keeps the joint's entry short, without the extras that depth 2 adds.
    w.writePackVar(zuMatter::dumpToPack(rootTransformJoint_.get(), 0));
    // This is the motion taken off in the last update(), already scaled by 0.01; the joint itself
    // was reset then and no longer holds it.
    const float move[3] = {rootMovement_.x, rootMovement_.y, rootMovement_.z};
    writeFloats(w, "move", move, 3);
    w.writeKey(zuKey("rotate"));
    // Marks the next array as a quaternion, in the order x, y, z, w, so it can be told from four
    // plain floats.
    w.setTag(zuKey("Quat"));
    const float rotate[4] = {rootRotation_.x, rootRotation_.y, rootRotation_.z, rootRotation_.w};
    w.writeFloatArray(rotate, 4);
    w.writeKey(zuKey("scale"));
    w.writeFloat(rootScale_);
  }
}

}  // namespace zu::amf
