#include "zu/sg/matter.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "zu/foundation/assert.h"
#include "zu/foundation/crc.h"
#include "zu/foundation/log.h"
#include "zu/pack/packwriter.h"
#include "zu/sg/node.h"
#include "zu/sg/piece.h"

namespace zu::sg {

namespace {

// The type-record list. Made before the first record, so it outlives every static record.
struct TypeRegistry {
  std::mutex mutex;
  zuMatter::TypeInfo* head = nullptr;
};
TypeRegistry& typeRegistry() {
  static TypeRegistry registry;
  return registry;
}

// Every constructed matter, by address. Never destroyed: matters may outlive static destruction. Built
// in static storage, and its table let go whenever the last matter ends, so the exit's leak report
// does not count it.
struct LiveRegistry {
  std::mutex mutex;
  std::unordered_set<const void*> live;
};
LiveRegistry& liveRegistry() {
  alignas(LiveRegistry) static unsigned char storage[sizeof(LiveRegistry)];
  static LiveRegistry* registry = new (storage) LiveRegistry;
  return *registry;
}

size_t cappedLength(const char* s, size_t cap) {
  size_t n = 0;
  while (n < cap && s[n]) ++n;
  return n;
}

constexpr uint32_t kKeyType = 0x8CDE5729;    // "type"
constexpr uint32_t kKeyAddr = 0x529A9235;    // "addr"
constexpr uint32_t kMatterText = 0x40265CE9;  // "MATTER"

}  // namespace

// Signature texts: the MSVC form "...<class zu::sg::zuPiece,class zu::sg::zuMatter>::getTypeInfoStatic",
// the form that lists arguments after "CLASS =" separated by ';', and the g++ form
// "... [with T = zu::sg::zuPiece; Base = zu::sg::zuMatter]". Each keeps the class name after its last
// namespace separator, cut at a blank and without the "zu" or "tov" prefix.
void zuMatter::TypeInfo::parseName(const char* s, char out[64]) {
  std::memset(out, 0, 64);
  if (!s || !*s) return;
  std::string candidate;
  bool takeAfterColon = true;
  auto cutAt = [](std::string& text, char first, char second) {
    size_t p = text.find(first);
    if (p == std::string::npos && second) p = text.find(second);
    if (p != std::string::npos) text.resize(p);
  };
  if (const char* marker = std::strstr(s, "CLASS =")) {
    const char* p = marker + cappedLength(marker, 8);
    candidate.assign(p, cappedLength(p, 1023));
    cutAt(candidate, ';', ',');
  } else if (const char* with = std::strstr(s, "[with T = ")) {
    const char* p = with + 10;
    candidate.assign(p, cappedLength(p, 1023));
    cutAt(candidate, ';', ']');
  } else if (const char* lt = std::strchr(s, '<')) {
    const char* p = lt + 1;
    candidate.assign(p, cappedLength(p, 1023));
    cutAt(candidate, ',', 0);
  } else {
    candidate = s;
    takeAfterColon = false;
  }
  if (takeAfterColon) {
    const size_t colon = candidate.rfind(':');
    if (colon != std::string::npos) {
      candidate.erase(0, colon + 1);
    } else {
      const size_t blank = candidate.find(' ');
      if (blank != std::string::npos) candidate.erase(0, blank + 1);
    }
  }
  if (candidate.size() > 63) candidate.resize(63);
  const size_t blank = candidate.find(' ');
  if (blank != std::string::npos) candidate.resize(blank);
  if (candidate.compare(0, 2, "zu") == 0) {
    candidate.erase(0, 2);
  } else if (candidate.compare(0, 3, "tov") == 0) {
    candidate.erase(0, 3);
  }
  std::memcpy(out, candidate.data(), candidate.size());
}

zuMatter::TypeInfo::TypeInfo(const TypeInfo* base, const char* signature) : base_(base) {
  parseName(signature, name_);
  const size_t n = std::strlen(name_);
  nameCrc_ = n ? zuCrc32(name_, n) : 0;
  TypeRegistry& r = typeRegistry();
  std::lock_guard<std::mutex> guard(r.mutex);
  next_ = r.head;
  r.head = this;
}

zuMatter::TypeInfo::~TypeInfo() {
  TypeRegistry& r = typeRegistry();
  std::lock_guard<std::mutex> guard(r.mutex);
  for (TypeInfo** link = &r.head; *link; link = &(*link)->next_) {
    if (*link == this) {
      *link = next_;
      next_ = nullptr;
      return;
    }
  }
  zuAssertionFailure("!\"<zuMatter::TypeInfo::~TypeInfo()> 実装バグ\"", __FILE__, __LINE__);
}

void zuMatter::TypeInfo::setName(const char* text) {
  std::memset(name_, 0, sizeof(name_));
  if (!text || !*text) {
    nameCrc_ = 0;
    return;
  }
  std::memcpy(name_, text, cappedLength(text, 63));
  nameCrc_ = zuCrc32(text, std::strlen(text));
}

const zuMatter::TypeInfo* zuMatter::TypeInfo::find(const zuKey& key) {
  TypeRegistry& r = typeRegistry();
  std::lock_guard<std::mutex> guard(r.mutex);
  for (const TypeInfo* t = r.head; t; t = t->next_)
    if (t->nameCrc_ == key.hash) return t;
  return nullptr;
}

bool zuIsKindOf(const zuMatter* matter, const zuMatter::TypeInfo* info) {
  if (!matter || !info) return false;
  for (const zuMatter::TypeInfo* r = matter->getTypeInfo(); r; r = r->base())
    if (r == info) return true;
  return false;
}

const zuMatter::TypeInfo* zuMatter::getTypeInfoStatic() {
  static const TypeInfo info(nullptr, "Matter");
  return &info;
}

zuMatter::zuMatter() {
  {
    LiveRegistry& r = liveRegistry();
    std::lock_guard<std::mutex> guard(r.mutex);
    r.live.insert(this);
  }
  ensurePropertyTable<zuMatter>();
}

zuMatter::~zuMatter() {
  LiveRegistry& r = liveRegistry();
  std::lock_guard<std::mutex> guard(r.mutex);
  r.live.erase(this);
  if (r.live.empty()) std::unordered_set<const void*>().swap(r.live);
}

zuPackVar zuMatter::getPropertyFallback(const zuKey&) { return zuPackVar(); }
bool zuMatter::setPropertyFallback(const zuKey&, const zuPackVar&) { return false; }

void zuMatter::dump(zuPackWriter& writer, int) {
  writer.writeKey(zuKey("this"));
  writer.writeUInt(uint64_t(reinterpret_cast<uintptr_t>(this)));
}

void zuMatter::release() {
  if (refCount_.fetch_sub(1) == 1) destroyMatter(this);
}

void zuMatter::destroyMatter(zuMatter* matter) {
  if (!matter) return;
  destroyContent(matter);
  delete matter;
}

void zuMatter::destroyContent(zuMatter* matter) {
  if (!matter) return;
  if (zuPiece* piece = cast<zuPiece>(matter)) {
    piece->destroy();
  } else if (zuNode* node = cast<zuNode>(matter)) {
    node->destroy();
  }
}

zuGrab<zuMatter> zuMatter::resolveLive(uint64_t address) {
  if (!address) return nullptr;
  LiveRegistry& r = liveRegistry();
  std::lock_guard<std::mutex> guard(r.mutex);
  const void* p = reinterpret_cast<const void*>(uintptr_t(address));
  if (!r.live.count(p)) return nullptr;
  // The destructor takes this lock before the memory goes, so the object is readable here. A count
  // of zero is a matter nobody holds, possibly in its destruction: never revive it.
  zuMatter* m = const_cast<zuMatter*>(static_cast<const zuMatter*>(p));
  if (m->signature_ != kSignature) return nullptr;
  int32_t count = m->refCount_.load();
  while (count > 0) {
    if (m->refCount_.compare_exchange_weak(count, count + 1)) {
      zuGrab<zuMatter> held(m);  // one more, then drop the one taken above
      m->refCount_.fetch_sub(1);
      return held;
    }
  }
  return nullptr;
}

bool zuMatter::isLive(const void* address) {
  LiveRegistry& r = liveRegistry();
  std::lock_guard<std::mutex> guard(r.mutex);
  return r.live.count(address) != 0;
}

void zuMatter::ensureTableFor_(const TypeInfo* info, void (*fill)(zuPropertyTable*)) {
  zuPropertyDatabase* db = zuPropertyDatabase::instance();
  if (!db) return;
  auto guard = db->lock();
  zuPropertyTable* table = nullptr;
  if (db->getTable(zuInternedString(info->name()), &table) && table) fill(table);
}

const zuPropertyDescriptor* zuMatter::findPropertyDescription(const zuKey& key) {
  zuPropertyDatabase* db = zuPropertyDatabase::instance();
  if (!db) return nullptr;
  auto guard = db->lock();
  for (const TypeInfo* r = getTypeInfo(); r; r = r->base()) {
    if (zuPropertyTable* table = db->findTable(r->key()))
      if (const zuPropertyDescriptor* d = table->find(key)) return d;
  }
  return nullptr;
}

zuPackVar zuMatter::getProperty(const zuKey& key) {
  const zuPropertyDescriptor* d = findPropertyDescription(key);
  if (d && d->getter) return d->getter(this, d);
  return getPropertyFallback(key);
}

bool zuMatter::setProperty(const zuKey& key, const zuPackVar& value) {
  const zuPropertyDescriptor* d = findPropertyDescription(key);
  if (d && d->setter) {
    d->setter(this, d, value);
    return true;
  }
  return setPropertyFallback(key, value);
}

zuPropertyAccessor zuMatter::findPropertyHandle(const zuKey& key) {
  const zuPropertyDescriptor* d = findPropertyDescription(key);
  return d ? zuPropertyAccessor(this, d) : zuPropertyAccessor();
}

// ---- Pack forms -------------------------------------------------------------------------------

void zuWriteMatterRef(zuPackWriter& writer, const zuMatter* matter) {
  if (!matter) {
    writer.writeNull();
    return;
  }
  uint8_t bytes[30] = {0xAD, 0x02, 0x87, 0x29, 0x57, 0xDE, 0x8C, 0xA6, 'M', 'A', 'T', 'T', 'E',
                       'R',  0x00, 0x87, 0x35, 0x92, 0x9A, 0x52, 0xE1};
  const uint64_t address = uint64_t(reinterpret_cast<uintptr_t>(matter));
  for (int i = 0; i < 8; ++i) bytes[21 + i] = uint8_t(address >> (8 * i));
  bytes[29] = 0x85;
  writer.writePackVar(zuPackVar::fromBytes(bytes, sizeof(bytes)));
}

zuPackVar zuMatterRefValue(const zuMatter* matter) {
  return zuPackVar::fromWriter([&](zuPackWriter& w) { zuWriteMatterRef(w, matter); });
}

zuPackVar zuInternedValue(const zuInternedString& text) {
  if (!text) return zuPackVar();
  const zuInternedRecord* rec = text.record();
  const uint8_t* token = &rec->code;
  return zuPackVar(token, token + 2 + rec->length);
}

int zuMatter::fromPack(const zuPackVar& value, zuGrab<zuMatter>* dest) {
  if (!dest) {
    zuAssertionFailure("dest", __FILE__, __LINE__);
    return -1;
  }
  dest->reset();
  if (!value.cursor() || value.type() == zuPackTypes::END) return -1;
  if (value.isNull()) return 0;
  if (!value.isDict()) return -1;
  uint32_t typeCrc = 0;
  uint64_t address = 0;
  for (zuPackVar it = value.begin(); it.isok(); ++it) {
    const uint32_t k = it.key().hash;
    if (k == kKeyType) {
      const char* text = it.value().toString();
      typeCrc = (text && *text) ? zuCrc32(text, std::strlen(text)) : 0;
    } else if (k == kKeyAddr) {
      address = it.value().toUInt();
    }
  }
  if (typeCrc != kMatterText) return -1;
  if (!address) return 0;
  *dest = resolveLive(address);
  if (!*dest) {
    zuLogWarn("<zuMatter::fromPack()> refused address 0x%llx: no live matter", (unsigned long long)address);
    return kRefusedAddress;
  }
  return 0;
}

void zuMatter::writeToPack(zuPackWriter& writer, zuMatter* matter, int depth) {
  if (!matter) {
    writer.setTag(zuKey("Matter"));
    writer.writeNull();
    return;
  }
  const TypeInfo* info = matter->getTypeInfo();
  writer.setTag(info->nameCrc() ? info->key() : zuKey());
  const uint64_t address = uint64_t(reinterpret_cast<uintptr_t>(matter));
  zuNode* node = cast<zuNode>(matter);
  zuPiece* piece = node ? nullptr : cast<zuPiece>(matter);
  if (depth != 0) {
    writer.beginDict();
    matter->dump(writer, depth);
    writer.end();
  } else if (node || piece) {
    writer.beginDict();
    writer.writeKey(zuKey("this"));
    writer.writeUInt(address);
    writer.writeKey(zuKey("path"));
    writer.writeString((node ? node->path() : piece->path()).str());
    writer.end();
  } else {
    writer.writeUInt(address);
  }
}

zuPackVar zuMatter::dumpToPack(zuMatter* matter, int depth) {
  return zuPackVar::fromWriter([&](zuPackWriter& w) { writeToPack(w, matter, depth); });
}

void zuMatter::writeReference(zuPackWriter& writer, zuMatter* matter) {
  if (!zuASSERT(matter)) {
    writer.writeNull();
    return;
  }
  const TypeInfo* info = matter->getTypeInfo();
  writer.setTag(info->nameCrc() ? info->key() : zuKey());
  writer.beginDict();
  writer.writeKey(zuKey("this"));
  writer.writeUInt(uint64_t(reinterpret_cast<uintptr_t>(matter)));
  writer.end();
}

zuPackVar zuMatter::referenceToPack(zuMatter* matter) {
  return zuPackVar::fromWriter([&](zuPackWriter& w) { writeReference(w, matter); });
}

zuGrab<zuMatter> zuMatter::fromPackVar(const zuPackVar& value) {
  const zuKey tag = value.tag();
  if (tag.hash == 0) return nullptr;
  uint64_t address = value.isFixed() ? value.toUInt() : 0;
  if (!address && value.isDict()) address = value.findValue(zuKey("this")).toUInt();
  if (!address) return nullptr;
  zuGrab<zuMatter> matter = resolveLive(address);
  if (!matter) return nullptr;
  if (matter->getTypeInfo()->nameCrc() != tag.hash) return nullptr;
  return matter;
}

// ---- Introspection properties ------------------------------------------------------------------

namespace {

zuPackVar addrGetter(zuMatter* m, const zuPropertyDescriptor*) {
  return zuPackVar::fromWriter([&](zuPackWriter& w) { w.writeUInt(uint64_t(reinterpret_cast<uintptr_t>(m))); });
}
zuPackVar classGetter(zuMatter* m, const zuPropertyDescriptor*) {
  return zuPackVar::fromWriter([&](zuPackWriter& w) { w.writeString(m->getTypeInfo()->name()); });
}
zuPackVar uiSpecsGetter(zuMatter* m, const zuPropertyDescriptor*) {
  return zuPackVar::fromWriter([&](zuPackWriter& w) { zuMatter::uiSpecsToPack(m, w); });
}
zuPackVar dumpMethod(zuMatter* m, const zuPropertyDescriptor*, const zuPackVar&) {
  return zuMatter::dumpToPack(m, 1);
}

struct FlagName {
  const char* name;
  uint32_t bit;
};
constexpr FlagName kFlagNames[] = {
    {"readable", zuPropertyFlags::READABLE},   {"writable", zuPropertyFlags::WRITABLE},
    {"callable", zuPropertyFlags::CALLABLE},   {"hidden", zuPropertyFlags::HIDDEN},
    {"serializable", zuPropertyFlags::SERIALIZABLE}, {"animatable", zuPropertyFlags::ANIMATABLE},
};

// The descriptions the keys method lists, in their final order; false after a logged argument error.
bool collectKeys(zuMatter* m, const zuPackVar& args, std::vector<const zuPropertyDescriptor*>& out) {
  zuPropertyFilter filter;
  const bool hasArgs = args.isDict();
  if (hasArgs) {
    for (const FlagName& f : kFlagNames) {
      const zuPackVar v = args.findValue(zuKey(f.name));
      if (!v.isBool() && !v.isFixed()) continue;
      const int64_t n = v.toInt(-1);
      if (n == 1) filter.required |= f.bit;
      if (n == 0) filter.excluded |= f.bit;
    }
  }
  const char* typeText = hasArgs ? args.findValue(zuKey("type")).toString() : nullptr;
  if (typeText && *typeText) {
    int code = -1;
    for (int t = 1; t <= 7; ++t)
      if (std::strcmp(typeText, zuPropertyTypeName(t)) == 0) code = t;
    if (code < 0) {
      zuLogError("<zuMatter.keys()> 不明なタイプが指定されました(%s)", typeText);
      return false;
    }
    filter.type = uint8_t(code);
  }
  m->forEachProperty([&](const zuPropertyDescriptor* d) {
    if ((d->flags & filter.required) == filter.required && (d->flags & filter.excluded) == 0 &&
        (filter.type == 0 || filter.type == d->type))
      out.push_back(d);
  });
  const char* orderBy = hasArgs ? args.findValue(zuKey("orderBy")).toString() : nullptr;
  if (out.size() >= 2 && orderBy && *orderBy) {
    if (std::strcmp(orderBy, "ORDER") == 0) {
      std::sort(out.begin(), out.end(), [](auto* a, auto* b) { return a->order < b->order; });
    } else if (std::strcmp(orderBy, "NAME") == 0) {
      std::sort(out.begin(), out.end(),
                [](auto* a, auto* b) { return zuInternedString::compare(a->name, b->name) < 0; });
    } else {
      zuLogError("<zuMatter.keys()> 不明なソート順が指定されました(%s)", orderBy);
      return false;
    }
  }
  return true;
}

zuPackVar keysMethod(zuMatter* m, const zuPropertyDescriptor*, const zuPackVar& args) {
  std::vector<const zuPropertyDescriptor*> kept;
  if (!collectKeys(m, args, kept)) return zuPackVar();
  return zuPackVar::fromWriter([&](zuPackWriter& w) {
    w.beginList();
    for (const zuPropertyDescriptor* d : kept) w.writeString(d->name.str());
    w.end();
  });
}

int compareText(const char* a, size_t la, const char* b, size_t lb) {
  const int c = std::memcmp(a, b, std::min(la, lb));
  if (c) return c;
  return la < lb ? -1 : (la > lb ? 1 : 0);
}

}  // namespace

void zuMatter::keys(zuMatter* matter, const zuPackVar& args, zuPackWriter& writer, bool* ok) {
  std::vector<const zuPropertyDescriptor*> kept;
  const bool good = matter && collectKeys(matter, args, kept);
  if (ok) *ok = good;
  if (!good) return;
  writer.beginList();
  for (const zuPropertyDescriptor* d : kept) writer.writeString(d->name.str());
  writer.end();
}

void zuMatter::uiSpecsToPack(zuMatter* matter, zuPackWriter& writer) {
  std::vector<std::pair<const zuPropertyDescriptor*, zuPackVar>> pairs;
  if (matter) {
    matter->forEachProperty([&](const zuPropertyDescriptor* d) {
      if ((d->flags & zuPropertyFlags::HIDDEN) || !d->getter || !d->uiSpec) return;
      pairs.emplace_back(d, d->uiSpec(matter, d));
    });
  }
  auto sortName = [](const std::pair<const zuPropertyDescriptor*, zuPackVar>& p) {
    const char* path = p.second.findValue(zuKey("path")).toString();
    return path ? std::string(path) : std::string(p.first->name.str(), size_t(p.first->name.length()));
  };
  std::stable_sort(pairs.begin(), pairs.end(), [&](const auto& a, const auto& b) {
    if (a.first->order != b.first->order) return a.first->order < b.first->order;
    const std::string ta = sortName(a), tb = sortName(b);
    return compareText(ta.data(), ta.size(), tb.data(), tb.size()) < 0;
  });
  writer.beginList();
  for (const auto& [d, spec] : pairs) {
    writer.beginDict();
    writer.writeKey(zuKey("path"));
    writer.writeString(d->name.str());
    writer.writeKey(zuKey("label"));
    writer.writeString(d->label ? d->label.str() : d->name.str());
    writer.writeKey(zuKey("order"));
    writer.writeInt(d->order);
    writer.writeKey(zuKey("type"));
    writer.writeString(zuPropertyTypeName(d->type));
    writer.writeKey(zuKey("readonly"));
    writer.writeBool((d->flags & zuPropertyFlags::READABLE) && !(d->flags & zuPropertyFlags::WRITABLE));
    if (spec.isDict())
      for (zuPackVar it = spec.begin(); it.isok(); ++it) writer.writeItem(it.key(), it.value());
    writer.end();
  }
  writer.end();
}

void zuMatter::registerProperties(zuPropertyTable* table) {
  zuPropertyDescriptor addr("addr", zuPropertyType::INT, addrGetter, nullptr);
  addr.flags |= zuPropertyFlags::HIDDEN;
  addr.order = INT32_MIN;
  table->add(addr);
  zuPropertyDescriptor cls("class", zuPropertyType::STRING, classGetter, nullptr);
  cls.flags |= zuPropertyFlags::SERIALIZABLE | zuPropertyFlags::HIDDEN;
  cls.order = int32_t(0x8000000A);
  table->add(cls);
  zuPropertyDescriptor specs("uispecs", zuPropertyType::COMPOUND, uiSpecsGetter, nullptr);
  specs.flags |= zuPropertyFlags::HIDDEN;
  table->add(specs);
  table->add(zuPropertyDescriptor("dump", dumpMethod));
  table->add(zuPropertyDescriptor("keys", keysMethod));
}

}  // namespace zu::sg
