#pragma once

// The timeline piece ("timeline"): plays a timeline of named tracks against other pieces of its
// scene. It keeps its own current and end tick, advances every track once per frame (the scene-graph
// piece's update calls update with the frame's delta), stops at the end or wraps to 0, and binds each
// track to the piece that a binding entry "track:node/path:piece" names below the nearest root piece
// above its node. Bindings are resolved again at every update and seek, so they follow the scene.
//
// It is made from a file by loadFromFile: a timeline pack (".zutimeline", read from the path with
// ".zpk" appended, "signature" "ZUTIMELINE") or a single motion file (".editMA", ".zucurve"), which
// plays as one track named "track".
//
// Properties: "filename" (read only), "frame", "end_frame", "loop" and "bindings". Everything runs
// under the scene's update lock; the debug interface calls in only while it holds the frame.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "zu/amf/timelinetrack.h"
#include "zu/foundation/internedstring.h"
#include "zu/sg/node.h"
#include "zu/sg/piece.h"

namespace zu::amf {

class zuTimelinePiece : public zu::sg::zuMatterTrait<zuTimelinePiece, zu::sg::zuPiece> {
public:
  // Groups of a timeline pack nest at most this deep; a deeper group is left out with an error line.
  static constexpr int kMaxGroupDepth = 64;

  zuTimelinePiece();
  ~zuTimelinePiece() override;
  static zuGrab<zuTimelinePiece> create();

  // A new node "transform" holding a transform piece and, at the head of its pieces, a timeline piece
  // filled from the file; null (logged) for an extension other than ".zutimeline", ".editMA" and
  // ".zucurve" (compared without regard to case). A file that cannot be read still gives the node,
  // with an empty timeline.
  static zuGrab<zu::sg::zuNode> loadFromFile(const char* path);

  // Drops every track (each unbinds its actor) before the piece leaves its node.
  void destroy() override;

  // One frame. Past the end a timeline stops there or, looping, wraps the rest of the step into its
  // length; a timeline without length (end tick 0 or less) stays where it is.
  void update(int32_t delta);
  // Seeks every track to `tick` (no clamping).
  void setCurrentTick(int32_t tick);
  void updateBindingPieces();
  void setFrameForward(bool flag);

  int32_t currentTick() const { return currentTick_; }
  int32_t endTick() const { return endTick_; }
  void setEndTick(int32_t tick) { endTick_ = tick; }
  bool loop() const { return loop_; }
  void setLoop(bool loop) { loop_ = loop; }
  const zuInternedString& filename() const { return filename_; }

  // Binding entries, in order; an empty text is stored as a null string.
  const std::vector<zuInternedString>& bindings() const { return bindings_; }
  // Replaces the entries with the texts of a list value (anything else leaves none) and binds.
  void setBindings(const zuPackVar& list);

  // The track stored under the name, or null.
  zuTimelineTrack* findTrack(const char* name) const;
  size_t trackCount() const { return tracks_.size(); }
  // Every track with its name, in name order.
  template <class F>
  void forEachTrack(F&& fn) const {
    for (const auto& [name, track] : tracks_) fn(name, *track);
  }
  // The one clip of a timeline made from a motion file; null for one made from a pack.
  zuTimelineAnimationClip* singleMotionClip() const { return singleMotionClip_; }

  // The scene-graph piece's update step: every listed piece that has an owner node, each held while
  // it runs. `held` is the caller's storage for those references (kept from frame to frame).
  static void updatePieces(const std::vector<zuTimelinePiece*>& pieces, std::vector<zuGrab<zuTimelinePiece>>& held,
                           int32_t delta);

  static void registerProperties(zu::sg::zuPropertyTable* table);

private:
  struct NameOrder {
    bool operator()(const zuInternedString& a, const zuInternedString& b) const {
      return zuInternedString::compare(a, b) < 0;
    }
  };
  using TrackMap = std::map<zuInternedString, std::unique_ptr<zuTimelineTrack>, NameOrder>;

  void initializeZuTimeline_(const std::string& path);
  void initializeMotion_(const std::string& path);
  void readTrackEntry_(const zuPackVar& entry, int depth, const std::string& path);
  void storeTrack_(const zuInternedString& name, std::unique_ptr<zuTimelineTrack> track);
  void clearTracks_();

  zuInternedString filename_;
  int32_t currentTick_ = 0;
  int32_t endTick_ = 0;
  bool loop_ = false;
  std::vector<zuInternedString> bindings_;
  TrackMap tracks_;
  zuTimelineAnimationClip* singleMotionClip_ = nullptr;
};

}  // namespace zu::amf
