// Timeline loads: a ".zutimeline" or motion path becomes a timeline source on a loader worker. The
// game's build has no timeline-source loader, so its timeline loads finish without an object.
#include "tov_handle.h"
#include "zu/tml/timelinesource.h"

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
