// The timeline-source loader: a ".zutimeline" file is a YAML list tagged !Content, read as the pack of
// its path with ".zpk" appended (the resource file provider makes that pack from the text); a motion
// file is read through the ".zutimeline" beside it, or becomes a one-clip source around its motion.
// Elements that cannot be used are dropped with a warning; the rest of the list is still read.
// The game's build has no loader (TOV_RODUVA).
#include "zu/tml/timelinesource.h"

#if !defined(TOV_RODUVA)

#include <strings.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "zu/amf/actorpiece.h"
#include "zu/amf/instanceservices.h"
#include "zu/foundation/crc.h"
#include "zu/foundation/log.h"
#include "zu/foundation/singleton.h"
#include "zu/fs/fileprovider.h"
#include "zu/fs/path.h"
#include "zu/gfw/motionsource.h"
#include "zu/pack/packapi.h"
#include "zu/pack/packformat.h"
#include "zu/sg/piece.h"

namespace zu::tml {

namespace {

using zu::gfw::zuMotionSource;

// The terminating zero is left out of the hash, so the result can be compared with the hash that a
// pack element's tag carries.
uint32_t crcOf(const char* text) { return zuCrc32(text, std::strlen(text)); }

struct Tags {
  uint32_t content = crcOf("Content");
  uint32_t timeline = crcOf("Timeline");
  uint32_t track = crcOf("Track");
  uint32_t collision = crcOf("Collision");
  uint32_t motionClip = crcOf("MotionClip");
  uint32_t notifyClip = crcOf("NotifyClip");
  uint32_t soundClip = crcOf("SoundClip");
  uint32_t effectClip = crcOf("EffectClip");
  uint32_t propertyClip = crcOf("PropertyClip");
  uint32_t loopClip = crcOf("LoopClip");
  uint32_t showHideClip = crcOf("ShowHideClip");
  uint32_t moveClip = crcOf("MoveClip");
};

// The table is built on the first call and shared afterwards; C++ makes the initialization of a
// function-local static safe against concurrent first calls.
const Tags& tags() {
  static const Tags t;
  return t;
}

// The items' keys, hashed once.
struct Keys {
  zuKey condition{"condition"};
  zuKey curve_type{"curve_type"};
  zuKey duration{"duration"};
  zuKey end{"end"};
  // Not the same key as end_trigger below: loop clips read "endTrigger", while tracks with an
  // effect target read "end_trigger".
  zuKey endTrigger{"endTrigger"};
  zuKey end_pos{"end_pos"};
  zuKey end_rot{"end_rot"};
  zuKey end_scl{"end_scl"};
  zuKey end_trigger{"end_trigger"};
  zuKey frame{"frame"};
  zuKey param{"param"};
  zuKey receiver{"receiver"};
  zuKey repeat{"repeat"};
  zuKey resume{"resume"};
  zuKey resume_type{"resume_type"};
  zuKey scaling{"scaling"};
  zuKey sender{"sender"};
  zuKey show{"show"};
  zuKey source{"source"};
  zuKey start{"start"};
  zuKey start_pos{"start_pos"};
  zuKey start_rot{"start_rot"};
  zuKey start_scl{"start_scl"};
  zuKey start_trigger{"start_trigger"};
  zuKey tag{"tag"};
  zuKey target{"target"};
  zuKey track{"track"};
};

const Keys& keys() {
  static const Keys k;
  return k;
}

// The process-wide counter behind the "mc%08X" names of loaded motion clips.
std::atomic<uint32_t> motionClipCounter{0};

// The name has a fixed width of ten characters, so it fits the buffer with its terminator: 26
// gives "mc0000001A".
zuShortName16 motionClipName(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "mc%08X", value);
  zuShortName16 name;
  name.assign(text);
  return name;
}

// A motion's length in timeline frames (truncated toward zero).
int32_t framesOf(const zuMotionSource* motion) { return int32_t(int64_t(motion->durationTick()) * 30 / 60000); }

// The engine reads files through absolute paths of at most zuPath::kCapacity - 1 bytes. A path that
// does not fit (or cannot be resolved) gives an error line and no file, never a shortened path.
bool formable(const std::string& path) {
  // Both the path as given and its absolute form are measured, because resolving a relative path
  // can make it longer.
  char absolute[zuPath::kCapacity];
  if (path.size() < zuPath::kCapacity && zuPath::absolute(absolute, path.c_str(), sizeof absolute) &&
      std::strlen(absolute) + 1 < zuPath::kCapacity)
    return true;
  zuLogError("zuTimelineSource::loadFromFile >> the path '%s' cannot be formed.", path.c_str());
  return false;
}

// Cuts as many bytes off the end as the present extension has, its dot included, so "walk.fbx"
// with ".zutimeline" becomes "walk.zutimeline".
std::string withExtension(const std::string& path, const char* extension) {
  return path.substr(0, path.size() - std::strlen(zuPath::extension(path.c_str()))) + extension;
}

// The items of one element, stepped over once: every key of a clip is looked up, and a lookup in the
// pack itself would hash the keys it passes each time. The first item of a key wins, as in the pack.
class Items {
public:
  // An element that is not a dictionary leaves the list empty. Lookups then find nothing, and the
  // readers work from their fallbacks instead of failing.
  explicit Items(const zuPackVar& element) : element_(element) {
    if (!element.isDict()) return;
    for (zuPackVar item = element.begin(); item.isok() && item.isItem(); item = item.next())
      entries_.push_back(Entry{item.key().hash, item.value().cursor()});
  }
  // Compares hashes only, in file order. A missing key gives a default zuPackVar, not an error;
  // the readers pass their fallback to the conversion they call on it.
  zuPackVar find(const zuKey& key) const {
    for (const Entry& e : entries_)
      if (e.hash == key.hash) return e.value ? zuPackVar(e.value, element_.end(), element_.buffer()) : zuPackVar();
    return zuPackVar();
  }

private:
  struct Entry {
    uint32_t hash;
    const uint8_t* value;
  };
  // Held by reference, since find() needs the element's end and buffer to rebuild a value from its
  // cursor. The element must therefore outlive this object.
  const zuPackVar& element_;
  zuArray<Entry, 16> entries_;
};

// The fallback is 64 bits wide so that a caller can pass a computed difference; the narrowing to
// 32 bits comes last.
int32_t intOf(const Items& element, const zuKey& name, int64_t fallback) {
  return int32_t(element.find(name).toInt(fallback));
}

zuInternedString textOf(const Items& element, const zuKey& name) {
  return zuInternedString(element.find(name).toString(nullptr));
}

// "frame" and "duration" of effect and property clips: no "frame" item means the whole timeline.
void readFrameRange(const Items& element, zuTimelineClip& clip, int32_t durationDefault) {
  // Without "frame" a "duration" in the element is ignored. The -1 is a placeholder that
  // zuTimelineData::readElements replaces once the timeline's length is known: in a timeline of
  // 120 frames the clip ends up with frame 0 and duration 120.
  const zuPackVar frame = element.find(keys().frame);
  if (!frame.isok()) {
    clip.frame = 0;
    clip.duration = -1;
    return;
  }
  clip.frame = int32_t(frame.toInt(0));
  clip.duration = intOf(element, keys().duration, durationDefault);
}

// Unlike readFrameRange, a missing "frame" here means frame 0 and leaves the duration alone. A
// negative duration in the file still means "up to the timeline's end": frame 20 and duration -1
// in a timeline of 100 frames become 80 frames.
void readFrameAndDuration(const Items& element, zuTimelineClip& clip) {
  clip.frame = intOf(element, keys().frame, 0);
  clip.duration = intOf(element, keys().duration, 0);
}

// Each component is read with the fallback separately, so positions and rotations can default to 0
// and scales to 1. The fourth component stays 1 whatever the list holds.
zuVector vectorOf(const Items& element, const zuKey& name, float fallback) {
  const zuPackVar list = element.find(name);
  zuVector v{fallback, fallback, fallback, 1.0f};
  float* parts[] = {&v.x, &v.y, &v.z};
  for (int i = 0; i < 3; ++i) *parts[i] = list.at(i).toFloat(fallback);
  return v;
}

void readPropertyClip(const char* name, int32_t index, const Items& element, zuPropertyClip& clip) {
  readFrameRange(element, clip, 1);
  clip.target = textOf(element, keys().target);
  // The names are compared without regard to case. Without the item the clip keeps the curve type
  // it was constructed with; an unknown name is reported and read as LINEAR, and the clip is kept.
  if (const char* curve = element.find(keys().curve_type).toString(nullptr)) {
    if (strcasecmp(curve, "LINEAR") == 0) {
      clip.curveType = zuPropertyClip::LINEAR;
    } else if (strcasecmp(curve, "CONSTANT") == 0) {
      clip.curveType = zuPropertyClip::CONSTANT;
    } else {
      zuLogWarn("不明なカーブタイプ名です(%s,%d,PropertyClip,curveType=%s", name, int(index), curve);
      clip.curveType = zuPropertyClip::LINEAR;
    }
  }
  const zuPackVar start = element.find(keys().start);
  const zuPackVar end = element.find(keys().end);
  const zuPackVar resume = element.find(keys().resume);
  // The type of the keys is chosen once for start, end and resume, in this order. A string start
  // wins whatever the curve. A LINEAR curve takes floats even if the file has integers, so 0 to 10
  // is stored as 0.0 to 10.0. With CONSTANT, start 1 and end 2.5 give FLOAT, while 1 and 2 give
  // INT32.
  if (start.isString()) {
    clip.keyType = zuPropertyClip::STRING;
    const char* first = start.toString(nullptr);
    clip.keyStart.text = zuInternedString(first);
    clip.keyEnd.text = zuInternedString(end.toString(first));
    clip.keyResume.text = zuInternedString(resume.toString(first));
  } else if (clip.curveType == zuPropertyClip::LINEAR || start.isFloat() || end.isFloat()) {
    clip.keyType = zuPropertyClip::FLOAT;
    // The start has to be stored first, because end and resume fall back to it: a clip with just
    // "start: 0.5" holds 0.5 in all three.
    clip.keyStart.value.f = start.toFloat(0.0f);
    clip.keyEnd.value.f = end.toFloat(clip.keyStart.value.f);
    clip.keyResume.value.f = resume.toFloat(clip.keyStart.value.f);
  } else {
    clip.keyType = zuPropertyClip::INT32;
    clip.keyStart.value.i = int32_t(start.toInt(0));
    clip.keyEnd.value.i = int32_t(end.toInt(clip.keyStart.value.i));
    clip.keyResume.value.i = int32_t(resume.toInt(clip.keyStart.value.i));
  }
  const char* resumeType = element.find(keys().resume_type).toString(nullptr);
  // A missing or unknown name both mean NONE, here without a warning.
  clip.resumeType = !resumeType                           ? zuPropertyClip::NONE
                    : strcasecmp(resumeType, "EX") == 0  ? zuPropertyClip::EX
                    : strcasecmp(resumeType, "SET") == 0 ? zuPropertyClip::SET
                                                         : zuPropertyClip::NONE;
}

// A node made by one of the instance's creators comes with one reference for the caller.
zuGrab<zu::sg::zuNode> adopted(zu::sg::zuNode* node) {
  // The grab takes its own reference before the creator's is released. The other way round, the
  // count could reach zero and the node be destroyed before it is held.
  zuGrab<zu::sg::zuNode> held(node);
  if (node) node->release();
  return held;
}

// The piece of an effect node whose path stands for the target (the effect piece, by its class name).
zu::sg::zuPiece* effectPieceOf(zu::sg::zuNode* node) { return node->getPieceByType(zuKey("FXPiece")); }

// A node for each actor or effect target of a track with a "source" (kinds are set even when no node
// can be made).
void createTargetNodes(const Items& element, zuTimelineSourceTrack& track) {
  const char* source = element.find(keys().source).toString(nullptr);
  if (!source) return;
  // Taken by reference because the entry may be rewritten: once a node is made, the target becomes
  // the path of the piece on that node. Kind and node belong to the track, so with several
  // matching targets the later one replaces what an earlier one set.
  for (zuInternedString& target : track.targets) {
    zuInternedString nodeName, pieceName;
    zuInternedString::split(target, ":", nodeName, pieceName);
    // A target such as ":actor" has nothing before the colon and so names no node to create. It
    // stays as written, and the track's kind is not changed.
    if (nodeName.isNull() || nodeName.length() == 0) continue;
    const char* piece = pieceName.str();
    if (std::strcmp(piece, "actor") == 0) {
      track.kind = zuTimelineSourceTrackKind::ACTOR;
      zu::amf::zuIActorFactory* actors = zuStonPtr<zu::amf::zuIActorFactory>::slot();
      zuGrab<zu::sg::zuNode> node = actors ? adopted(actors->createActorNode(source)) : nullptr;
      if (!node) continue;
      // The name is set before the piece's path is read below, so that the path is asked of a node
      // that already has its final name.
      node->setName(nodeName);
      if (zu::amf::zuActorPiece* actor = node->getPiece<zu::amf::zuActorPiece>()) target = actor->path();
      track.node = node;
    } else if (std::strcmp(piece, "effect") == 0) {
      track.kind = zuTimelineSourceTrackKind::EFFECT;
      zu::amf::zuIEffectFactory* effects = zuStonPtr<zu::amf::zuIEffectFactory>::slot();
      if (!effects) continue;
      // The triggers come from the track element, not from its effect clips, and are 0 when not
      // given.
      const uint32_t startTrigger = uint32_t(intOf(element, keys().start_trigger, 0));
      const uint32_t endTrigger = uint32_t(intOf(element, keys().end_trigger, 0));
      zuGrab<zu::sg::zuNode> node = adopted(effects->createEffectNode(source, startTrigger, endTrigger));
      if (!node) continue;
      node->setName(nodeName);
      if (zu::sg::zuPiece* effect = effectPieceOf(node.get())) target = effect->path();
      track.node = node;
    } else if (std::strcmp(piece, "audiosource") == 0) {
      // For this kind no node is made, and the target keeps its text.
      track.kind = zuTimelineSourceTrackKind::AUDIOSOURCE;
    }
  }
}

void readTrack(const char* name, int32_t index, const zuPackVar& element, zuTimelineData* data,
               std::vector<zuKey>& trackAnchors) {
  // Nothing is added to the timeline until the target has been accepted. A track refused below
  // leaves neither a track nor an anchor, so a clip that refers to it by alias is dropped in turn
  // by readElement.
  const Items items(element);
  auto track = std::make_unique<zuTimelineSourceTrack>();
  const zuPackVar target = items.find(keys().target);
  const int type = target.type();
  if (type == zuPackTypes::STRING) {
    track->targets.push_back(zuInternedString(target.toString(nullptr)));
  } else if (type == zuPackTypes::LIST) {
    for (zuPackVar e = target.begin(); e.isok(); e = e.next()) track->targets.push_back(zuInternedString(e.toString(nullptr)));
  } else if (type != zuPackTypes::END && type != zuPackTypes::NONE) {
    zuLogWarn("トラックのターゲットがおかしい(%s,%d)", name, int(index));
    return;
  }
  createTargetNodes(items, *track);
  // This and the next line must stay together: findTrackIndex returns a position in trackAnchors
  // that is used as an index into data->tracks.
  data->tracks.push_back(std::move(track));
  trackAnchors.push_back(element.anchor());
}

// The clip of one clip element, or null when the element is dropped (with its warning, if any).
std::unique_ptr<zuTimelineClip> readClip(uint32_t tag, const char* name, int32_t index, const Items& element) {
  const Tags& t = tags();
  if (tag == t.motionClip) {
    zu::gfw::zuIMotionSourceCache* motions = zuStonPtr<zu::gfw::zuIMotionSourceCache>::slot();
    // A missing source, an absent motion cache and a failed load all drop the clip here without a
    // warning of this loader's own.
    const char* source = element.find(keys().source).toString(nullptr);
    zuGrab<zuMotionSource> motion = source && motions ? motions->loadMotionSource(source) : nullptr;
    if (!motion) return nullptr;
    auto clip = std::make_unique<zuMotionClip>();
    // Taken from the counter after the motion has loaded, so dropped clips use up no number. The
    // atomic increment gives concurrent loads different values.
    clip->motionName = motionClipName(motionClipCounter.fetch_add(1));
    clip->frame = intOf(element, keys().frame, 0);
    clip->start = intOf(element, keys().start, 0);
    // By default the clip plays from its start offset to the motion's end. A motion of 180000
    // ticks is 180000 * 30 / 60000 = 90 frames, so a start of 30 leaves 60. The start must be read
    // before this line.
    clip->duration = intOf(element, keys().duration, int64_t(framesOf(motion.get())) - clip->start);
    clip->motion = motion;
    return clip;
  }
  if (tag == t.notifyClip) {
    auto clip = std::make_unique<zuNotifyClip>();
    readFrameAndDuration(element, *clip);
    const zuPackVar param = element.find(keys().param);
    if (param.isok()) clip->param = param.copyToMemory();
    return clip;
  }
  if (tag == t.soundClip) {
    auto clip = std::make_unique<zuSoundClip>();
    readFrameAndDuration(element, *clip);
    clip->source = textOf(element, keys().source);
    return clip;
  }
  if (tag == t.effectClip) {
    auto clip = std::make_unique<zuEffectClip>();
    // An effect with a "frame" but no "duration" gets duration 0, where a property clip gets 1.
    readFrameRange(element, *clip, 0);
    clip->scaling = element.find(keys().scaling).toFloat(1.0f);
    clip->source = textOf(element, keys().source);
    clip->tag = textOf(element, keys().tag);
    clip->sender = textOf(element, keys().sender);
    clip->receiver = textOf(element, keys().receiver);
    return clip;
  }
  if (tag == t.propertyClip) {
    auto clip = std::make_unique<zuPropertyClip>();
    readPropertyClip(name, index, element, *clip);
    return clip;
  }
  if (tag == t.loopClip) {
    // Without a duration the loop reaches to the timeline's end, by way of the -1 that
    // readElements resolves. A zero is refused before a clip is made.
    const int32_t duration = intOf(element, keys().duration, -1);
    if (duration == 0) {
      zuLogWarn("ループクリップのdurationは1F以上に設定してください(%s,%d)", name, int(index));
      return nullptr;
    }
    auto clip = std::make_unique<zuLoopClip>();
    clip->duration = duration;
    clip->frame = intOf(element, keys().frame, 0);
    clip->condition = textOf(element, keys().condition);
    clip->endTrigger = intOf(element, keys().endTrigger, 0);
    return clip;
  }
  if (tag == t.showHideClip) {
    auto clip = std::make_unique<zuShowHideClip>();
    clip->frame = intOf(element, keys().frame, 0);
    // The default is one frame, not the rest of the timeline as for a loop clip; -1 has to be
    // written out to get that.
    clip->duration = intOf(element, keys().duration, 1);
    if (clip->duration == 0) {
      zuLogWarn("ShowHideクリップのdurationは-1か1F以上に設定してください(%s,%d)", name, int(index));
      return nullptr;
    }
    clip->show = element.find(keys().show).toBool(false);
    return clip;
  }
  // MoveClip (readElement dispatches nothing else here).
  auto clip = std::make_unique<zuMoveClip>();
  readFrameAndDuration(element, *clip);
  // Scales fall back to 1 and the rest to 0, so a clip that gives just positions has no rotation
  // and unit scale at both ends.
  clip->startPos = vectorOf(element, keys().start_pos, 0.0f);
  clip->startRot = vectorOf(element, keys().start_rot, 0.0f);
  clip->startScl = vectorOf(element, keys().start_scl, 1.0f);
  clip->endPos = vectorOf(element, keys().end_pos, 0.0f);
  clip->endRot = vectorOf(element, keys().end_rot, 0.0f);
  clip->endScl = vectorOf(element, keys().end_scl, 1.0f);
  // Kept as text and not checked here, unlike the curve type of a property clip, which is turned
  // into an enum value.
  clip->curveType = textOf(element, keys().curve_type);
  return clip;
}

// Must be kept in step with readClip, which treats a tag that none of its branches match as a
// MoveClip. A tag added here without a branch there would be read as a move.
bool isClipTag(uint32_t tag) {
  const Tags& t = tags();
  return tag == t.motionClip || tag == t.notifyClip || tag == t.soundClip || tag == t.effectClip ||
         tag == t.propertyClip || tag == t.loopClip || tag == t.showHideClip || tag == t.moveClip;
}

}  // namespace

