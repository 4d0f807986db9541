// Script loading: companion files, the route redirect, the script-path hook, scene jumps, labels,
// the reload of a saved position and the restart at the current one.

#include "game/player/adv_player.h"
#include "game/player/adv_player_clock.h"
#include "game/dataspec/adv_game_config.h"
#include "game/script/adv_script_engine.h"

namespace brisk::game {

namespace {

// A script path from the saved values (which users can edit): relative, ending in ".xml", no ".."
// component, no leading separator, no '\', NUL or scheme.
bool isLoadableSavedScriptPath(const std::string& path) {
  // The length test comes first because path.size() - 4 is unsigned: for a shorter path it would
  // wrap, and compare would throw std::out_of_range.
  if (path.size() < 4 || path.compare(path.size() - 4, 4, ".xml") != 0) return false;
  if (path.front() == '/') return false;
  return isSafeResourceName(path);
}

}  // namespace

// Reads two optional companions before the script itself, and only the script decides the result.
// For "data/story/a.xml" they are "data/config.xml" and "data/story/__system__.xml". With start
// set, clearScene runs only once the script has opened.
bool AdvPlayer::loadScript(const std::string& path, bool start) {
  if (!scriptEngine) return false;
  std::string config = parentDirectory(parentDirectory(path)) + "/config.xml";
  if (resolveLocalizedPath(config, false)) readGameConfig(*scriptEngine, readFileText(config).c_str());

  std::string system = parentDirectory(path) + "/__system__.xml";
  if (resolveLocalizedPath(system, false)) openScript(system);

  std::shared_ptr<ScenarioCommand> root = openScript(path);
  if (!root) {
    advLog(400, "FAILED TO LOAD SCRIPT: %s", path.c_str());
    // Play was to start or resume here and cannot.
    if (start && lastOpenFailure_) failPlay(*lastOpenFailure_);
    return false;
  }
  if (start) {
    scenarioFault_.reset();
    clearScene(false);
    if (root->engine == scriptEngine.get()) scriptEngine->setCurrentChecked(root.get());
    recreateTexturesWhenBothDiffer();
    resourcePassDone = false;
  }
  return true;
}

bool AdvPlayer::loadScriptRelative(const std::string& relativePath, bool start) {
  return loadScript(absoluteSpecPath(relativePath), start);
}

// Two names are kept apart here: name, under which the engine registers the script, and content,
// the file its text is read from. The route redirect changes both, the hook only content.
std::shared_ptr<ScenarioCommand> AdvPlayer::openScript(const std::string& requested) {
  if (!scriptEngine) return nullptr;
  std::string path = requested;
  const AdvRouteRedirect& redirect = routeRedirect();
  if (advTitleCode == 1 && !redirect.openingScript.empty()) {
    const size_t match = path.find(redirect.openingScript);
    if (match != std::string::npos && scriptEngine->getSavedInt(redirect.firstFlag, 0) == 1 &&
        scriptEngine->getSavedInt(redirect.secondFlag, 0) == 1) {
      // Everything from the match on is dropped, extension included, so replacementScript has to
      // carry its own. With openingScript "op", "s/op_1.xml" becomes "s/" plus the replacement.
      path = path.substr(0, match) + redirect.replacementScript;
    }
  }
  std::string content = path;
  if (scriptPathHook) {
    const std::string candidate = specPath(toSpecRelative(path));
    const std::string answer = scriptPathHook(candidate);
    if (answer != candidate) content = absolutePath(answer);
  }
  const std::string text = readFileText(content);
  const std::string name = toSpecRelative(path);
  // Replacing a script frees its nodes: the pointers the player keeps into it go first.
  if (std::shared_ptr<ScenarioScript> old = scriptEngine->findScript(name)) forgetNodes(old.get());
  std::shared_ptr<ScenarioCommand> root = scriptEngine->loadScript(name, text.c_str());
  if (root) {
    lastOpenFailure_.reset();
    scriptFiles_[name] = content;
  } else if (text.empty()) {
    // Empty text can mean a missing or an empty file, so fileExists picks the message. The line is
    // 0 because there is no text to point into.
    lastOpenFailure_ = AdvScenarioFault{content, 0, fileExists(content) ? "the file is empty" : "there is no such file"};
  } else {
    lastOpenFailure_ = AdvScenarioFault{content, scriptEngine->lastLoadFailure.line, scriptEngine->lastLoadFailure.what};
  }
  return root;
}

std::string AdvPlayer::scriptFile(const std::string& name) const {
  const auto found = scriptFiles_.find(name);
  return found != scriptFiles_.end() ? found->second : absoluteSpecPath(name);
}

bool AdvPlayer::openScriptRelative(const std::string& relativePath) {
  return openScript(absoluteSpecPath(relativePath)) != nullptr;
}

void AdvPlayer::failPlay(AdvScenarioFault fault) {
  // The first fault wins: later ones are dropped until loadScript starts a script and resets it.
  if (!scenarioFault_) scenarioFault_ = std::move(fault);
}

bool AdvPlayer::jumpToScene(const std::string& requested) {
  if (!scriptEngine) return false;
  lastOpenFailure_.reset();
  ScenarioCommand* previous = scriptEngine->getCurrent();
  // Copied as text before the jump: if the hook replaces that script its nodes are freed, so after
  // the hook previous is only tested for null.
  std::string previousScript = previous && previous->script ? previous->script->name : std::string();
  clearResources();
  lowResolution = false;
  textureFailures = 0;
  std::string name = requested;
  bool jumped = scriptEngine->jumpToLabel(name);
  bool hooked = false;
  // The hook is asked only when the engine cannot jump to the label, and the jump is tried again
  // only if the hook returns true.
  if (!jumped && sceneJumpHook) {
    hooked = sceneJumpHook(previous, name);
    if (hooked) jumped = scriptEngine->jumpToLabel(name);
  }
  recreateTexturesWhenBothDiffer();
  if (hooked && previous && sceneLeftHook) sceneLeftHook(previousScript);
  resourcePassDone = false;
  return jumped;
}

bool AdvPlayer::startAtLabel(const std::string& name) {
  if (!scriptEngine) return false;
  // The scene is cleared before the label is called, so a false result still leaves it cleared.
  clearScene(true);
  textureFailures = 0;
  recoveryRequested = false;
  highResRequested = false;
  lowResolution = false;
  if (!scriptEngine->callLabel(name)) return false;
  recreateTexturesWhenBothDiffer();
  resourcePassDone = false;
  return true;
}

void AdvPlayer::reloadScript() {
  clearScene(true);
  if (!scriptEngine) return;
  scriptEngine->resetValues();
  // The saved position is itself among these values, so they must be in the engine before the path
  // and line are read below.
  scriptEngine->setValues(savedValues);
  std::string path = scriptEngine->getVariable("__script_path__");
  const int32_t line = scriptEngine->getInt("__script_pos__", 0);
  advLog(300, "reload pos %s:%d", path.c_str(), line);
  if (!path.empty() && !isLoadableSavedScriptPath(path)) {
    advLog(400, "refused saved script path <%s>", path.c_str());
    path.clear();
  }
  if (!path.empty()) {
    bool loaded = false;
    // Up to ten tries with a 100 ms sleep after each. The caller is blocked meanwhile, for at
    // least a second when all of them fail.
    for (int attempt = 0; attempt < 10 && !loaded; ++attempt) {
      loaded = loadScriptRelative(path, true);
      advClock().sleepTicks(100 * kAdvTicksPerMillisecond);
    }
    if (!loaded) advLog(400, "failed to reload <%s>", path.c_str());
  }
  messageState = 0;
  if (messageListener) messageListener->reset(this);
  messageWindowVisible = false;
  messageWindowHiddenByScript = false;
  messageLines.clear();
  scriptEngine->seekToLine(line);
  restoredPage = scriptEngine->getPositionNode();
  recreateTexturesWhenBothDiffer();
  resourcePassDone = false;
  reloadRequested = false;
}

void AdvPlayer::restartAtCurrent() {
  if (scriptEngine) {
    ScenarioCommand* node = scriptEngine->getPositionNode();
    if (node && node->script) {
      // Path and line are copied out first because the load below replaces this very script and
      // frees node with it.
      const std::string path = node->script->name;
      const int32_t line = node->line;
      if (loadScriptRelative(path, true)) {
        scriptEngine->seekToLine(line);
        restoredPage = scriptEngine->getPositionNode();
      }
    }
  }
  if (const AdvGameConfig* config = getGameConfig()) {
    createSharedTextures(config->screen_width * renderScale, config->screen_height * renderScale);
  }
  recoveryRequested = false;
  highResRequested = false;
}

void AdvPlayer::setSaveData(const AdvValueStore& snapshot) {
  advLog(300, "setSaveData");
  // Nothing is loaded here. The snapshot waits in savedValues until reloadScript applies it and
  // clears reloadRequested.
  savedValues = snapshot;
  reloadRequested = true;
  if (messageListener) messageListener->reset(this);
  messageWindowVisible = false;
  messageWindowHiddenByScript = false;
  messageLines.clear();
  backlog.clear();
}

void AdvPlayer::applySystemData(const AdvValueStore& snapshot) {
  if (!scriptEngine) return;
  scriptEngine->setValues(snapshot);
  defaultTextSpeed = scriptEngine->getFloat("__message_speed__", 0.0f);
}

void AdvPlayer::setPositionAnchor(ScenarioCommand* node) {
  if (scriptEngine) scriptEngine->positionAnchor = node;
}

void AdvPlayer::setKeyWaitNode(int32_t /*position*/, ScenarioCommand* command) { setPositionAnchor(command); }

std::string AdvPlayer::getCurrentScriptPath() const {
  ScenarioCommand* current = scriptEngine ? scriptEngine->getCurrent() : nullptr;
  return current && current->script ? current->script->name : std::string();
}

void AdvPlayer::requestStop() {
  stopSounds(true);
  stopRequested = true;
}

// Recreates only if width and height both change: 1280x720 to 1920x1080 does, 1280x720 to 1280x800
// does not. Also returns false when there is no config.
bool AdvPlayer::recreateTexturesWhenBothDiffer() {
  const AdvGameConfig* config = getGameConfig();
  if (!config) return false;
  const float width = config->screen_width * renderScale;
  const float height = config->screen_height * renderScale;
  if (width == targetWidth || height == targetHeight) return false;
  createSharedTextures(width, height);
  return true;
}

}  // namespace brisk::game
