#pragma once

// Reflected properties: one table of descriptors per class name, kept by the process-wide property
// database. Objects read, write and call their properties by key through their class chain
// (zuMatter::getProperty and friends); values cross as pack values.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "zu/foundation/internedstring.h"
#include "zu/foundation/reference.h"
#include "zu/foundation/singleton.h"
#include "zu/pack/key.h"
#include "zu/pack/packvar.h"

namespace zu::sg {

class zuMatter;

namespace zuPropertyType {
enum Value : uint8_t {
  UNDEFINED = 0,
  INT = 1,
  FLOAT = 2,
  FLOAT4 = 3,
  STRING = 4,
  MATTER = 5,
  COMPOUND = 6,
  METHOD = 7,
};
}  // namespace zuPropertyType

namespace zuPropertyFlags {
enum : uint32_t {
  READABLE = 0x01,
  WRITABLE = 0x02,
  CALLABLE = 0x04,
  HIDDEN = 0x08,
  SERIALIZABLE = 0x10,
  ANIMATABLE = 0x20,
};
}  // namespace zuPropertyFlags

// "UNDEFINED" ... "METHOD"; "(unknown)" for any other code.
const char* zuPropertyTypeName(int type);

struct zuPropertyDescriptor;
using zuPropertyUiSpecFn = zuPackVar (*)(zuMatter* object, const zuPropertyDescriptor* desc);
using zuPropertyGetterFn = zuPackVar (*)(zuMatter* object, const zuPropertyDescriptor* desc);
using zuPropertySetterFn = void (*)(zuMatter* object, const zuPropertyDescriptor* desc, const zuPackVar& value);
using zuPropertyMethodFn = zuPackVar (*)(zuMatter* object, const zuPropertyDescriptor* desc, const zuPackVar& arg);

// One reflected property. The four functions check the object's kind themselves before they cast it.
struct zuPropertyDescriptor {
  zuInternedString name;
  zuInternedString label;  // shown instead of the name when set
  int32_t order = 0;
  uint32_t flags = 0;
  uint8_t type = zuPropertyType::UNDEFINED;
  zuPropertyUiSpecFn uiSpec = nullptr;
  zuPropertyGetterFn getter = nullptr;
  zuPropertySetterFn setter = nullptr;
  zuPropertyMethodFn method = nullptr;

  zuPropertyDescriptor() = default;
  // A COMPOUND entry: a getter makes it readable and animatable, a setter writable.
  zuPropertyDescriptor(const char* name, zuPropertyGetterFn getter, zuPropertySetterFn setter);
  // A typed entry; the table derives the flags when it is added.
  zuPropertyDescriptor(const char* name, uint8_t type, zuPropertyGetterFn getter, zuPropertySetterFn setter);
  // A METHOD entry; a null method gives an UNDEFINED entry with no functions.
  zuPropertyDescriptor(const char* name, zuPropertyMethodFn method);
};

// The descriptors of one class, keyed by the CRC-32 of their names.
class zuPropertyTable : public zuGrabbable<zuPropertyTable> {
public:
  explicit zuPropertyTable(const zuInternedString& typeName) : typeName_(typeName) {}

  // Stores a copy (replacing an entry of the same CRC-32) and derives its flags.
  void add(const zuPropertyDescriptor& desc);
  // No lock: callers hold the database lock or use a table that is complete.
  const zuPropertyDescriptor* find(const zuKey& key) const;
  const zuInternedString& typeName() const { return typeName_; }
  size_t size() const { return descriptors_.size(); }

  template <class F>
  void forEach(F&& fn) const {
    for (const auto& entry : descriptors_) fn(&entry.second);
  }

private:
  zuInternedString typeName_;
  std::unordered_map<uint32_t, zuPropertyDescriptor> descriptors_;
};

// The process-wide database, made and destroyed by the runtime instance. Every database made after
// the first has a higher generation, which makes each class fill a fresh table.
class zuPropertyDatabase : public zuSingleton<zuPropertyDatabase> {
public:
  zuPropertyDatabase();
  ~zuPropertyDatabase();

  // Sets *result to the class's table, creating an empty one; true when this call created it.
  bool getTable(const zuInternedString& typeName, zuPropertyTable** result);
  zuPropertyTable* findTable(const zuKey& key);
  void removeTable(const zuInternedString& typeName);
  std::unique_lock<std::recursive_mutex> lock() { return std::unique_lock<std::recursive_mutex>(mutex_); }
  uint32_t generation() const { return generation_; }

private:
  std::unordered_map<uint32_t, zuGrab<zuPropertyTable>> tables_;
  std::recursive_mutex mutex_;
  uint32_t generation_;
};

// An object and one of its descriptors. Holds no reference: use it at once, while both live.
class zuPropertyAccessor {
public:
  zuPropertyAccessor() = default;
  zuPropertyAccessor(zuMatter* object, const zuPropertyDescriptor* desc) : object_(object), desc_(desc) {}

  explicit operator bool() const { return desc_ != nullptr; }
  zuMatter* object() const { return object_; }
  const zuPropertyDescriptor* descriptor() const { return desc_; }

  zuPackVar get() const;
  // False (with a debug line) for an entry without setter.
  bool set(const zuPackVar& value) const;
  zuPackVar call(const zuPackVar& arg) const;

private:
  zuMatter* object_ = nullptr;
  const zuPropertyDescriptor* desc_ = nullptr;
};

}  // namespace zu::sg
