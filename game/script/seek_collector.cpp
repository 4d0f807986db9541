/*
 * Rebuilds the state a jump to a script line needs by walking the command tree instead of playing
 * it. walk() works out which nodes lie on the way and hands them in order to visit(), which files
 * the relevant ones in slots and tables and moves the engine's cursor when a scene set-up is
 * complete. The two replay methods advance the remembered nodes, so they are of use only after
 * walk(). Nodes are kept as plain pointers, so the tree must outlive the collector.
 */
#include "game/script/seek_collector.h"

#include <algorithm>
#include <string_view>

#include "game/script/adv_script_engine.h"
#include "game/script/image_commands.h"
#include "game/script/message_commands.h"
#include "game/script/sound_commands.h"
#include "game/script/timing_commands.h"

namespace brisk::game {

namespace {

// The chain ends with the node itself; a null node gives an empty chain.
std::vector<ScenarioCommand*> ancestorsRootFirst(ScenarioCommand* node) {
  std::vector<ScenarioCommand*> chain;
  for (; node; node = node->getParent()) {
    chain.push_back(node);
  }
  std::reverse(chain.begin(), chain.end());
  return chain;
}

// The cast is unchecked, so only nodes named "message" may be passed, which holds for the entries
// of pageMessages_.
bool waitsForInput(const ScenarioCommand* node) {
  return static_cast<const MessageCommand*>(node)->wait;
}

}  // namespace

void SeekCollector::walk(ScenarioCommand* start, int targetLine) {
  ScenarioCommand* from = start;
  // For a target above the start, climbs until an enclosing node begins at or before the target
  // line, or the root is reached.
  while (from->getParent() && targetLine < from->line) {
    from = from->getParent();
  }
  ScenarioCommand* target = from;
  for (ScenarioCommand* next = target->nextInDocument(); next && next->line <= targetLine;
       next = next->nextInDocument()) {
    target = next;
  }
  const std::vector<ScenarioCommand*> fromChain = ancestorsRootFirst(from);
  const std::vector<ScenarioCommand*> targetChain = ancestorsRootFirst(target);
  ScenarioCommand* common = nullptr;
  // Both chains begin at the root, so the last equal pair is the deepest node enclosing both ends.
  // Starting there means siblings ahead of the cursor are collected too.
  for (size_t i = 0; i < fromChain.size() && i < targetChain.size() && fromChain[i] == targetChain[i]; ++i) {
    common = fromChain[i];
  }
  for (ScenarioCommand* node = common; node;) {
    visit(node);
    if (node == target) {
      break;
    }
    // Only nodes that enclose the target are entered; other siblings are visited without their
    // children.
    if (std::find(targetChain.begin(), targetChain.end(), node) != targetChain.end()) {
      node = node->getFirstChild();
    } else {
      node = node->next();
    }
  }
}

// The stopping command itself takes the BGM slot, so replaySound() carries out the stop.
void SeekCollector::forgetBgm(ScenarioCommand* node) {
  bgm_ = node;
  bgmName_.clear();
  bgmVolume_ = nullptr;
}

void SeekCollector::visit(ScenarioCommand* node) {
  // The branches below look at parsed fields, so the parameters have to be read first.
  node->readParameters();
  const std::string_view name = node->getName();
  if (name == "resolve") {
    const auto* resolve = static_cast<const ResolveCommand*>(node);
    // Messages of a page that does not wait for input are queued for replay before the cursor
    // moves to the background. Whether or not this set-up counts, the next one has to start from a
    // new bg and camera.
    if (resolve->isFullScreen() && !resolve->loop && background_ && camera_) {
      if (!pageMessages_.empty() && !waitsForInput(pageMessages_.back())) {
        engine_.replayQueue.insert(engine_.replayQueue.end(), pageMessages_.begin(), pageMessages_.end());
        pageMessages_.clear();
      }
      engine_.setCurrent(background_);
    }
    background_ = nullptr;
    camera_ = nullptr;
  } else if (name == "bg") {
    // An inheriting bg keeps the earlier background node but still needs a camera after it before
    // a resolve can complete the set-up.
    if (!static_cast<const BgCommand*>(node)->inherit) {
      background_ = node;
    }
    camera_ = nullptr;
  } else if (name == "camera") {
    camera_ = node;
  } else if (name == "bgm_play") {
    bgm_ = node;
    bgmName_ = static_cast<const BgmPlayCommand*>(node)->id;
    bgmVolume_ = nullptr;
  } else if (name == "bgm_stop") {
    // A stop for some other BGM leaves the remembered one in place.
    if (static_cast<const BgmStopCommand*>(node)->id == bgmName_) {
      forgetBgm(node);
    }
  } else if (name == "stop_all_bgm") {
    forgetBgm(node);
  } else if (name == "bgm_volume") {
    bgmVolume_ = node;
  } else if (name == "se_play") {
    const std::string& id = static_cast<const SePlayCommand*>(node)->id;
    // The loop pointer starts null and is tested before use, so a sound the handler does not fill
    // in counts as not looping and is not remembered.
    adv_call::SeLoop record{id.c_str(), nullptr};
    engine_.raiseHandler(adv_id::kFindSeLoop, node, &record);
    if (record.loop && *record.loop) {
      loopingSe_[id] = node;
    }
  } else if (name == "se_stop") {
    const std::string& id = static_cast<const SeStopCommand*>(node)->id;
    loopingSe_.erase(id);
    seVolumes_.erase(id);
  } else if (name == "se_volume") {
    const std::string& id = static_cast<const SeVolumeCommand*>(node)->id;
    if (loopingSe_.count(id)) {
      seVolumes_[id] = node;
    }
  } else if (name == "stop_all_se") {
    loopingSe_.clear();
    seVolumes_.clear();
  } else if (name == "stop_all_sound") {
    forgetBgm(node);
    loopingSe_.clear();
    seVolumes_.clear();
  } else if (name == "message") {
    // The previous message waited for input, so this one opens a new page and the messages
    // gathered so far are dropped.
    if (!pageMessages_.empty() && waitsForInput(pageMessages_.back())) {
      pageMessages_.clear();
      engine_.replayQueue.clear();
    }
    pageMessages_.push_back(node);
  } else if (name == "message_sync") {
    if (static_cast<const MessageSyncCommand*>(node)->nowait) {
      pageMessages_.clear();
      engine_.replayQueue.clear();
    }
  } else if (name == "message_box") {
    messageBox_ = node;
  } else if (name == "message_layout") {
    messageLayout_ = node;
  } else if (name == "message_speed") {
    messageSpeed_ = node;
  } else if (name == "movie_speed") {
    movieSpeed_ = node;
  }
  engine_.replayTarget = node;
}

void SeekCollector::replaySound() {
  const float time = engine_.scriptTime;
  // The BGM slot goes first because it may hold a stop_all_sound, which also stops sound effects;
  // run later, it would silence the loops restarted below.
  for (ScenarioCommand* node : {bgm_, bgmVolume_}) {
    if (node) {
      node->advance(false, time);
    }
  }
  for (const auto* table : {&loopingSe_, &seVolumes_}) {
    for (const auto& [id, node] : *table) {
      node->advance(false, time);
    }
  }
}

void SeekCollector::replayMessageSettings() {
  const float time = engine_.scriptTime;
  for (ScenarioCommand* node : {messageBox_, messageLayout_, messageSpeed_, movieSpeed_}) {
    if (node) {
      node->advance(true, time);
    }
  }
}

}  // namespace brisk::game
