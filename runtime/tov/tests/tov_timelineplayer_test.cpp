// The host's timeline player over the engine's player piece: names as 16-byte short names, bindings
// through resource handles, play, seek, stop and queries, triggers, the clip-kind switches, the
// animator, and the notify handler in the host's form; then the two flat notify-clip functions and a
// timeline file played through a running instance. Timeline sources cannot be made in the game's
// build (TOV_RODUVA): there the rows without a source run (the notify conversion is driven through
// the engine handler the player installs).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "engine/foundation/tests/captured_log.h"
#include "engine/framework/tests/timeline_player_fixture.h"
#include "runtime/tov/src/tov_handle.h"
#include "runtime/tov/tests/tov_test_support.h"
#include "zu/foundation/crc.h"
#include "zu/pack/packwriter.h"
#include "zu/tov/pack.h"
#include "zu/tov/timelineplayer.h"

namespace {

using zuTimelinePlayer = zu::tml::zuTimelinePlayer;

// The cast goes through zuMatter first because the host's class is unrelated to the engine's as
// far as the compiler knows: the reinterpretation must start at the zuMatter part of the object,
// whose address may differ from that of the zuTimelinePlayer pointer.
tov::TimelinePlayer* hostPlayerOf(zuTimelinePlayer* p) {
  return reinterpret_cast<tov::TimelinePlayer*>(static_cast<zu::sg::zuMatter*>(p));
}

// A settled handle on the object, as a finished load leaves it (no instance behind it).
class TmlApiHandle {
public:
  // Takes its own reference on the target, which the destructor gives back; the reference counts
  // checked in the binding test include it. A null target gives a settled handle with no object
  // behind it.
  explicit TmlApiHandle(zu::sg::zuMatter* target)
      : h_(new tovHandleData(nullptr, zuFileKey{}, tovResourceFlags::SETTLED)) {
    if (target) target->grab();
    h_->target = target;
  }
  // The target is released while the handle can still be read, then the handle is deleted
  // directly, since it was made here with new and no instance knows it.
  ~TmlApiHandle() {
    if (h_->target) h_->target->release();
    delete h_;
  }
  // A copy would release the same target and delete the same handle a second time.
  TmlApiHandle(const TmlApiHandle&) = delete;
  TmlApiHandle& operator=(const TmlApiHandle&) = delete;

  tovHandleData* get() const { return h_; }
  tov::TimelineSource* source() const { return tov::TimelineSource::castTo(h_); }

private:
  tovHandleData* h_;
};

// What the host handler saw of each event: "<event> f<frame> d<duration> p<param or ->".
class TmlApiPlayer : public timeline_testing::TimelinePlayerFixture {
protected:
  // Installs a handler that writes into this fixture's lists through the captured pointer, so the
  // fixture has to outlive any event the player may still send.
  void recordHost() {
    api()->setNotifyHandler(zuCallback<tov::NotifyHandlerSignature>([this](tov::NotifyEvent e, const tov::NotifyCallbackArgs& a) {
      tovPackReadResult r{};
      std::string param = "-";
      // With no parameter the result stays zeroed, its type is not 2, and the text keeps its "-".
      // An integer 7 reads as type 2 and gives "p7".
      if (a.param) tovPackReadOne(a.param.cursor(), &r);
      if (r.type == 2) param = std::to_string(r.value.i);
      events_.push_back(std::to_string(int(e)) + " f" + std::to_string(a.frame) + " d" + std::to_string(a.duration) +
                        " p" + param);
      records_.push_back(a.record);
      // The name field may fill all 16 bytes and then has no terminator, so the length is bounded
      // instead of read up to a zero.
      timelines_.emplace_back(a.record->timeline, strnlen(a.record->timeline, 16));
      // Counts the events whose parameter came with a memory block of its own instead of a bare
      // cursor into someone else's data.
      blocks_ += a.param.memory() != nullptr;
    }));
  }
  tov::TimelinePlayer* api() { return hostPlayerOf(player_.get()); }

