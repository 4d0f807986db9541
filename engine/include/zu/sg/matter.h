#pragma once

// The root class of every scene-graph object: an intrusive atomic count, a signature word, the
// engine's own type records chained to their base, reflected properties by key and a virtual dump.

#include <atomic>
#include <cstdint>

#include "zu/foundation/reference.h"
#include "zu/pack/key.h"
#include "zu/pack/packvar.h"
#include "zu/sg/propertydatabase.h"

class zuPackWriter;

namespace zu::sg {

class zuMatter;

struct zuPropertyFilter {
  uint32_t required = 0;
  uint32_t excluded = 0;
  uint8_t type = 0;  // 0: any type
};

class zuMatter : public zuMemoryAllocatable<zuMatter> {
public:
  static constexpr uint32_t kSignature = 0xB7729E59;  // CRC-32 of "Matter"

  // One record per class, registered by name in a process-wide list and chained to its base class.
  class TypeInfo {
  public:
    // The name comes from the compiler's signature text of the trait's getTypeInfoStatic (see
    // parseName); a plain name such as "Matter" is taken as it stands.
    TypeInfo(const TypeInfo* base, const char* signature);
    ~TypeInfo();
    TypeInfo(const TypeInfo&) = delete;
    TypeInfo& operator=(const TypeInfo&) = delete;

    // Copies at most 63 characters and hashes the whole text; no prefix stripping and no lock.
    void setName(const char* text);
    const char* name() const { return name_; }
    uint32_t nameCrc() const { return nameCrc_; }
    zuKey key() const { return zuKey::withHash(name_, nameCrc_); }
    const TypeInfo* base() const { return base_; }

    // The most recently registered record whose name CRC is the key's.
    static const TypeInfo* find(const zuKey& key);
    // The class name within a signature text, as the record stores it (at most 63 characters).
    static void parseName(const char* signature, char out[64]);

  private:
    TypeInfo* next_ = nullptr;
    const TypeInfo* base_ = nullptr;
    char name_[64] = {};
    uint32_t nameCrc_ = 0;
  };

  zuMatter();
  virtual ~zuMatter();
  zuMatter(const zuMatter&) = delete;
  zuMatter& operator=(const zuMatter&) = delete;

  static const TypeInfo* getTypeInfoStatic();
  virtual const TypeInfo* getTypeInfo() const { return getTypeInfoStatic(); }
  // Keys that no property table serves.
  virtual zuPackVar getPropertyFallback(const zuKey& key);
  virtual bool setPropertyFallback(const zuKey& key, const zuPackVar& value);
  // Writes the object's fields into the dictionary open in the writer.
  virtual void dump(zuPackWriter& writer, int depth);

  // Counting. A null matter is a no-op; the release that reaches zero destroys the object.
  void grab() { refCount_.fetch_add(1); }
  // One more count only while somebody holds the object: false once the count has reached zero (a
  // matter on its way out is never handed out again).
  bool tryGrab() {
    int32_t count = refCount_.load();
    while (count > 0)
      if (refCount_.compare_exchange_weak(count, count + 1)) return true;
    return false;
  }
  void release();
  int32_t referenceCount() const { return refCount_.load(); }
  uint32_t signature() const { return signature_; }

  static void destroyMatter(zuMatter* matter);
  static void destroyContent(zuMatter* matter);

  template <class T>
  static T* cast(zuMatter* matter);

  // Properties by key through the class chain, own class first.
  zuPackVar getProperty(const zuKey& key);
  bool setProperty(const zuKey& key, const zuPackVar& value);
  zuPropertyAccessor findPropertyHandle(const zuKey& key);
  const zuPropertyDescriptor* findPropertyDescription(const zuKey& key);
  template <class F>
  void forEachProperty(F&& fn);

  // Fills the class's table once per database generation (run by each class's constructor).
  template <class T>
  static void ensurePropertyTable();
  static void registerProperties(zuPropertyTable* table);

