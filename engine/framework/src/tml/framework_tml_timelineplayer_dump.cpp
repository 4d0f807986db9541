// What a timeline player tells of itself: the piece's dump (bindings and the newest record with its
// tracks and active clips) and the read-only property "debugInfo" (one line per record).
#include <cstring>

#include "engine/framework/src/tml/framework_tml_clipinstances.h"
#include "zu/pack/packwriter.h"
#include "zu/sg/propertydatabase.h"
#include "zu/tml/timelineplayer.h"

namespace zu::tml {

namespace {

void writeName(zuPackWriter& w, const zuShortName16& name) {
  // A name fills up to 16 bytes and need not end in a zero. The 17th byte, cleared here, ends the
  // text even for a full 16-character name.
  char text[17] = {};
  std::memcpy(text, name.bytes, 16);
  w.writeString(text);
}

zuKey nameKey(const zuShortName16& name) {
  char text[17] = {};
  std::memcpy(text, name.bytes, 16);
  return zuKey(text);
}

}  // namespace

// Holds the mutex for the whole dump, because writePlay_ takes no lock of its own. The handler,
// the bindings and the play record are left out when absent, so a reader must not expect their
// keys.
void zuTimelinePlayer::dump(zuPackWriter& w, int depth) {
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  zuPiece::dump(w, depth);
  if (notifyHandler_) {
    w.writeKey(zuKey("notifyHandler"));
    w.setTag(zuKey("Callback"));
    // Written as an address, which only tells one handler from another.
    w.writeUInt(uint64_t(reinterpret_cast<uintptr_t>(notifyHandler_.get())));
  }
  if (!bindSources_.empty()) {
    w.writeKey(zuKey("bindSources"));
    zuPackWriter::DictScope d(w);
    for (const auto& [name, source] : bindSources_) {
      w.writeKey(nameKey(name));
      w.writePackVar(zuMatter::dumpToPack(source.get(), 0));
    }
  }
  if (timelines_) {
    w.writeKey(zuKey("play"));
    // Only the head of the list is written here; writeTimelines_ walks all of it.
    writePlay_(w, *timelines_);
  }
}

void zuTimelinePlayer::writePlay_(zuPackWriter& w, const PlayRecord& r) {
  zuPackWriter::DictScope d(w);
  w.writeKey(zuKey("name"));
  writeName(w, r.name);
  w.writeKey(zuKey("playId"));
  w.writeInt(r.playId);
  w.writeKey(zuKey("blendTick"));
  w.writeInt(r.blendTick);
  w.writeKey(zuKey("timeScale"));
  w.writeFloat(timeScaleOf(r.source.get()));
  w.writeKey(zuKey("currentTick"));
  w.writeInt(r.currentTick);
  w.writeKey(zuKey("lastExecuteFrame"));
  w.writeInt(r.lastExecuteFrame);
  w.writeKey(zuKey("seekTick"));
  w.writeInt(r.seekTick);
  w.writeKey(zuKey("seek"));
  w.writeBool(r.seek);
  // The inner block closes the track list before the "clips" key is written; otherwise that key
  // would land inside the list.
  w.writeKey(zuKey("tracks"));
  {
    zuPackWriter::ListScope tracks(w);
    for (const TrackBinding* t : r.tracks) {
      if (!t) {
        // An unresolved track is written as null, not skipped, so positions in the list still
        // match the clips' track indices.
        w.writeNull();
        continue;
      }
      zuPackWriter::DictScope entry(w);
      w.writeKey(zuKey("target"));
      if (t->piece())
        w.writePackVar(zuMatter::dumpToPack(t->piece(), 0));
      else
        w.writeNull();
    }
  }
  w.writeKey(zuKey("clips"));
  // Declared after the dictionary's scope and so destroyed before it, which closes the list first.
  zuPackWriter::ListScope clips(w);
  for (ClipInstance* c : r.clips) c->writeCommon(w, r.currentTick, r.lastExecuteFrame);
}

// The caller must hold the mutex. With nothing playing the result is an empty dictionary, without
// the "timelines" key.
void zuTimelinePlayer::writeTimelines_(zuPackWriter& w) {
  zuPackWriter::DictScope root(w);
  if (!timelines_) return;
  w.writeKey(zuKey("timelines"));
  zuPackWriter::ListScope list(w);
  for (const PlayRecord* r = timelines_; r; r = r->next) {
    const zuTimelineSource* source = r->source.get();
    zuPackWriter::DictScope d(w);
    w.writeKey(zuKey("playId"));
    w.writeInt(r->playId);
    w.writeKey(zuKey("name"));
    writeName(w, r->name);
    w.writeKey(zuKey("source"));
    w.writeString(source ? source->name().str() : "");
    w.writeKey(zuKey("tick"));
    w.writeInt(r->currentTick);
    w.writeKey(zuKey("duration"));
    // A record without source is written with an empty name, duration 0 and no repeat.
    w.writeInt(source ? source->getDurationTick() : 0);
    w.writeKey(zuKey("repeat"));
    w.writeBool(source && source->isRepeat());
  }
}

void zuTimelinePlayer::registerProperties(zu::sg::zuPropertyTable* table) {
  table->add(zu::sg::zuPropertyDescriptor(
      "debugInfo",
      [](zu::sg::zuMatter* o, const zu::sg::zuPropertyDescriptor*) {
        zuTimelinePlayer* player = zuMatter::cast<zuTimelinePlayer>(o);
        // An object of another class gives an empty value.
        if (!player) return zuPackVar();
        // Taken here because writeTimelines_ walks the records without locking. The null setter
        // below leaves the property without a way to write it.
        std::lock_guard<std::recursive_mutex> hold(player->mutex_);
        return zuPackVar::fromWriter([player](zuPackWriter& w) { player->writeTimelines_(w); });
      },
      nullptr));
}

}  // namespace zu::tml
