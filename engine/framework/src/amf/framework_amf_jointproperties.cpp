// The joint's reflected properties: its two matrices, its own visibility, the nine SRT components and
// the rotation as a quaternion (animatable, no editor control), and its joint group's name.

#include "zu/amf/jointpiece.h"
#include "zu/gfx/hierarchynode.h"
#include "zu/gfx/srt.h"
#include "zu/pack/packwriter.h"
#include "zu/pack/uispec.h"

using zu::gfx::scene::zuHierarchyNode;
using zu::gfx::scene::zuQuat;
using zu::gfx::scene::zuSRT;
using zu::sg::zuMatrix;
using zu::sg::zuMatter;
using zu::sg::zuPropertyDescriptor;
using zu::sg::zuPropertyGetterFn;
using zu::sg::zuPropertySetterFn;
using zu::sg::zuPropertyUiSpecFn;
using zu::sg::zuPropertyTable;
namespace zuPropertyType = zu::sg::zuPropertyType;
namespace zuPropertyFlags = zu::sg::zuPropertyFlags;

namespace zu::amf {

namespace {

zuJointPiece* asJoint(zuMatter* o) { return zuMatter::cast<zuJointPiece>(o); }

// Folds two cases into one null: the object is no joint, or the joint has no hierarchy node bound.
// The component and rotation accessors then read as an empty value and ignore writes.
zuHierarchyNode* boundNode(zuMatter* o) {
  zuJointPiece* j = asJoint(o);
  return j ? j->hierarchyNode() : nullptr;
}

zuPackVar matrixValue(const zuMatrix& m) {
  return zuPackVar::fromWriter([&](zuPackWriter& w) { w.writeFloatArray(m.m, 16); });
}

zuPackVar jointFloatValue(float v) {
  return zuPackVar::fromWriter([v](zuPackWriter& w) { w.writeFloat(v); });
}

// A value that holds fewer numbers than the matrix changes only the elements it holds; the current
// matrix is asked for only then (the world matrix is a product each time).
template <class Current>
zuMatrix matrixOver(Current current, const zuPackVar& value) {
  zuMatrix m;
  // With 16 or more numbers every element is overwritten below, so the identity is only a cheap
  // starting value. With 4 numbers, elements 0 to 3 come from the value and 4 to 15 from the
  // current matrix.
  if ((value.isArray() || value.isList()) && value.size() >= 16) {
    m = zuMatrix::identity();
  } else {
    m = current();
  }
  value.copyTo(m.m, 0, 16);
  return m;
}

zuPackVar worldGet(zuMatter* o, const zuPropertyDescriptor*) {
  zuJointPiece* j = asJoint(o);
  return j ? matrixValue(j->worldMatrix()) : zuPackVar();
}
void worldSet(zuMatter* o, const zuPropertyDescriptor*, const zuPackVar& v) {
  if (zuJointPiece* j = asJoint(o)) j->setWorldMatrix(matrixOver([j] { return j->worldMatrix(); }, v));
}

zuPackVar localGet(zuMatter* o, const zuPropertyDescriptor*) {
  zuJointPiece* j = asJoint(o);
  return j ? matrixValue(j->localMatrix()) : zuPackVar();
}
void localSet(zuMatter* o, const zuPropertyDescriptor*, const zuPackVar& v) {
  zuJointPiece* j = asJoint(o);
  // The node is checked before matrixOver() runs, so an unbound joint is neither read nor written.
  if (j && j->hierarchyNode()) j->setLocalMatrix(matrixOver([j] { return j->localMatrix(); }, v), true);
}

zuPackVar visibilityGet(zuMatter* o, const zuPropertyDescriptor*) {
  zuJointPiece* j = asJoint(o);
  if (!j) return zuPackVar();
  const bool visible = j->visibility();
  return zuPackVar::fromWriter([visible](zuPackWriter& w) { w.writeBool(visible); });
}
void visibilitySet(zuMatter* o, const zuPropertyDescriptor*, const zuPackVar& v) {
  zuJointPiece* j = asJoint(o);
  // Any non-zero integer means visible, and 0 is the fallback handed to toInt(). How far the
  // change spreads through the subtree is decided in setVisibilityProperty(), which depends on the
  // build.
  if (j && j->hierarchyNode()) j->setVisibilityProperty(v.toInt(0) != 0);
}

// The SRT components: one getter and one setter per field, each marking the SRT changed.
enum class Component { ROTATE_X, ROTATE_Y, ROTATE_Z, SCALE_X, SCALE_Y, SCALE_Z, TRANSLATE_X, TRANSLATE_Y, TRANSLATE_Z };

// The component is a template argument rather than a captured value, so each instantiation is a
// plain function that fits the getter pointer in the property table. componentSet() is built the
// same way.
template <Component C>
zuPackVar componentGet(zuMatter* o, const zuPropertyDescriptor*) {
  zuHierarchyNode* n = boundNode(o);
  if (!n) return zuPackVar();
  const zuSRT& t = n->transform();
  switch (C) {
    // Rotation goes through accessors while scale and translation are read straight from their
    // arrays; componentSet() has to mirror this case by case.
    case Component::ROTATE_X: return jointFloatValue(t.getRotationX());
    case Component::ROTATE_Y: return jointFloatValue(t.getRotationY());
    case Component::ROTATE_Z: return jointFloatValue(t.getRotationZ());
    case Component::SCALE_X: return jointFloatValue(t.scale[0]);
    case Component::SCALE_Y: return jointFloatValue(t.scale[1]);
    case Component::SCALE_Z: return jointFloatValue(t.scale[2]);
    case Component::TRANSLATE_X: return jointFloatValue(t.translation[0]);
    case Component::TRANSLATE_Y: return jointFloatValue(t.translation[1]);
    case Component::TRANSLATE_Z: return jointFloatValue(t.translation[2]);
  }
  return zuPackVar();
}

template <Component C>
void componentSet(zuMatter* o, const zuPropertyDescriptor*, const zuPackVar& v) {
  zuHierarchyNode* n = boundNode(o);
  if (!n) return;
  // This is a reference into the node, so the assignments below change its transform in place.
  zuSRT& t = n->transform();
  const float x = v.toFloat(0.0f);
  switch (C) {
    case Component::ROTATE_X: t.setRotationX(x); break;
    case Component::ROTATE_Y: t.setRotationY(x); break;
    case Component::ROTATE_Z: t.setRotationZ(x); break;
    case Component::SCALE_X: t.scale[0] = x; break;
    case Component::SCALE_Y: t.scale[1] = x; break;
    case Component::SCALE_Z: t.scale[2] = x; break;
    case Component::TRANSLATE_X: t.translation[0] = x; break;
    case Component::TRANSLATE_Y: t.translation[1] = x; break;
    case Component::TRANSLATE_Z: t.translation[2] = x; break;
  }
  // Writing the fields directly tells the node nothing, so it has to be marked here; otherwise
  // matrices derived from the transform could stay stale.
  n->markLocalDirty();
}

zuPackVar rotateGet(zuMatter* o, const zuPropertyDescriptor*) {
  zuHierarchyNode* n = boundNode(o);
  if (!n) return zuPackVar();
  const zuQuat q = n->transform().getRotationQuaternion();
  // The order is x, y, z, w, and rotateSet() reads the same order, so a value read here can be
  // written back as it is.
  const float values[4] = {q.x, q.y, q.z, q.w};
  return zuPackVar::fromWriter([&](zuPackWriter& w) { w.writeFloatArray(values, 4, zuPackPrecision::FLOAT32); });
}
void rotateSet(zuMatter* o, const zuPropertyDescriptor*, const zuPackVar& v) {
  zuHierarchyNode* n = boundNode(o);
  if (!n) return;
  // A shorter value changes only the components it holds.
  const zuQuat current = n->transform().getRotationQuaternion();
  float q[4] = {current.x, current.y, current.z, current.w};
  // The array starts as the current rotation for this reason: with (0, 0, 0, 1) in place, a value
  // holding just 0.5 and 0.5 gives (0.5, 0.5, 0, 1).
  v.copyTo(q, 0, 4);
  n->transform().setRotationQuaternion({q[0], q[1], q[2], q[3]});
  n->markLocalDirty();
}

zuPackVar jointGroupGet(zuMatter* o, const zuPropertyDescriptor*) {
  zuJointPiece* j = asJoint(o);
  if (!j) return zuPackVar();
  const zuInternedString& group = j->getJointGroup();
  // A joint without a group yields an empty string rather than an empty value, so a reader can
  // tell it from an object that is no joint.
  return zuPackVar::fromWriter([&](zuPackWriter& w) { w.writeString(group.length() ? group.str() : ""); });
}

zuPackVar matrixSpec(zuMatter*, const zuPropertyDescriptor*) { return zuUiSpec::matrix44(0.1f, 1.0f, 1.0f); }
zuPackVar jointCheckboxSpec(zuMatter*, const zuPropertyDescriptor*) { return zuUiSpec::checkbox(); }
zuPackVar lineSpec(zuMatter*, const zuPropertyDescriptor*) { return zuUiSpec::line(); }

zuPropertyDescriptor described(const char* key, uint8_t type, zuPropertyGetterFn getter, zuPropertySetterFn setter,
                               const char* label, zuPropertyUiSpecFn spec, uint32_t flags) {
  zuPropertyDescriptor d(key, type, getter, setter);
  // A null label leaves the descriptor's label as its constructor set it; the spec and flags are
  // assigned in any case, null or 0 included.
  if (label) d.label = zuInternedString(label);
  d.uiSpec = spec;
  d.flags = flags;
  return d;
}

}  // namespace

void zuJointPiece::registerProperties(zuPropertyTable* table) {
  constexpr uint32_t kAnimatable = zuPropertyFlags::ANIMATABLE;
  // Used for the nine components and for "rotate", which can be animated but stay hidden. The two
  // matrices and the joint group carry no flags at all.
  constexpr uint32_t kComponent = zuPropertyFlags::ANIMATABLE | zuPropertyFlags::HIDDEN;
  table->add(described("worldMatrix", zuPropertyType::COMPOUND, worldGet, worldSet, "姿勢行列", matrixSpec, 0));
  table->add(described("localMatrix", zuPropertyType::COMPOUND, localGet, localSet, "ローカル姿勢行列", matrixSpec, 0));
  table->add(described("visibility", zuPropertyType::INT, visibilityGet, visibilitySet, "可視性", jointCheckboxSpec, kAnimatable));
  struct Entry {
    const char* key;
    zuPropertyGetterFn get;
    zuPropertySetterFn set;
  };
  // Each row must pair a getter and a setter of the same component, since nothing else ties the
  // key to the field it reaches.
  const Entry components[] = {
      {"rotate.x", componentGet<Component::ROTATE_X>, componentSet<Component::ROTATE_X>},
      {"rotate.y", componentGet<Component::ROTATE_Y>, componentSet<Component::ROTATE_Y>},
      {"rotate.z", componentGet<Component::ROTATE_Z>, componentSet<Component::ROTATE_Z>},
      {"scale.x", componentGet<Component::SCALE_X>, componentSet<Component::SCALE_X>},
      {"scale.y", componentGet<Component::SCALE_Y>, componentSet<Component::SCALE_Y>},
      {"scale.z", componentGet<Component::SCALE_Z>, componentSet<Component::SCALE_Z>},
      {"translate.x", componentGet<Component::TRANSLATE_X>, componentSet<Component::TRANSLATE_X>},
      {"translate.y", componentGet<Component::TRANSLATE_Y>, componentSet<Component::TRANSLATE_Y>},
      {"translate.z", componentGet<Component::TRANSLATE_Z>, componentSet<Component::TRANSLATE_Z>},
  };
  for (const Entry& e : components)
    table->add(described(e.key, zuPropertyType::FLOAT, e.get, e.set, nullptr, nullptr, kComponent));
  // This is a second view of the rotation behind "rotate.x", "rotate.y" and "rotate.z": writing
  // through either form changes what the other reads, so when both are written the later write
  // builds on the earlier one.
  table->add(described("rotate", zuPropertyType::FLOAT4, rotateGet, rotateSet, nullptr, nullptr, kComponent));
  // The null setter makes the group name read-only through the property table.
  table->add(described("jointGroup", zuPropertyType::STRING, jointGroupGet, nullptr, nullptr, lineSpec, 0));
}

}  // namespace zu::amf