// ---- the timeline's readers -----------------------------------------------------------------------

zuTimelineData* zuTimelineData::createFromList(const char* name, const zuPackVar& list) {
  // The anchors matter only while the list is read, for matching aliases to tracks; afterwards the
  // clips carry plain track indices. The caller receives the raw pointer and hands it to a source
  // with setData.
  zuTimelineData* data = create();
  std::vector<zuKey> trackAnchors;
  readElements(data, trackAnchors, name, list);
  return data;
}

void zuTimelineData::readElements(zuTimelineData* data, std::vector<zuKey>& trackAnchors, const char* name,
                                  const zuPackVar& list) {
  // Counts dropped elements too, so the number in a warning is the element's zero-based position
  // in the list.
  int32_t index = 0;
  for (zuPackVar element = list.begin(); element.isok(); element = element.next(), ++index)
    readElement(name, data, trackAnchors, element, index);
  // A duration of 0 means none was given, and the latest clip end is taken. Clips of negative
  // length are left out because they depend on the result. Clips at 10 for 50 frames and at 40 for
  // 30 end at 60 and 70, so the timeline gets 70, and a clip at 20 with duration -1 then gets 50.
  if (data->duration == 0) {
    int64_t longest = 0;
    // The sum is made in 64 bits, since frame plus duration can exceed 32 bits; the saturation
    // comes after the maximum is known.
    for (const auto& clip : data->clips)
      if (clip->duration >= 0) longest = std::max(longest, int64_t(clip->frame) + clip->duration);
    data->duration = zuTimelineSaturate(longest);
  }
  // Has to follow the step above, which settles the length that open-ended clips are measured
  // against.
  for (const auto& clip : data->clips)
    if (clip->duration < 0) clip->duration = zuTimelineSaturate(int64_t(data->duration) - clip->frame);
}