  std::vector<std::string> events_;
  std::vector<const zu::tml::zuNotifyRecord*> records_;   // each valid during its call only
  std::vector<std::string> timelines_;
  int blocks_ = 0;
};

// ---- both builds ----------------------------------------------------------------------------------

TEST_F(TmlApiPlayer, TheHandlerGetsTheEngineRecordItsParameterAndItsTwoNumbers) {
  recordHost();
  ASSERT_NE(player_->notifyHandlerOf_(), nullptr);
  // Has to stay alive until both calls below are done, because the record holds just a cursor into
  // its bytes.
  const zuPackVar seven = zuPackVar::fromWriter([](zuPackWriter& w) { w.writeInt(7); });
  // The last two numbers are the duration and then the frame, the reverse of the order in the
  // recorded text: 9, 4 comes out as "f4 d9".
  zu::tml::zuNotifyRecord withParam{"door", seven.cursor(), 9, 4};
  zu::tml::zuNotifyRecord without{"door", nullptr, 0, 0};
  player_->notifyHandlerOf_()->invoke(tov::NOTIFY_FRAME, withParam);
  player_->notifyHandlerOf_()->invoke(tov::NOTIFY_INSTANT, without);
  EXPECT_EQ(events_, (std::vector<std::string>{"2 f4 d9 p7", "0 f0 d0 p-"}));
  // Compares addresses, not contents: the host must be handed the engine's very record and no copy
  // of it.
  EXPECT_EQ(records_, (std::vector<const zu::tml::zuNotifyRecord*>{&withParam, &without}));
  EXPECT_EQ(blocks_, 0);   // the parameter is only a cursor
  // An empty callback takes the engine handler away.
  api()->setNotifyHandler({});
  EXPECT_EQ(player_->notifyHandlerOf_(), nullptr);
}

// Each call on a name that has nothing bound must return its neutral answer: id 0, status none,
// tick 0, layer -1. A trigger set on such a name is dropped, so asking for it afterwards still
// answers false.
TEST_F(TmlApiPlayer, APlayerWithoutBindingsAnswersItsDefaults) {
  TmlApiHandle node(actor_);   // a handle on something that is no timeline source
  api()->bindTimeline("door", node.source());
  api()->bindTimeline("door", nullptr);
  EXPECT_EQ(api()->playTimeline("door", 0), 0);
  EXPECT_EQ(api()->getTimelineStatus("door"), tovMOTION_STATUS_NONE);
  EXPECT_EQ(api()->getCurrentTick("door"), 0);
  EXPECT_EQ(api()->getMotionLayerId("door"), -1);
  api()->setTrigger("door", 3);
  EXPECT_FALSE(api()->hasTrigger("door", 3));
  EXPECT_TRUE(tov::Matter::_isKindOf(reinterpret_cast<tov::Matter*>(api()), tov::TIMELINE_PLAYER));
  // The counterpart to the line above: another engine object seen through the same cast must be
  // refused, which shows that the check looks at the object's real kind.
  EXPECT_FALSE(tov::Matter::_isKindOf(reinterpret_cast<tov::Matter*>(actorPiece_), tov::TIMELINE_PLAYER));
}

TEST_F(TmlApiPlayer, TheClipKindSwitchesClearOnlyTheirBit) {
  struct Case {
    bool sound, effect;
    uint64_t cleared;
  };
  // Sound clips answer to mask value 4 and effect clips to 8, so switching off both clears 4 + 8 =
  // 12.
  for (const Case& c : {Case{true, false, 4}, Case{false, true, 8}, Case{true, true, 12}}) {
    SCOPED_TRACE(c.cleared);
    // Starts each row with all bits set. The switches just clear bits, so a bit cleared by an
    // earlier row would otherwise remain, and a wrongly cleared one could go unseen.
    player_->setClipKindMask(~uint64_t(0));
    if (c.sound) api()->disableSoundClip();
    if (c.effect) api()->disableEffectClip();
    EXPECT_EQ(player_->clipKindMask(), ~c.cleared);
  }
}

TEST_F(TmlApiPlayer, TheAnimatorIsTheFirstOneOnThePlayersNode) {
  EXPECT_EQ(api()->getAnimator(), nullptr);   // the player sits on the top node
  zuGrab<zuTimelinePlayer> onActor = zuTimelinePlayer::create();
  onActor->setOwner(actor_);
  // The host's and the engine's animator types cannot be compared directly, so both sides are
  // brought to the plain address of the zuMatter part.
  EXPECT_EQ(reinterpret_cast<void*>(hostPlayerOf(onActor.get())->getAnimator()),
            static_cast<void*>(static_cast<zu::sg::zuMatter*>(animator_.get())));
  hostPlayerOf(onActor.get())->update();   // nothing plays: the zero-tick updates change nothing
  EXPECT_FALSE(onActor->isAnyTimelinePlaying());
  onActor->destroy();
}

// Covers a null handle, a handle on an object of another kind, and a settled handle without an
// object. None may reach the callback or read the packed bytes.
TEST_F(TmlApiPlayer, NotifyClipFunctionsRefuseHandlesWithoutATimelineSource) {
  TmlApiHandle node(actor_);
  TmlApiHandle loading(nullptr);
  CapturedLog log;
  int calls = 0;
  const zuCallback<int(tov::PackVar)> count([&calls](tov::PackVar) {
    ++calls;
    return 0;
  });
  const uint8_t packedInt[] = {0x01, 0x00};   // any bytes: never read
  for (tovHandleData* h : {static_cast<tovHandleData*>(nullptr), node.get(), loading.get()}) {
    tovTimelineSource_addNotifyClip(h, packedInt);
    tovTimelineSource_foreachNotifyClip(h, count);
  }
  // Three handles times two functions make six lines. Adding a clip logs under the same
  // foreachNotifyClip text as listing does, so one count covers both functions.
  EXPECT_EQ(log.count(zuLOG_ERROR, "<TimelineSource::foreachNotifyClip()> target is null"), 6);
  EXPECT_EQ(calls, 0);
}

#if !defined(TOV_RODUVA)

// A source of ten frames on the actor: an instant notify at frame 0 (parameter 0) and one of three
// frames from frame 1 (parameter 2).
class TmlApiPlaying : public TmlApiPlayer {
protected:
  void SetUp() override {
    TmlApiPlayer::SetUp();
    const int32_t track = builder_.track({"actor:actor"});
    builder_.notify('A', track, 0, 0);
    builder_.notify('C', track, 1, 3);
    // The handle shares the builder's source object, so clips that a test adds through the builder
    // later are seen through the handle too.
    handle_ = std::make_unique<TmlApiHandle>(builder_.source.get());
  }
  // Playing timelines are stopped first, while the builder and the handle still hold the source;
  // the handle then gives up its reference before the base fixture takes down what it set up.
  void TearDown() override {
    player_->stopTimelineAll();
    handle_.reset();
    TmlApiPlayer::TearDown();
  }
  timeline_testing::SourceBuilder builder_{10, false};
  std::unique_ptr<TmlApiHandle> handle_;
};

// Binds under one spelling and plays under another: a non-zero id means that both spellings were
// reduced to the same 16-byte key.
TEST_F(TmlApiPlaying, NamesAreSixteenByteShortNames) {
  struct Case {
    const char* bound;
    const char* asked;
    bool same;
  };
  const Case cases[] = {
      {"abcdefghijklmno", "abcdefghijklmno", true},                 // 15 characters stay whole
      {"abcdefghijklmno", "abcdefghijklmnoP", false},               // 15 and 16 sharing 15
      {"abcdefghijklmnoP", "abcdefghijklmnoP", true},
      {"abcdefghijklmQQQQQQQ", "abcdefghijklmRRRRRRR", false},      // 13 shared, CRC-16 differs
      {"abcdefghijklmQQQQQQQ", "abcdefghijklmQQQQQQQ", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.bound) + " / " + c.asked);
    api()->bindTimeline(c.bound, handle_->source());
    EXPECT_EQ(api()->playTimeline(c.asked, 0) != 0, c.same);
    api()->stopTimelineAll();
    // Takes the row's name away again, so that a binding left over from one row cannot answer for
    // the next.
    api()->bindTimeline(c.bound, nullptr);
  }
  // The engine sees a long name as its first 13 characters, a zero and the CRC-16 of the whole name.
  const char* longName = "abcdefghijklmQQQQQQQ";
  zuShortName16 key;
  // Builds by hand the key expected from the host's conversion. Byte 13 is not written here, so
  // the zero after the 13 characters has to come from the key's own initial value.
  std::memcpy(key.bytes, longName, 13);
  const uint16_t crc = zuCrc16(longName, std::strlen(longName));
  // The checksum is stored low byte first: 0x1234 would put 0x34 in byte 14 and 0x12 in byte 15.
  key.bytes[14] = char(crc & 0xFF);
  key.bytes[15] = char(crc >> 8);
  api()->bindTimeline(longName, handle_->source());
  // Plays through the engine's own interface with the handmade key, so it succeeds only if the
  // host's binding stored exactly these 16 bytes.
  EXPECT_NE(player_->playTimeline(key, 0), 0);
}