  // Introspection helpers behind the "keys" and "uispecs" properties.
  static void keys(zuMatter* matter, const zuPackVar& args, zuPackWriter& writer, bool* ok = nullptr);
  static void uiSpecsToPack(zuMatter* matter, zuPackWriter& writer);

  // Live matters: addresses that arrive in packs are resolved only through this registry, and only
  // while the matter is held by somebody (a count above zero); the result holds its own reference.
  static zuGrab<zuMatter> resolveLive(uint64_t address);
  static bool isLive(const void* address);

  // Pack forms. fromPack reads the {"type": "MATTER", "addr": ...} reference: 0 with the live object
  // (or null for a null value or a missing address), kRefusedAddress (logged) for a reference whose
  // address is not a live, held matter, -1 for anything else.
  static constexpr int kRefusedAddress = -2;
  static int fromPack(const zuPackVar& value, zuGrab<zuMatter>* dest);
  static void writeToPack(zuPackWriter& writer, zuMatter* matter, int depth);
  static zuPackVar dumpToPack(zuMatter* matter, int depth);
  static void writeReference(zuPackWriter& writer, zuMatter* matter);
  static zuPackVar referenceToPack(zuMatter* matter);
  // The object a received debug form designates: tag = its class name, value = the address or
  // {"this": address}. Null unless the address is a live, held matter of exactly that class.
  static zuGrab<zuMatter> fromPackVar(const zuPackVar& value);

private:
  static void ensureTableFor_(const TypeInfo* info, void (*fill)(zuPropertyTable*));

  std::atomic<int32_t> refCount_{0};
  uint32_t signature_ = kSignature;
};

bool zuIsKindOf(const zuMatter* matter, const zuMatter::TypeInfo* info);

// Writes the 30-byte reference dictionary {"type": "MATTER", "addr": address} (null for a null
// matter) as one value of the writer.
void zuWriteMatterRef(zuPackWriter& writer, const zuMatter* matter);
// The same reference as a value of its own.
zuPackVar zuMatterRefValue(const zuMatter* matter);

// A STRING value that points into the interned record: valid while somebody holds the string. Empty
// for the empty string.
zuPackVar zuInternedValue(const zuInternedString& text);

// Sits between every class T and its base, and gives T its type record.
template <class T, class Base>
class zuMatterTrait : public Base {
public:
  using Base::Base;
  static const zuMatter::TypeInfo* getTypeInfoStatic() {
    static const zuMatter::TypeInfo info(Base::getTypeInfoStatic(), __PRETTY_FUNCTION__);
    return &info;
  }
  const zuMatter::TypeInfo* getTypeInfo() const override { return getTypeInfoStatic(); }
};

template <class T>
T* zuMatter::cast(zuMatter* matter) {
  return zuIsKindOf(matter, T::getTypeInfoStatic()) ? static_cast<T*>(matter) : nullptr;
}

// The generation is checked and recorded under the database's lock, and recorded only once the table
// is full, so objects made on other threads meanwhile wait for the table instead of finding it half
// made.
template <class T>
void zuMatter::ensurePropertyTable() {
  static std::atomic<uint32_t> remembered{0};
  zuPropertyDatabase* db = zuPropertyDatabase::instance();
  if (!db) return;
  const uint32_t g = db->generation();
  if (remembered.load(std::memory_order_acquire) == g) return;
  auto guard = db->lock();
  if (remembered.load(std::memory_order_relaxed) == g) return;
  ensureTableFor_(T::getTypeInfoStatic(), &T::registerProperties);
  remembered.store(g, std::memory_order_release);
}

template <class F>
void zuMatter::forEachProperty(F&& fn) {
  zuPropertyDatabase* db = zuPropertyDatabase::instance();
  if (!db) return;
  auto guard = db->lock();
  for (const TypeInfo* r = getTypeInfo(); r; r = r->base()) {
    if (zuPropertyTable* table = db->findTable(r->key())) table->forEach(fn);
  }
}

}  // namespace zu::sg
