// The debug listener's methods for an editor working on the running scene: the prefab piece of a
// node (which prefab file it comes from and which of its parameters were changed on it), and the
// curves of the take that plays on the animation preview node "/animation". Each holds the frame for
// its whole run. Built per engine build: the instance record's headers differ under TOV_RODUVA.
#include <strings.h>

#include <cstdio>
#include <string>

#include "runtime/tov/src/tov_rpclistener.h"
#include "zu/amf/prefabpiece.h"
#include "zu/amf/timelinepiece.h"
#include "zu/foundation/log.h"
#include "zu/fs/path.h"
#include "zu/gfw/motionsource.h"
#include "zu/pack/packvar.h"
#include "zu/pack/packwriter.h"
#include "zu/sg/node.h"
#include "zu/sg/traverser.h"

using zu::amf::zuPrefabPiece;
using zu::amf::zuTimelinePiece;
using zu::sg::zuNode;
using zu::sg::zuTraverser;

namespace tov {

namespace {

// Turns an editor's requests into reads and edits of a node's prefab piece and of the preview
// take's curves, and answers with a dictionary that carries a status. A method checks its
// parameters before it opens the dictionary, then takes SceneAccess and only after that looks up
// its node, since the scene may be touched only while the frame is held. The curve methods reach
// their motion through previewTimeline and previewMotion, which let an edit through only when the
// preview plays the take the tool named. Both gather their outcome in one failure text, and an
// empty text at the end means OK.
constexpr const char* kSetReference = "tov::RpcListener::method_prefab_setReference_";
constexpr const char* kClear = "tov::RpcListener::method_prefab_clear_";
constexpr const char* kGetInstanceNodes = "tov::RpcListener::method_prefab_getInstanceNodes_";
constexpr const char* kGetModifiedParams = "tov::RpcListener::method_prefab_getModifiedParams_";
constexpr const char* kDestroyCurve = "tov::RpcListener::method_resource_destroyAnimationCurve_";
constexpr const char* kUpdateCurve = "tov::RpcListener::method_resource_updateAnimationCurve_";
constexpr const char* kPreviewDetail = "(animation preview node)";

// The text of a message detail, formed by the printf rules into a text that grows as needed.
template <class... Args>
std::string detailOf(const char* format, Args... args) {
  // The first pass only measures and the second one writes. For a result of "abc" the length is 3,
  // the buffer takes 4 bytes because snprintf also writes a terminating zero, and the last resize
  // drops that byte again. Arguments pass through C varargs, so strings must come as char pointers
  // and not as std::string.
  const int length = std::snprintf(nullptr, 0, format, args...);
  // A negative length is a formatting error; it ends as an empty text, just like an empty result.
  if (length <= 0) return std::string();
  std::string text(size_t(length) + 1, '\0');
  std::snprintf(text.data(), text.size(), format, args...);
  text.resize(size_t(length));
  return text;
}

// The timeline piece of the preview node, or null with the answer written (status 1 or 2).
zuTimelinePiece* previewTimeline(zuPackWriter& w, zuNode* root) {
  // A null root is answered like a missing node. On both failures only the status is written: the
  // dictionary stays open and the caller has to end it.
  zuNode* preview = root ? root->getNodeByPath("/animation") : nullptr;
  if (!preview) {
    RpcListener::writeStatus(w, RpcListener::NODE_NOT_FOUND, "%s", kPreviewDetail);
    return nullptr;
  }
  zuTimelinePiece* timeline = preview->getPiece<zuTimelinePiece>();
  if (!timeline) RpcListener::writeStatus(w, RpcListener::PIECE_NOT_FOUND, "%s", kPreviewDetail);
  return timeline;
}

// The motion that the preview plays when it is the take of `resourcePath`; otherwise null with the
// reason in *why and *noClip telling whether the preview plays a single motion at all.
zu::gfw::zuMotionSource* previewMotion(zuTimelinePiece* timeline, const char* resourcePath, std::string* why,
                                       bool* noClip) {
  // The clip is borrowed from the timeline, and so is the motion returned below, so callers use
  // them only while their SceneAccess lives.
  const zu::amf::zuTimelineAnimationClip* clip = timeline->singleMotionClip();
  *noClip = !clip || !clip->motion;
  if (*noClip) {
    *why = "the animation preview node plays no single motion";
    return nullptr;
  }
  char absolute[zuPath::kCapacity];
  // A path that cannot be made absolute leaves `formed` false, which ends in the same refusal as a
  // different take.
  const bool formed = zuPath::absolute(absolute, resourcePath, sizeof absolute) != nullptr;
  // Tool paths are UTF-8, as the engine's own: the wanted name is the absolute path and ".take".
  const std::string wanted = formed ? std::string(absolute) + ".take" : std::string();
  // The comparison ignores letter case. If the tool's path resolves to "/data/walk", the wanted
  // name is "/data/walk.take", and a playing "/data/Walk.take" matches it.
  const char* playing = clip->motion->path().str();
  if (!formed || !playing || ::strcasecmp(wanted.c_str(), playing) != 0) {
    *why = detailOf("the animation preview node plays another take (%s)", playing ? playing : "");
    return nullptr;
  }
  return clip->motion.get();
}

// A text list as the parameters are read: anything but a list counts as empty.
template <class F>
void forEachListElement(const zuPackVar& list, F&& fn) {
  if (!list.isList()) return;
  int64_t index = 0;
  // The index counts from 0 over the whole list, including elements that fn rejects, so it can be
  // quoted in messages. The loop has no early exit; a callback that wants to stop must keep its
  // own flag and return at once.
  for (zuPackVar element = list.begin(); element.isok(); ++element, ++index) fn(element, index);
}

}  // namespace

int RpcListener::method_prefab_setReference_(zuPackWriter& w, const RpcParams& p) {
  // The count check comes before beginDict, so a refused call has opened no dictionary that would
  // need closing.
  if (p.count() < 4) return refuseParams("%s >> invalid number of parameters", kSetReference);
  const char* path = p.text(0);
  const char* source = p.text(1);
  const char* filename = p.text(2);
  w.beginDict();
  SceneAccess scene(*this);
  if (!scene.held()) {
    writeShutdownStatus(w);
    return 0;
  }
  zuNode* node = resolvePath(scene.root(), path);
  if (!node) {
    writeStatus(w, NODE_NOT_FOUND, "%s", path);
    w.end();
    return 0;
  }
  // Both texts must be filled to set a reference. If either one is empty, the call means removal:
  // a source with an empty file name takes the prefab piece off the node.
  if (source[0] && filename[0]) {
    // An existing piece is reused. clearModified is not called on this path; emptying the list of
    // changed parameters is the work of method_prefab_clear_.
    zuPrefabPiece* prefab = zuPrefabPiece::findOrCreate(node);
    prefab->setSource(zuInternedString(source));
    prefab->setFilename(zuInternedString(filename));
    // A fourth parameter that is not a list adds nothing, and elements that are not strings or are
    // empty are passed over without an error.
    forEachListElement(p.at(3), [prefab](const zuPackVar& element, int64_t) {
      const char* key = element.isString() ? element.toString("") : "";
      if (key && key[0]) prefab->addModified(zuInternedString(key));
    });
  } else if (zuPrefabPiece* prefab = node->getPiece<zuPrefabPiece>()) {
    // Detaching can drop the node's own hold on the piece, so the grab keeps it alive until
    // setOwner has returned.
    const zuGrab<zuPrefabPiece> held(prefab);
    prefab->setOwner(nullptr);
  }
  // Reached as well when there was no piece to remove, so repeating a removal still answers OK.
  writeValueTrue(w);
  writeStatus(w, OK);
  w.end();
  return 0;
}

int RpcListener::method_prefab_clear_(zuPackWriter& w, const RpcParams& p) {
  if (p.count() < 1) return refuseParams("%s >> invalid number of parameters", kClear);
  const char* path = p.text(0);
  w.beginDict();
  SceneAccess scene(*this);
  if (!scene.held()) {
    writeShutdownStatus(w);
    return 0;
  }
  zuNode* node = resolvePath(scene.root(), path);
  // The lookup tolerates a null node so that the branches below can tell a missing node from a
  // node without the piece.
  zuPrefabPiece* prefab = node ? node->getPiece<zuPrefabPiece>() : nullptr;
  if (!node) {
    writeStatus(w, NODE_NOT_FOUND, "%s", path);
  } else if (!prefab) {
    writeStatus(w, PIECE_NOT_FOUND, "%s <%s>", path, "Prefab");
  } else {
    // Only the list of changed parameters is emptied here; the piece itself stays on the node.
    prefab->clearModified();
    writeValueTrue(w);
    writeStatus(w, OK);
  }
  w.end();
  return 0;
}

int RpcListener::method_prefab_getInstanceNodes_(zuPackWriter& w, const RpcParams& p) {
  if (p.count() < 1) return refuseParams("%s >> invalid number of parameters", kGetInstanceNodes);
  // Compared by CRC-32: an empty text matches prefabs without a file name.
  const uint32_t wanted = zuKey(p.text(0)).hash;
  w.beginDict();
  SceneAccess scene(*this);
  if (!scene.held()) {
    writeShutdownStatus(w);
    return 0;
  }
  // The list is opened before the walk, so a file name that no node uses gives an empty list with
  // status OK, not an error.
  w.writeKey(zuKey("value"));
  w.beginList();
  zuTraverser walk(scene.root());
  while (zuNode* node = walk.next()) {
    const zuPrefabPiece* prefab = node->getPiece<zuPrefabPiece>();
    if (prefab && zuKey(prefab->filename()).hash == wanted) w.writeString(node->path().str());
  }
  // This end closes the list and the later one the dictionary; the status has to stand between
  // them to become an entry of the dictionary.
  w.end();
  writeStatus(w, OK);
  w.end();
  return 0;
}

int RpcListener::method_prefab_getModifiedParams_(zuPackWriter& w, const RpcParams& p) {
  if (p.count() < 1) return refuseParams("%s >> invalid number of parameters", kGetModifiedParams);
  const char* path = p.text(0);
  w.beginDict();
  SceneAccess scene(*this);
  if (!scene.held()) {
    writeShutdownStatus(w);
    return 0;
  }
  zuNode* node = resolvePath(scene.root(), path);
  const zuPrefabPiece* prefab = node ? node->getPiece<zuPrefabPiece>() : nullptr;
  if (!node) {
    writeStatus(w, NODE_NOT_FOUND, "%s", path);
  } else if (!prefab) {
    writeStatus(w, PIECE_NOT_FOUND, "%s <%s>", path, "Prefab");
  } else {
    // A piece without changed parameters gives an empty list with OK, which the tool can tell from
    // PIECE_NOT_FOUND, where no value is written.
    w.writeKey(zuKey("value"));
    w.beginList();
    for (const zuInternedString& key : prefab->modified()) w.writeString(key.str());
    w.end();
    writeStatus(w, OK);
  }
  w.end();
  return 0;
}

int RpcListener::method_resource_destroyAnimationCurve_(zuPackWriter& w, const RpcParams& p) {
  // Count first, then types: the type checks read parameters 0 and 1, which the count check has
  // shown to be present.
  if (p.count() < 2) return refuseParams("%s >> invalid number of parameters", kDestroyCurve);
  if (!p.isString(0)) return refuseParams("%s >> parameter #0 must be a string", kDestroyCurve);
  if (!p.isList(1)) return refuseParams("%s >> parameter #1 must be a list", kDestroyCurve);
  const char* resourcePath = p.text(0);
  zuLogDebug("%s", kDestroyCurve);
  zuLogDebug("-- resourcePath : %s", resourcePath);
  w.beginDict();
  SceneAccess scene(*this);
  if (!scene.held()) {
    writeShutdownStatus(w);
    return 0;
  }
  zuTimelinePiece* timeline = previewTimeline(w, scene.root());
  if (!timeline) {
    w.end();
    return 0;
  }
  // Decides the answer at the end. previewMotion fills it when it returns null, and the loop below
  // fills it when an element fails.
  std::string failure;
  bool noClip = false;
  zu::gfw::zuMotionSource* motion = previewMotion(timeline, resourcePath, &failure, &noClip);
  if (noClip) {
    zuLogError("%s >> failed to update animation curve.", kDestroyCurve);
  } else if (!motion) {
    zuLogError("%s >> failed to update animation curve (%s)", kDestroyCurve, resourcePath);
  } else {
    bool stopped = false;
    // Names are handled in list order and nothing is rolled back. An element that is not a string
    // is noted and skipped, while a failed destroy ends the work. For ["a", 5, "b"] curve "a"
    // goes, 5 records a failure at index 1, and "b" is still tried; the answer is FAILED even if
    // "b" goes too.
    forEachListElement(p.at(1), [&](const zuPackVar& element, int64_t index) {
      if (stopped) return;
      if (!element.isString()) {
        zuLogError("%s >> element of parameter #1 must be a string (%s [%d])", kDestroyCurve, resourcePath, int(index));
        // Among wrongly typed elements the first one is reported; later ones reach only the log.
        if (failure.empty())
          failure = detailOf("element of parameter #1 must be a string (%s [%d])", resourcePath, int(index));
        return;
      }
      const char* name = element.toString("");
      if (!motion->destroyCurveData(name)) {
        zuLogError("%s >> failed to destroy animation curve (%s, %s)", kDestroyCurve, resourcePath, name);
        // Replaces an earlier type message, so the answer names the curve at which the work
        // stopped.
        failure = detailOf("failed to destroy animation curve (%s, %s)", resourcePath, name);
        stopped = true;
      }
    });
  }
  if (failure.empty()) {
    writeStatus(w, OK);
  } else {
    writeStatus(w, FAILED, "%s", failure.c_str());
  }
  w.end();
  return 0;
}

int RpcListener::method_resource_updateAnimationCurve_(zuPackWriter& w, const RpcParams& p) {
  if (p.count() < 4) return refuseParams("%s >> invalid number of parameters", kUpdateCurve);
  if (!p.isString(0)) return refuseParams("%s >> parameter #0 must be a string", kUpdateCurve);
  if (!p.isString(1)) return refuseParams("%s >> parameter #1 must be a string", kUpdateCurve);
  if (!p.isList(2)) return refuseParams("%s >> parameter #2 must be a list", kUpdateCurve);
  if (!p.isString(3)) return refuseParams("%s >> parameter #3 must be a string", kUpdateCurve);
  const char* resourcePath = p.text(0);
  const char* target = p.text(1);
  // Kept as a pack value and handed on unread to the motion, apart from the one sample logged
  // below.
  const zuPackVar curve = p.at(2);
  const char* curveType = p.text(3);
  zuLogDebug("%s", kUpdateCurve);
  zuLogDebug("-- resourcePath : %s", resourcePath);
  zuLogDebug("-- target       : %s", target);
  // Logs the first sample only, with 0 standing in when it cannot be read as a number.
  zuLogDebug("-- curveData    : %f ...", double(curve.at(0).toFloat(0.0f)));
  zuLogDebug("-- curveType    : %s", curveType);
  w.beginDict();
  SceneAccess scene(*this);
  if (!scene.held()) {
    writeShutdownStatus(w);
    return 0;
  }
  zuTimelinePiece* timeline = previewTimeline(w, scene.root());
  if (!timeline) {
    w.end();
    return 0;
  }
  std::string failure;
  bool noClip = false;
  zu::gfw::zuMotionSource* motion = previewMotion(timeline, resourcePath, &failure, &noClip);
  // No separate case for noClip is needed, because the failure text already says whether no single
  // motion plays or another take does.
  if (!motion) {
    zuLogError("%s >> failed to update animation curve.", kUpdateCurve);
  } else if (::strcasecmp(curveType, "float") != 0) {
    zuLogError("%s >> invalid animation curve type (%s)", kUpdateCurve, curveType);
    failure = detailOf("invalid animation curve type (%s)", curveType);
  } else if (motion->hasCurveData(target)) {
    if (!motion->updateCurveData(target, curve)) {
      zuLogError("%s >> failed to update animation curve (%s)", kUpdateCurve, target);
      failure = detailOf("failed to update animation curve (%s)", target);
    }
  } else if (!motion->createCurveData(target, curve)) {
    zuLogError("%s >> failed to create animation curve (%s)", kUpdateCurve, target);
    failure = detailOf("failed to create animation curve (%s)", target);
  }
  if (failure.empty()) {
    writeStatus(w, OK);
  } else {
    writeStatus(w, FAILED, "%s", failure.c_str());
  }
  w.end();
  return 0;
}

}  // namespace tov