TEST_F(TmlApiPlaying, BindingTakesTheHandlesTimelineSourceOrRemovesTheName) {
  TmlApiHandle node(actor_);
  TmlApiHandle loading(nullptr);
  for (TmlApiHandle* other : {&node, &loading}) {
    // The good source is bound and played again on each pass, so the failing play further down can
    // only come from the second binding, which removes the name instead of leaving the old source
    // in place.
    api()->bindTimeline("door", handle_->source());
    EXPECT_NE(api()->playTimeline("door", 0), 0);
    api()->stopTimelineAll();
    api()->bindTimeline("door", other->source());
    EXPECT_EQ(api()->playTimeline("door", 0), 0);
  }
  // The player holds the source: one reference beside the builder's and the handle's.
  api()->bindTimeline("door", handle_->source());
  EXPECT_EQ(builder_.source->referenceCount(), 3);
  api()->bindTimeline("door", nullptr);
  // Unbinding gives the player's reference back at once; the builder's and the handle's remain.
  EXPECT_EQ(builder_.source->referenceCount(), 2);
}

// Times are in ticks, 2000 to a frame as the notify test below steps them, so the ten-frame source
// ends at tick 20000.
TEST_F(TmlApiPlaying, PlaySeekStopAndQueries) {
  api()->bindTimeline("door", handle_->source());
  const int32_t id = api()->playTimeline("door", 0);
  EXPECT_GT(id, 0);
  EXPECT_TRUE(api()->isAnyTimelinePlaying());
  player_->update(0);
  player_->update(4000);
  EXPECT_EQ(api()->getCurrentTick("door"), 4000);
  EXPECT_EQ(api()->getTimelineStatus("door"), tovMOTION_STATUS_PLAYING);
  // Re-applying does not move time.
  api()->update();
  api()->update();
  EXPECT_EQ(api()->getCurrentTick("door"), 4000);
  // A seek lands on the next update, whose delta is dropped.
  api()->setCurrentTick("door", 2000);
  player_->update(6000);
  // Had the 6000 of that update been counted, the tick would read 2000 + 6000 = 8000.
  EXPECT_EQ(api()->getCurrentTick("door"), 2000);
  // 2000 + 40000 lies well past the end at 20000. The timeline then reports finished and stays
  // known under its name until it is stopped, after which the status is none.
  player_->update(40000);
  EXPECT_EQ(api()->getTimelineStatus("door"), tovMOTION_STATUS_FINISHED);
  api()->stopTimeline("door");
  EXPECT_EQ(api()->getTimelineStatus("door"), tovMOTION_STATUS_NONE);
  EXPECT_FALSE(api()->isAnyTimelinePlaying());
  // A blend: the new timeline blends until its tick reaches the blend span.
  EXPECT_GT(api()->playTimeline("door", 6000), id);
  player_->update(0);
  player_->update(2000);
  // The tick is 2000 and the blend span 6000, so the blend is still under way.
  EXPECT_EQ(api()->getTimelineStatus("door"), tovMOTION_STATUS_BLENDING);
  api()->stopTimelineAll();
  EXPECT_FALSE(api()->isAnyTimelinePlaying());
}

