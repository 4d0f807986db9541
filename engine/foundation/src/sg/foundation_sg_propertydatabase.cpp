/*
 * Describes reflected properties and stores them in tables, one per type name, that can be looked
 * up by hash. A descriptor pairs a name and type with getter, setter or method functions, and
 * add() settles its flags before it is used. The database owns the tables and guards its map with
 * a recursive mutex. zuPropertyAccessor then runs a descriptor's functions on one object.
 */
#include "zu/sg/propertydatabase.h"

#include <cfloat>
#include <climits>

#include "zu/foundation/assert.h"
#include "zu/foundation/log.h"
#include "zu/pack/uispec.h"
#include "zu/sg/matter.h"

namespace zu::sg {

const char* zuPropertyTypeName(int type) {
  static const char* const kNames[] = {"UNDEFINED", "INT", "FLOAT", "FLOAT4", "STRING", "MATTER", "COMPOUND", "METHOD"};
  // The bound must match the array, and the array must follow the order of the type values. A new
  // type needs both changed.
  if (type < 0 || type > 7) return "(unknown)";
  return kNames[type];
}

zuPropertyDescriptor::zuPropertyDescriptor(const char* n, zuPropertyGetterFn g, zuPropertySetterFn s)
    : name(n), type(zuPropertyType::COMPOUND) {
  if (g) {
    getter = g;
    // ANIMATABLE is provisional here: add() takes it away again if there is no setter.
    flags |= zuPropertyFlags::READABLE | zuPropertyFlags::ANIMATABLE;
  }
  if (s) {
    setter = s;
    flags |= zuPropertyFlags::WRITABLE;
  }
}

zuPropertyDescriptor::zuPropertyDescriptor(const char* n, uint8_t t, zuPropertyGetterFn g, zuPropertySetterFn s)
    : name(n), type(t), getter(g), setter(s) {}

zuPropertyDescriptor::zuPropertyDescriptor(const char* n, zuPropertyMethodFn m) : name(n) {
  if (m) {
    method = m;
    type = zuPropertyType::METHOD;
  }
}

namespace {

zuPackVar defaultIntSpec(zuMatter*, const zuPropertyDescriptor*) { return zuUiSpec::spinBox(INT32_MIN, INT32_MAX, 1); }
zuPackVar defaultFloatSpec(zuMatter*, const zuPropertyDescriptor*) {
  return zuUiSpec::doubleSpinBox(FLT_MIN, FLT_MAX, FLT_EPSILON);
}
zuPackVar defaultStringSpec(zuMatter*, const zuPropertyDescriptor*) { return zuUiSpec::line(); }

}  // namespace

// Stores a copy under the name's hash, replacing an earlier entry with the same hash, and corrects
// the flags on that copy. The caller's descriptor is not changed.
void zuPropertyTable::add(const zuPropertyDescriptor& desc) {
  zuPropertyDescriptor& d = descriptors_[desc.name.hash()];
  d = desc;
  using namespace zuPropertyFlags;
  if (d.type == zuPropertyType::METHOD) {
    d.flags &= ~SERIALIZABLE;
    d.flags |= HIDDEN;
  }
  if (d.flags & HIDDEN) {
    d.uiSpec = nullptr;
  } else if (!d.uiSpec) {
    switch (d.type) {
      case zuPropertyType::INT: d.uiSpec = defaultIntSpec; break;
      case zuPropertyType::FLOAT: d.uiSpec = defaultFloatSpec; break;
      case zuPropertyType::STRING: d.uiSpec = defaultStringSpec; break;
      // FLOAT4, MATTER and COMPOUND have no default editor, so they become hidden unless the
      // descriptor brings its own uiSpec.
      default: d.flags |= HIDDEN; break;
    }
  }
  // The access bits are rebuilt from the function pointers, whatever the caller set. This must
  // come before the ANIMATABLE test, which reads WRITABLE: an INT with a getter but no setter
  // loses ANIMATABLE, and so does any STRING.
  d.flags &= ~(READABLE | WRITABLE | CALLABLE);
  if (d.getter) d.flags |= READABLE;
  if (d.setter) d.flags |= WRITABLE;
  if (d.method) d.flags |= CALLABLE;
  if (d.flags & ANIMATABLE) {
    const bool kind = d.type == zuPropertyType::INT || d.type == zuPropertyType::FLOAT ||
                      d.type == zuPropertyType::FLOAT4 || d.type == zuPropertyType::COMPOUND;
    if (!(d.flags & WRITABLE) || !kind) d.flags &= ~ANIMATABLE;
  }
}

// The pointer leads into the table, so a later add() under the same name changes what it shows.
const zuPropertyDescriptor* zuPropertyTable::find(const zuKey& key) const {
  auto it = descriptors_.find(key.hash);
  return it == descriptors_.end() ? nullptr : &it->second;
}

zuPropertyDatabase::zuPropertyDatabase() : generation_(1000 + creationIndex()) {}

zuPropertyDatabase::~zuPropertyDatabase() {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  tables_.clear();
}

// True means the table was just created and is still empty, so the caller has to fill it. False
// means that it already existed, or that result was null. Lookup and insertion share one lock, so
// two threads cannot both create the table.
bool zuPropertyDatabase::getTable(const zuInternedString& typeName, zuPropertyTable** result) {
  if (!zuASSERT(result)) return false;
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  const uint32_t k = typeName.hash();
  auto it = tables_.find(k);
  if (it != tables_.end()) {
    *result = it->second.get();
    return false;
  }
  zuPropertyTable* table = new zuPropertyTable(typeName);
  tables_.emplace(k, zuGrab<zuPropertyTable>(table));
  *result = table;
  return true;
}

// Returns a plain pointer without a reference of its own; removeTable() drops the one the database
// holds.
zuPropertyTable* zuPropertyDatabase::findTable(const zuKey& key) {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  auto it = tables_.find(key.hash);
  return it == tables_.end() ? nullptr : it->second.get();
}

void zuPropertyDatabase::removeTable(const zuInternedString& typeName) {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  tables_.erase(typeName.hash());
}

zuPackVar zuPropertyAccessor::get() const {
  if (!desc_ || !desc_->getter) return zuPackVar();
  return desc_->getter(object_, desc_);
}

// True means that a setter was run, not that the value was accepted: a node's name setter, for
// example, ignores a refusal by setName.
bool zuPropertyAccessor::set(const zuPackVar& value) const {
  if (!desc_ || !desc_->setter) {
    zuLogDebug("読み取り専用プロパティを変更しようとしています");
    return false;
  }
  desc_->setter(object_, desc_, value);
  return true;
}

zuPackVar zuPropertyAccessor::call(const zuPackVar& arg) const {
  if (!desc_ || !desc_->method) return zuPackVar();
  return desc_->method(object_, desc_, arg);
}

}  // namespace zu::sg