void zuTimelineData::readElement(const char* name, zuTimelineData* data, std::vector<zuKey>& trackAnchors,
                                 const zuPackVar& element, int32_t index) {
  const Tags& t = tags();
  const uint32_t tag = element.tag().hash;
  if (tag == t.timeline) {
    const Items items(element);
    // The element may stand anywhere in the list, as open-ended clips are resolved after the last
    // element. It sets both values, so a later one replaces an earlier one, and one without
    // "duration" asks for the computed length again.
    data->duration = intOf(items, keys().duration, 0);
    data->repeat = items.find(keys().repeat).toBool(false);
    return;
  }
  if (tag == t.track) {
    readTrack(name, index, element, data, trackAnchors);
    return;
  }
  // A known tag that this loader does not read, so it is passed over without the warning for
  // unknown clips.
  if (tag == t.collision) return;
  if (!isClipTag(tag)) {
    zuLogWarn("不明なクリップが配置されています(%s,%d,crc=0x%08x)", name, int(index), unsigned(tag));
    return;
  }
  // The track is looked up before the clip is read, so that a clip without a usable track does not
  // cause a motion to be loaded.
  const int32_t trackIndex = findTrackIndex(element, trackAnchors, data);
  if (trackIndex < 0) {
    zuLogWarn("タイムラインソースで指定されているトラックが見つからない(%s,%d)", name, int(index));
    return;
  }
  std::unique_ptr<zuTimelineClip> clip = readClip(tag, name, index, Items(element));
  if (!clip) return;
  // readClip does not set the track; until this line the clip is not ready to be added.
  clip->trackIndex = trackIndex;
  data->clips.push_back(std::move(clip));
}