// Triggers are kept per timeline name and take effect without an update in between. Number 0 is
// not accepted as a trigger, and a name that is not playing has none.
TEST_F(TmlApiPlaying, TriggersOfThePlayingTimeline) {
  api()->bindTimeline("door", handle_->source());
  api()->playTimeline("door", 0);
  api()->setTrigger("door", 5);
  api()->setTrigger("door", 0);   // never set
  EXPECT_TRUE(api()->hasTrigger("door", 5));
  EXPECT_FALSE(api()->hasTrigger("door", 0));
  EXPECT_FALSE(api()->hasTrigger("other", 5));
  api()->resetTrigger("door", 5);
  EXPECT_FALSE(api()->hasTrigger("door", 5));
}

TEST_F(TmlApiPlaying, PlayedNotifyClipsReachTheHostHandler) {
  recordHost();
  api()->bindTimeline("door", handle_->source());
  api()->playTimeline("door", 0);
  // Six updates put the timeline on frames 0 to 5, the first with no time passed so that the clip
  // at frame 0 is seen.
  for (int frame = 0; frame < 6; ++frame) player_->update(frame ? 2000 : 0);
  // Frames in the events count from the clip's own start. The second clip covers frames 1 to 3:
  // frame 1 brings its start (1) and first frame event (2) with f0, frames 2 and 3 bring f1 and
  // f2, and frame 4 brings the end (3) with f3. Frame 5 adds nothing.
  EXPECT_EQ(events_, (std::vector<std::string>{"0 f0 d0 p0", "1 f0 d3 p2", "2 f0 d3 p2", "2 f1 d3 p2", "2 f2 d3 p2",
                                               "3 f3 d3 p2"}));
  EXPECT_EQ(timelines_, std::vector<std::string>(6, "door"));
  EXPECT_EQ(blocks_, 0);
}

