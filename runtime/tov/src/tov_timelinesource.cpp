// Timeline sources for the host: a ".zutimeline" or motion path becomes a timeline source on a
// loader worker, and the notify clips of a loaded source are added and listed through its handle. The
// game's build has no timeline-source loader, so its timeline loads finish without an object.
#include "runtime/tov/src/tov_handle.h"
#include "runtime/tov/src/tov_packcursor.h"
#include "zu/foundation/log.h"
#include "zu/pack/packapi.h"
#include "zu/tml/timelinesource.h"
#include "zu/tov/timelineplayer.h"

tovResourceBuilder tovTimelineSourceBuilder() {
#if defined(TOV_RODUVA)
  return {};
#else
  return tovResourceBuilder{[](tovInstanceData*, const char* path) -> zuGrab<zu::sg::zuMatter> {
                              zuGrab<zu::tml::zuTimelineSource> source = zu::tml::zuTimelineSource::loadFromFile(path);
                              return zuGrab<zu::sg::zuMatter>(source.get());
                            },
                            {}};
#endif
}

namespace {

// The handle's timeline source, held for the call; null (logged) when it holds none.
zuGrab<zu::tml::zuTimelineSource> timelineOf(tovHandleData* handle) {
  zuGrab<zu::tml::zuTimelineSource> source;
  if (handle) {
    tovHandleLock hold(handle);
    source = zu::sg::zuMatter::cast<zu::tml::zuTimelineSource>(handle->target);
  }
  if (!source) zuLogError("<TimelineSource::foreachNotifyClip()> target is null");
  return source;
}

}  // namespace

void tovTimelineSource_addNotifyClip(tovHandleData* handle, const void* packed) {
  zuGrab<zu::tml::zuTimelineSource> source = timelineOf(handle);
  if (!source) return;
  // Exactly the value's bytes, so that the source's copy reads within known bounds; an unreadable
  // value gives a clip without parameter.
  zuPackVar value;
  if (const zuPackVar at = tovRawPackValue(packed); at.cursor()) {
    if (const uint8_t* after = pack_skip_value(at.cursor(), at.end()))
      value = zuPackVar::copyOf(at.cursor(), size_t(after - at.cursor()));
  }
  source->addNotifyClip(value);
}

void tovTimelineSource_foreachNotifyClip(tovHandleData* handle, const zuCallback<int(tov::PackVar)>& callback) {
  zuGrab<zu::tml::zuTimelineSource> source = timelineOf(handle);
  if (!source || !callback) return;
  source->foreachNotifyClip(
      zuCallback<bool(const zuPackVar&)>([&callback](const zuPackVar& clip) { return callback(tovHostValue(clip)) != 0; }));
}
