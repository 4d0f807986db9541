#pragma once

// Motion sources: one loaded ".take" file shared by everything that plays it, found through the
// motion-source cache (which loads each take once and keeps no count of its own: a source leaves the
// cache when its last holder releases it).

#include <atomic>
#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "zu/foundation/internedstring.h"
#include "zu/foundation/memorybuffer.h"
#include "zu/foundation/reference.h"
#include "zu/foundation/singleton.h"
#include "zu/gfx/take.h"
#include "zu/sg/matter.h"

namespace zu::gfw {

class zuMotionSource;

class zuIMotionSourceCache {
public:
  virtual ~zuIMotionSourceCache() { zuStonPtr<zuIMotionSourceCache>::clear(this); }
  // The cached source of an absolute ".take" path, or null.
  virtual zuGrab<zuMotionSource> findMotionSource(const char* path) = 0;
  // The source of an animation file: its path made absolute with ".take" appended, loaded once.
  virtual zuGrab<zuMotionSource> loadMotionSource(const char* path) = 0;
  // Drops the entry of the source's path only when it is this very source.
  virtual void removeMotionSource(zuMotionSource* source) = 0;

protected:
  zuIMotionSourceCache() { zuStonPtr<zuIMotionSourceCache>::set(this); }
};

// The graphics manager's cache. Hands out a source only while somebody holds it and only for the
// path asked for (entries are found by the path's CRC-32).
class zuMotionSourceCache final : public zuIMotionSourceCache, public zuMemoryAllocatable<zuMotionSourceCache> {
public:
  using zuMemoryAllocatable<zuMotionSourceCache>::operator new;
  using zuMemoryAllocatable<zuMotionSourceCache>::operator delete;

  zuGrab<zuMotionSource> findMotionSource(const char* path) override;
  zuGrab<zuMotionSource> loadMotionSource(const char* path) override;
  void removeMotionSource(zuMotionSource* source) override;
  size_t size();

private:
  zuGrab<zuMotionSource> findLocked_(const zuInternedString& path);

  std::mutex mutex_;
  // By the path's CRC-32; paths of one CRC each keep an entry of their own.
  std::unordered_multimap<uint32_t, zuMotionSource*> entries_;
};

class zuMotionSource : public zu::sg::zuMatter {
public:
  // Loads a take file (".take" appended unless the path ends in it); null, with a line, when the
  // file is missing or no take.
  static zuGrab<zuMotionSource> load(const char* path);

  ~zuMotionSource() override;
  static const TypeInfo* getTypeInfoStatic();
  const TypeInfo* getTypeInfo() const override { return getTypeInfoStatic(); }
  static void registerProperties(zu::sg::zuPropertyTable* table);
  void dump(zuPackWriter& writer, int depth) override;

  // Refused with a warning while a player uses the source.
  void setRepeat(bool repeat);
  void setLayerId(int32_t layerId);
  void beginUse() { busyCount_.fetch_add(1); }
  void endUse();

  bool createCurveData(const char* name, const zuPackVar& curve);
  bool updateCurveData(const char* name, const zuPackVar& curve);
  bool destroyCurveData(const char* name);
  bool hasCurveData(const char* name) const;

  const zuInternedString& path() const { return path_; }
  zu::gfx::scene::zuTake* take() const { return take_.get(); }
  const zuPackVar& extraData() const { return extraData_; }
  int32_t startTick() const { return startTick_; }
  int32_t durationTick() const { return durationTick_; }
  int32_t layerId() const { return layerId_; }
  bool repeat() const { return repeat_; }
  int32_t busyCount() const { return busyCount_.load(); }

private:
  zuMotionSource();
  void fill_(const void* data, size_t size);

  zuInternedString path_;
  zuGrab<zu::gfx::scene::zuTake> take_;
  zuPackVar extraData_;   // a copy of the pack's "extradata" value; empty without one
  int32_t startTick_ = 0;
  int32_t durationTick_ = 0;
  int32_t layerId_ = 0;
  bool repeat_ = true;
  std::atomic<int32_t> busyCount_{0};
};

}  // namespace zu::gfw