TEST_F(TmlApiPlaying, DisabledSoundClipsStartNoSounds) {
  struct TmlApiSounds final : tov::ISoundProvider {
    std::vector<std::string> played;
    void playSound(const char* e, uint64_t, const float*) override { played.emplace_back(e); }
    void stopSound(const char*, uint64_t) override {}
  } sounds;
  // A bare instance, made without tovCreateInstance, is enough to carry the sound provider. It
  // keeps a pointer to a local object, so it is deleted before that object goes out of scope.
  auto* instance = new tovInstanceData();
  tov::Instance::castTo(instance)->setSoundProvider(&sounds);
  builder_.clip<zu::tml::zuSoundClip>(2, 0, 0, 0)->source = zuInternedString("click");
  api()->bindTimeline("door", handle_->source());
  // The enabled case has to come first: the switch is only ever turned off here, so once it has
  // been used the sound would stay silent for the other case as well.
  for (bool disabled : {false, true}) {
    if (disabled) api()->disableSoundClip();
    sounds.played.clear();
    api()->playTimeline("door", 0);
    player_->update(0);
    EXPECT_EQ(sounds.played, disabled ? std::vector<std::string>{} : std::vector<std::string>{"click"});
    // Stopping lets the next pass start the timeline from the beginning, where the sound clip
    // lies.
    api()->stopTimelineAll();
  }
  delete instance;
}

TEST_F(TmlApiPlaying, NotifyClipsAddedAndListedThroughTheHandle) {
  zu::tml::zuTimelineSource* source = builder_.source.get();
  // An added clip starts at frame 0 and takes the source's duration as its own, so this value
  // shows up below as "0/120/5" and "0/120/-".
  source->data()->duration = 120;
  const zuPackVar five = zuPackVar::fromWriter([](zuPackWriter& w) { w.writeInt(5); });
  tovTimelineSource_addNotifyClip(handle_->get(), five.cursor());
  tovTimelineSource_addNotifyClip(handle_->get(), nullptr);   // a clip without parameter
  std::vector<std::string> seen;
  // Makes a callback that notes each clip and ends the walk after the given number of them. It
  // empties the list when it is made, and 0 means no early end, because the count is at least 1 by
  // the time it is compared.
  auto list = [&seen](int stopAfter) {
    seen.clear();
    return zuCallback<int(tov::PackVar)>([&seen, stopAfter](tov::PackVar clip) {
      auto number = [&clip](const char* key) {
        const tov::Key k(key);
        tovPackReadResult r{};
        const void* at = tovPackFind(clip.cursor(), &k);
        // A key that is absent leaves the result zeroed, which is how the clip without a parameter
        // comes to show "-".
        if (at) tovPackReadOne(at, &r);
        return r.type == 2 ? std::to_string(r.value.i) : std::string("-");
      };
      seen.push_back(number("frame") + "/" + number("duration") + "/" + number("param"));
      return int(seen.size()) == stopAfter ? 1 : 0;
    });
  };
  tovTimelineSource_foreachNotifyClip(handle_->get(), list(0));
  EXPECT_EQ(seen, (std::vector<std::string>{"0/0/0", "1/3/2", "0/120/5", "0/120/-"}));
  tovTimelineSource_foreachNotifyClip(handle_->get(), list(1));   // a non-zero answer ends the walk
  EXPECT_EQ(seen, std::vector<std::string>{"0/0/0"});
}