int32_t zuTimelineData::findTrackIndex(const zuPackVar& element, std::vector<zuKey>& trackAnchors,
                                       zuTimelineData* data) {
  // A clip that comes before any track gets a default one, made once. The blank key keeps the
  // anchors as long as the track list; a track read later in the file then gets index 1.
  if (trackAnchors.empty()) {
    auto track = std::make_unique<zuTimelineSourceTrack>();
    track->targets.push_back(zuInternedString(":actor"));
    track->targets.push_back(zuInternedString(":timelinePlayer"));
    data->tracks.push_back(std::move(track));
    trackAnchors.push_back(zuKey());
  }
  // Without an alias the clip goes to the latest track so far: after two tracks that is index 1.
  // Only tracks already read can be found, so a clip must follow the track it names.
  const uint32_t alias = element.find(keys().track).alias().hash;
  if (alias == 0) return int32_t(trackAnchors.size()) - 1;
  for (size_t i = 0; i < trackAnchors.size(); ++i)
    if (trackAnchors[i].hash == alias) return int32_t(i);
  // The alias matches no track read so far; readElement warns and drops the clip.
  return -1;
}

// ---- loading --------------------------------------------------------------------------------------

zuGrab<zuTimelineSource> zuTimelineSource::loadFromFile(const char* path) {
  // std::string cannot be built from a null pointer, so a null path is treated as an empty one.
  const std::string given = path ? path : "";
  const char* extension = zuPath::extension(given.c_str());
  if (strcasecmp(extension, ".zutimeline") == 0) {
    // The suffix is added, not exchanged: "walk.zutimeline" is opened as "walk.zutimeline.zpk".
    const std::string packPath = given + ".zpk";
    if (!formable(packPath)) return nullptr;
    zuMemoryBuffer::Handle bytes;
    zuFileProvider::open(bytes, packPath.c_str(), 0, 16);
    if (!bytes || bytes->size() == 0) return nullptr;
    const uint8_t* begin = static_cast<const uint8_t*>(bytes->data());
    zuPackNameTable names;   // the file's key names, for this read only
    const uint8_t* rootAt = pack_root(begin, bytes->size(), &names);
    if (!rootAt) return nullptr;
    // The readers assert on a malformed pack: one that is not well formed has no root to read.
    const zuPackVar root(rootAt, begin + bytes->size(), bytes.get());
    if (!root.isok() || !root.validate()) return nullptr;
    // A sound pack can still hold something else, so the root must have both the right tag and the
    // right type before the readers walk it.
    if (root.tag().hash != tags().content || !root.isList()) {
      zuLogError(".zutimelineのルート要素が !Content[] になっていない");
      return nullptr;
    }
    zuGrab<zuTimelineSource> source(new zuTimelineSource);
    // The source is named by the path the caller gave, without ".zpk"; the warnings of the readers
    // show just the file name.
    source->setName(zuInternedString(given.c_str()));
    source->setData(zuTimelineData::createFromList(zuPath::fileName(given.c_str()), root));
    return source;
  }
  if (strcasecmp(extension, ".editMA") == 0 || strcasecmp(extension, ".ma") == 0 ||
      strcasecmp(extension, ".fbx") == 0) {
    const std::string sibling = withExtension(given, ".zutimeline");
    // Checked before the file test, so a sibling path that does not fit is reported instead of
    // passing for a sibling that does not exist.
    if (!formable(sibling)) return nullptr;
    // The sibling takes precedence over the motion itself. The recursion is one level deep,
    // because the new path has the timeline extension.
    if (zuPath::isFile(sibling.c_str())) return loadFromFile(sibling.c_str());
    zu::gfw::zuIMotionSourceCache* motions = zuStonPtr<zu::gfw::zuIMotionSourceCache>::slot();
    zuGrab<zuMotionSource> motion = motions ? motions->loadMotionSource(given.c_str()) : nullptr;
    return motion ? createFromMotionSource(motion.get()) : nullptr;
  }
  return nullptr;
}

