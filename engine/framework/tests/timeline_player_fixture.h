#pragma once

// A timeline player on the animator fixture's scene: the player sits on the top node, the actor node
// "actor" carries an actor piece (named "actor"), a transform and the animator, its child "bone" the
// probe piece "joint". Sources are built in memory through the source's own records; notify clips
// carry an integer parameter that the recording handler prints as a letter ('A' + value).

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "engine/framework/tests/animator_fixture.h"
#include "zu/amf/actorpiece.h"
#include "zu/pack/packwriter.h"
#include "zu/sg/transformpiece.h"
#include "zu/tml/timelineplayer.h"
#include "zu/tml/timelinesource.h"

namespace timeline_testing {

using zu::tml::zuTimelineClip;
using zu::tml::zuTimelineData;
using zu::tml::zuTimelinePlayer;
using zu::tml::zuTimelineSource;
using zu::tml::zuTimelineSourceTrack;

#if !defined(TOV_RODUVA)
// A source of `duration` frames built clip by clip.
class SourceBuilder {
public:
  SourceBuilder(int32_t duration, bool repeat, float timeScale = 1.0f) : source(new zuTimelineSource) {
    zuTimelineData* data = zuTimelineData::create();
    data->duration = duration;
    data->repeat = repeat;
    source->setData(data);
    source->setDeltaTimeScale(timeScale);
    source->setName(zuInternedString("mem.zutimeline"));
  }
  int32_t track(std::initializer_list<const char*> targets) {
    auto t = std::make_unique<zuTimelineSourceTrack>();
    for (const char* text : targets) t->targets.push_back(zuInternedString(text));
    source->data()->tracks.push_back(std::move(t));
    return int32_t(source->data()->tracks.size()) - 1;
  }
  template <class T>
  T* clip(int32_t kind, int32_t trackIndex, int32_t frame, int32_t duration) {
    auto c = std::make_unique<T>();
    c->kind = kind;
    c->trackIndex = trackIndex;
    c->frame = frame;
    c->duration = duration;
    T* raw = c.get();
    source->data()->clips.push_back(std::move(c));
    return raw;
  }
  // A notify clip whose parameter is the integer `letter` - 'A'.
  zu::tml::zuNotifyClip* notify(char letter, int32_t trackIndex, int32_t frame, int32_t duration) {
    zu::tml::zuNotifyClip* c = clip<zu::tml::zuNotifyClip>(1, trackIndex, frame, duration);
    c->param = zuPackVar::fromWriter([letter](zuPackWriter& w) { w.writeInt(letter - 'A'); });
    return c;
  }

  zuGrab<zuTimelineSource> source;
};
#endif

class TimelinePlayerFixture : public animator_testing::AnimatorFixture {
protected:
  void SetUp() override {
    AnimatorFixture::SetUp();
    zuGrab<zu::sg::zuTransformPiece> transform = zu::sg::zuTransformPiece::create();
    transform->setOwner(actor_);
    transform_ = transform.get();
    zuGrab<zu::amf::zuActorPiece> actor = zu::amf::zuActorPiece::create();
    actor->setOwner(actor_);
    actorPiece_ = actor.get();
    player_ = zuTimelinePlayer::create();
    player_->setOwner(scene_.get(), true);
  }
  void TearDown() override {
    player_->destroy();
    player_ = nullptr;
    AnimatorFixture::TearDown();
  }

  // Installs the recording handler: each event is "<letter><event>@<frame>".
  void record() {
    player_->setNotifyHandler(zuTimelinePlayer::NotifyHandler([this](tov::NotifyEvent e, const zu::tml::zuNotifyRecord& a) {
      const zuPackVar param = a.param ? zuPackVar::fromBytes(a.param, 16) : zuPackVar();
      const char letter = param.cursor() ? char('A' + param.toInt(-1)) : '-';
      log_.push_back(std::string(1, letter) + std::to_string(int(e)) + "@" + std::to_string(a.frame));
    }));
  }
  // The events since the last call, joined by blanks.
  std::string take() {
    std::string out;
    for (const std::string& s : log_) out += (out.empty() ? "" : " ") + s;
    log_.clear();
    return out;
  }

  static zuShortName16 name(const char* text) { return animator_testing::name16(text); }

  zu::sg::zuTransformPiece* transform_ = nullptr;
  zu::amf::zuActorPiece* actorPiece_ = nullptr;
  zuGrab<zuTimelinePlayer> player_;
  std::vector<std::string> log_;
};

}  // namespace timeline_testing