// ---- through a running instance ------------------------------------------------------------------

class TmlApiRunning : public tovtest::RuntimeTest {};

TEST_F(TmlApiRunning, ALoadedTimelinePlaysOnAPlayerMadeForANode) {
  std::ofstream(workspace_ / "door.zutimeline") << "--- !Content\n- !Timeline {duration: 8}\n"
                                                   "- !Track &box {target: \"box:transform\"}\n"
                                                   "- !NotifyClip {track: *box, frame: 2, duration: 2, param: 4}\n";
  // Has to come before the instance is created, because the factory serves the instances made
  // after it is set.
  useRecordingRenderer();
  tovCreateInstanceArgs a = args();
  a.enableResourceProvider = 1;
  tovInstanceData* in = nullptr;
  ASSERT_EQ(tovCreateInstance(&a, &in), tovSUCCESS);
  tovResourceArgs r{1302, "ws://door.zutimeline", 13, nullptr, nullptr};
  tovHandleData* h = nullptr;
  ASSERT_EQ(tovLoadResource(in, &r, &h), tovSUCCESS);
  ASSERT_EQ(tovWaitResource(h, 0xFFFFFFFFu), tovSUCCESS);

  // The handler runs during the instance's frames while this thread polls the list, so both sides
  // take this mutex around each access.
  std::mutex mutex;
  std::vector<std::string> events;
  tov::TimelinePlayer* player = nullptr;
  {
    // Holds frames off while the nodes, the player, its handler and its binding are put together,
    // so that no frame plays a half-built scene and no event is missed.
    tovFrameLockGuard frame(in);
    tov::Node* node = tov::Node::createEmptyNode(tov::Instance::castTo(in), nullptr);
    tov::Node* box = tov::Node::createEmptyNode(nullptr, node);
    // The name and the transform below must match the track's target "box:transform" in the file.
    box->setName("box");
    tov::Transform::createTransform(box);
    player = tov::TimelinePlayer::createTimelinePlayer(node);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->owner(), node);
    EXPECT_STREQ(player->name(), "timelinePlayer");
    // The returned pointer carries no reference of its own: the node keeps the player alive, so
    // there is nothing to release here.
    EXPECT_EQ(reinterpret_cast<zu::sg::zuMatter*>(player)->referenceCount(), 1);   // the node's
    player->setNotifyHandler(zuCallback<tov::NotifyHandlerSignature>([&](tov::NotifyEvent e, const tov::NotifyCallbackArgs& n) {
      std::lock_guard<std::mutex> hold(mutex);
      events.push_back(std::to_string(int(e)) + "@" + std::to_string(n.frame) + "/" + std::to_string(n.duration));
    }));
    player->bindTimeline("door", tov::TimelineSource::castTo(h));
    EXPECT_NE(player->playTimeline("door", 0), 0);
  }
  EXPECT_TRUE(tovtest::waitFor([&] {
    std::lock_guard<std::mutex> hold(mutex);
    // The lock is taken anew for each poll and dropped in between, which leaves the handler free
    // to append.
    return events.size() >= 4;
  }));
  {
    std::lock_guard<std::mutex> hold(mutex);
    // Compares the first four events and ignores later ones, since frames keep running meanwhile.
    // The clip lasts two frames: start, frame events 0 and 1, then the end at 2.
    EXPECT_EQ(std::vector<std::string>(events.begin(), events.begin() + 4),
              (std::vector<std::string>{"1@0/2", "2@0/2", "2@1/2", "3@2/2"}));
  }
  // The handle goes back while its instance still exists. The instance is destroyed next, while
  // the mutex and the list that the handler refers to are still alive.
  tovReleaseReference(h);
  tovDestroyInstance(in);
}

#endif  // !TOV_RODUVA

}  // namespace