zuGrab<zuTimelineSource> zuTimelineSource::createFromMotionSource(zuMotionSource* motion) {
  if (!motion) return nullptr;
  zuTimelineData* data = zuTimelineData::create();
  data->repeat = motion->repeat();
  data->duration = framesOf(motion);
  auto track = std::make_unique<zuTimelineSourceTrack>();
  track->targets.push_back(zuInternedString(":actor"));
  data->tracks.push_back(std::move(track));
  auto clip = std::make_unique<zuMotionClip>();
  // Zero is the index of the track pushed just above.
  clip->trackIndex = 0;
  // The length is set explicitly, so elements in the extra data that change the timeline's
  // duration do not alter this clip unless the motion's own length is negative.
  clip->duration = data->duration;
  // The clip takes a reference of its own. The caller's pointer is merely borrowed, and
  // loadFromFile lets go of its grab on returning.
  clip->motion = zuGrab<zuMotionSource>(motion);
  // Named from the hash of the motion's path instead of the counter, so the same path gives the
  // same name on each load.
  clip->motionName = motionClipName(motion->path().hash());
  data->clips.push_back(std::move(clip));
  // The motion's extra data may hold further elements; they land on the ":actor" track.
  const zuPackVar& extra = motion->extraData();
  // Extra data of another type or in a malformed pack is ignored, and the source is then just the
  // motion's clip.
  if (extra.isList() && extra.validate()) {
    // One blank key stands for the ":actor" track already in the data. With an empty vector,
    // findTrackIndex would add a default track of its own, and positions in the anchors would no
    // longer match those in data->tracks.
    std::vector<zuKey> trackAnchors{zuKey()};
    zuTimelineData::readElements(data, trackAnchors, zuPath::fileName(motion->path().str()), extra);
  }
  zuGrab<zuTimelineSource> source(new zuTimelineSource);
  source->setName(motion->path());
  source->setData(data);
  return source;
}

}  // namespace zu::tml

#endif  // !TOV_RODUVA
