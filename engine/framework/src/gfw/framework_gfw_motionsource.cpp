/*
 * Loads ".take" motion files into reference-counted sources and shares each one between callers
 * that ask for the same absolute path. The cache keeps plain pointers and no reference of its own,
 * so a source lives as long as its holders do and takes its entry out in its destructor. A load
 * goes from the path lookup through the file check to fill_, which copies the take's timing, layer
 * and repeat flag into the source. While busyCount_ is not zero, the repeat and layer setters
 * refuse changes. The property functions give generic code access to the same values by name.
 */
#include "zu/gfw/motionsource.h"

#include <cstring>
#include <string>

#include "zu/foundation/assert.h"
#include "zu/foundation/log.h"
#include "zu/fs/fileprovider.h"
#include "zu/fs/path.h"
#include "zu/pack/packfile.h"
#include "zu/pack/packformat.h"
#include "zu/pack/packwriter.h"

namespace zu::gfw {

namespace {

constexpr size_t kPathCapacity = 1024;

std::string absolutePath(const char* path) {
  char buffer[kPathCapacity] = {};
  zuPath::absolute(buffer, path ? path : "", sizeof buffer);
  return buffer;
}

zuPackVar repeatGetter(zu::sg::zuMatter* o, const zu::sg::zuPropertyDescriptor*) {
  // An object of another type yields an empty variant here, and the setters ignore it.
  zuMotionSource* s = zu::sg::zuMatter::cast<zuMotionSource>(o);
  if (!s) return zuPackVar();
  const bool v = s->repeat();
  return zuPackVar::fromWriter([v](zuPackWriter& w) { w.writeBool(v); });
}
void repeatSetter(zu::sg::zuMatter* o, const zu::sg::zuPropertyDescriptor*, const zuPackVar& value) {
  if (zuMotionSource* s = zu::sg::zuMatter::cast<zuMotionSource>(o)) s->setRepeat(value.toBool(false));
}
zuPackVar layerGetter(zu::sg::zuMatter* o, const zu::sg::zuPropertyDescriptor*) {
  zuMotionSource* s = zu::sg::zuMatter::cast<zuMotionSource>(o);
  if (!s) return zuPackVar();
  const int32_t v = s->layerId();
  return zuPackVar::fromWriter([v](zuPackWriter& w) { w.writeInt(v); });
}
void layerSetter(zu::sg::zuMatter* o, const zu::sg::zuPropertyDescriptor*, const zuPackVar& value) {
  zuMotionSource* s = zu::sg::zuMatter::cast<zuMotionSource>(o);
  if (!s) return;
  const int type = value.type();
  // Other value types leave the layer as it was; the current layer is also the fallback handed to
  // toInt.
  if (type == zuPackTypes::INT || type == zuPackTypes::UINT) s->setLayerId(int32_t(value.toInt(s->layerId())));
}
zuPackVar durationGetter(zu::sg::zuMatter* o, const zu::sg::zuPropertyDescriptor*) {
  zuMotionSource* s = zu::sg::zuMatter::cast<zuMotionSource>(o);
  if (!s) return zuPackVar();
  const int32_t v = s->durationTick();
  return zuPackVar::fromWriter([v](zuPackWriter& w) { w.writeInt(v); });
}
zuPackVar filenameGetter(zu::sg::zuMatter* o, const zu::sg::zuPropertyDescriptor*) {
  zuMotionSource* s = zu::sg::zuMatter::cast<zuMotionSource>(o);
  if (!s) return zuPackVar();
  const std::string path = s->path().str();
  // The lambda refers to the local string, so it has to run before this function returns.
  return zuPackVar::fromWriter([&path](zuPackWriter& w) { w.writeString(path.c_str()); });
}

}  // namespace

// ---- the cache ----------------------------------------------------------------------------------

zuGrab<zuMotionSource> zuMotionSourceCache::findLocked_(const zuInternedString& path) {
  // The caller must hold mutex_. Different paths can share a hash, so the whole range is searched.
  const auto [first, last] = entries_.equal_range(path.hash());
  for (auto it = first; it != last; ++it) {
    zuMotionSource* source = it->second;
    // Another path of the same CRC-32 is no hit; a source whose last holder let go is on its way out.
    if (std::strcmp(source->path().str(), path.str()) != 0 || !source->tryGrab()) continue;
    // tryGrab took one reference and held takes its own, so the first is given back. That release
    // cannot be the last one, which matters because the destructor would lock mutex_ again through
    // removeMotionSource.
    zuGrab<zuMotionSource> held(source);
    source->release();
    return held;
  }
  return nullptr;
}

zuGrab<zuMotionSource> zuMotionSourceCache::findMotionSource(const char* path) {
  const zuInternedString key(path ? path : "");
  std::lock_guard<std::mutex> hold(mutex_);
  return findLocked_(key);
}

zuGrab<zuMotionSource> zuMotionSourceCache::loadMotionSource(const char* path) {
  // The path is given without its extension: "walk" becomes the absolute path of "walk.take",
  // which load then leaves as it is.
  const std::string full = absolutePath(path) + ".take";
  if (zuGrab<zuMotionSource> hit = findMotionSource(full.c_str())) return hit;
  // The file is read without the lock, so other lookups need not wait for it. Two threads may
  // therefore load the same path at once, and the second lookup below settles which source is
  // shared.
  zuGrab<zuMotionSource> loaded = zuMotionSource::load(full.c_str());
  if (!loaded) return nullptr;
  // The lock is declared after loaded and so is released before it. When another thread's source
  // wins, loaded is destroyed on return, and its destructor needs this same mutex.
  std::lock_guard<std::mutex> hold(mutex_);
  if (zuGrab<zuMotionSource> other = findLocked_(loaded->path())) return other;
  // A dying source of the same path may keep its entry until its destructor takes it out.
  entries_.emplace(loaded->path().hash(), loaded.get());
  return loaded;
}

void zuMotionSourceCache::removeMotionSource(zuMotionSource* source) {
  if (!source) return;
  std::lock_guard<std::mutex> hold(mutex_);
  // The pointer decides, not the path, since a dying source and its replacement can both have
  // entries under one hash. A source that was never entered, such as the loser of a load race,
  // removes nothing.
  const auto [first, last] = entries_.equal_range(source->path().hash());
  for (auto it = first; it != last; ++it) {
    if (it->second == source) {
      entries_.erase(it);
      return;
    }
  }
}

size_t zuMotionSourceCache::size() {
  std::lock_guard<std::mutex> hold(mutex_);
  return entries_.size();
}

// ---- the source ---------------------------------------------------------------------------------

const zu::sg::zuMatter::TypeInfo* zuMotionSource::getTypeInfoStatic() {
  static const TypeInfo info(zu::sg::zuMatter::getTypeInfoStatic(), "MotionSource");
  return &info;
}

void zuMotionSource::registerProperties(zu::sg::zuPropertyTable* table) {
  using namespace zu::sg::zuPropertyType;
  // A null setter makes the property read-only.
  table->add(zu::sg::zuPropertyDescriptor("filename", STRING, filenameGetter, nullptr));
  table->add(zu::sg::zuPropertyDescriptor("durationTick", INT, durationGetter, nullptr));
  table->add(zu::sg::zuPropertyDescriptor("repeat", INT, repeatGetter, repeatSetter));
  table->add(zu::sg::zuPropertyDescriptor("layerId", INT, layerGetter, layerSetter));
}

zuMotionSource::zuMotionSource() { ensurePropertyTable<zuMotionSource>(); }

zuMotionSource::~zuMotionSource() {
  // This runs while path_ still exists, because the cache finds the entry by its hash. The slot
  // may be empty, and then there is nothing to leave.
  if (zuIMotionSourceCache* cache = zuStonPtr<zuIMotionSourceCache>::slot()) cache->removeMotionSource(this);
  if (busyCount_.load() != 0) zuAssertionFailure("0 == busyCount_ && \"実装バグ\"", __FILE__, __LINE__);
}

// Bypasses the cache, so each successful call makes a new source. A missing, empty or rejected
// file is logged and gives null.
zuGrab<zuMotionSource> zuMotionSource::load(const char* path) {
  std::string full = absolutePath(path);
  const char* extension = zuPath::extension(full.c_str());
  zuShortName16 have, want;
  have.assign(extension ? extension : "");
  want.assign(".take");
  // "walk" becomes "walk.take", and "walk.v2" becomes "walk.v2.take".
  if (!(have == want)) full += ".take";
  zuMemoryBuffer::Handle data;
  zuFileProvider::open(data, full.c_str(), 0, 16);
  if (!data || data->size() == 0 || !zu::gfx::scene::zuTake::checkBinarySource(data->data(), data->size(),
                                                                               full.c_str())) {
    zuLogError("<failed to load motion> '%s'", full.c_str());
    return nullptr;
  }
  zuGrab<zuMotionSource> source(new zuMotionSource);
  source->path_ = zuInternedString(full.c_str());
  source->fill_(data->data(), data->size());
  return source;
}

void zuMotionSource::fill_(const void* data, size_t size) {
  take_ = zuGrab<zu::gfx::scene::zuTake>(new zu::gfx::scene::zuTake);
  take_->load(data, size);
  startTick_ = take_->startTick();
  // The end frame is the last one shown: playback runs one frame (2000 ticks) past its start.
  durationTick_ = take_->endTick() + 2000;
  layerId_ = int32_t(take_->layerId());
  repeat_ = take_->isRepeat();
  const zuPackVar root = zuPackVar::fromBytes(data, size);
  const zuPackVar extra = root.isDict() ? root.find(zuKey("extradata")) : zuPackVar();
  // The copy gives extraData_ its own storage, as the file buffer belongs to load and goes when
  // that returns.
  extraData_ = extra.isok() ? extra.copyToMemory() : zuPackVar();
}

void zuMotionSource::setRepeat(bool repeat) {
  // A refused change only logs a warning; the old value stays and the caller is not told.
  if (busyCount_.load() != 0) {
    zuLogWarn("[%s] 再生中は変更できません: %s", "zu::gfw::zuMotionSource::setRepeat", path_.str());
    return;
  }
  repeat_ = repeat;
}

void zuMotionSource::setLayerId(int32_t layerId) {
  if (busyCount_.load() != 0) {
    zuLogWarn("[%s] 再生中は変更できません: %s", "zu::gfw::zuMotionSource::setLayerId", path_.str());
    return;
  }
  layerId_ = layerId;
}

void zuMotionSource::endUse() {
  // An unmatched call must not push the count below zero: the setters and the destructor test for
  // non-zero, so they would take the source for busy.
  if (busyCount_.load() <= 0) {
    zuAssertionFailure("busyCount_ > 0", __FILE__, __LINE__);
    return;
  }
  busyCount_.fetch_sub(1);
}

bool zuMotionSource::createCurveData(const char* name, const zuPackVar& curve) {
  // Without a take the curve functions answer false, and a null name counts as the empty one.
  return take_ && take_->createCurveData(zuInternedString(name ? name : ""), curve);
}
bool zuMotionSource::updateCurveData(const char* name, const zuPackVar& curve) {
  return take_ && take_->updateCurveData(zuInternedString(name ? name : ""), curve);
}
bool zuMotionSource::destroyCurveData(const char* name) {
  return take_ && take_->destroyCurveData(zuInternedString(name ? name : ""));
}
bool zuMotionSource::hasCurveData(const char* name) const {
  return take_ && take_->hasCurve(zuInternedString(name ? name : ""));
}

void zuMotionSource::dump(zuPackWriter& writer, int depth) {
  zuMatter::dump(writer, depth);
  // The internal state is written at depth 2 only.
  if (depth == 2) {
    writer.writeKey(zuKey("take"));
    writer.writeUInt(uint64_t(reinterpret_cast<uintptr_t>(take_.get())));
    writer.writeKey(zuKey("extradata"));
    // The key is already written and needs a value, hence the explicit null.
    if (extraData_.isok())
      writer.writePackVar(extraData_);
    else
      writer.writeNull();
    writer.writeKey(zuKey("busyCount"));
    writer.writeInt(busyCount_.load());
  }
  writer.writeKey(zuKey("source"));
  writer.writeString(path_.str());
  writer.writeKey(zuKey("start"));
  // Ticks become frames at 60000 ticks and 30 frames a second, rounded toward zero: 120000 ticks
  // give 60, 3000 give 1. The product is 64-bit because 32 bits would overflow above 71582788
  // ticks.
  writer.writeInt(int64_t(startTick_) * 30 / 60000);
  writer.writeKey(zuKey("end"));
  writer.writeInt(int64_t(durationTick_) * 30 / 60000);
  writer.writeKey(zuKey("duration"));
  writer.writeInt(int64_t(durationTick_) * 30 / 60000);
  writer.writeKey(zuKey("layerId"));
  writer.writeInt(layerId_);
  writer.writeKey(zuKey("repeat"));
  writer.writeBool(repeat_);
}

}  // namespace zu::gfw
