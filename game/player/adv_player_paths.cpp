// Resource paths: the data roots, the localised lookup with its cache, the path of each resource
// kind, character image variants, sound objects, descriptions, shader files and the stand-ins of
// missing images.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "game/menus/player_support.h"
#include "mkmedia/soundmanager.h"
#include "game/player/adv_player.h"
#include "game/dataspec/adv_scene_specs.h"
#include "game/dataspec/adv_sound_specs.h"
#include "game/script/adv_script_engine.h"
#include "game/script/image_commands.h"
#include "zu/tov/instance.h"
#include "zu/tov/memory.h"
#include "zu/tov/pack.h"
#include "zu/zvk/zvk.h"

namespace brisk::game {

namespace {

// Size of absolutePath's stack buffer, terminator included. A path of 1024 characters or more is
// turned away before the call, and a result of 1023 or more after it.
constexpr size_t kPathBuffer = 1024;

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// The position of the last '.' of the file-name component, npos when it has none.
size_t extensionDot(const std::string& path) {
  // A dot that lies before the last separator belongs to a directory, so "v1.2/title" has no
  // extension. The check matters here because the built paths contain "/../", whose dots would
  // otherwise be taken for the start of an extension.
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos) return dot;
  const size_t separator = path.find_last_of("/\\");
  if (separator != std::string::npos && separator > dot) return std::string::npos;
  return dot;
}

}  // namespace

// ---- helpers

std::string parentDirectory(const std::string& path) {
  // One trailing separator is dropped first, so "a/b/" gives "a" and not "a/b". Text without a
  // separator comes back as it is: "main" stays "main" and an empty string stays empty.
  std::string text = path;
  if (!text.empty() && isSeparator(text.back())) text.pop_back();
  const size_t separator = text.find_last_of("/\\");
  return separator == std::string::npos ? text : text.substr(0, separator);
}

// The result has no dot: "a/b.tar.gz" gives "gz". A name without a dot and a name that ends in one
// both give an empty string.
std::string fileExtension(const std::string& path) {
  const size_t dot = extensionDot(path);
  return dot == std::string::npos ? std::string() : path.substr(dot + 1);
}

// The new extension must bring its own dot. A path without an extension gets it appended, so
// "se/door" and "se/door.kwd" both become "se/door.xml" when given ".xml".
std::string replaceExtension(const std::string& path, const std::string& extension) {
  const size_t dot = extensionDot(path);
  return (dot == std::string::npos ? path : path.substr(0, dot)) + extension;
}

// Tests a name from a script before the path builders join it to a folder. An empty name passes,
// because unset attributes reach the builders too; what to do with one is left to the callers.
bool isSafeResourceName(const std::string& name) {
  if (name.empty()) return true;
  // The path is later handed on through c_str(), which ends at the first null character, so a name
  // holding one would be tested as one string and opened as another. Backslashes are refused
  // outright because the component walk below splits on '/' alone.
  if (name.find('\0') != std::string::npos || name.find('\\') != std::string::npos) return false;
  if (name.front() == '/' || name.find("://") != std::string::npos) return false;
  if (name.size() >= 2 && name[1] == ':') return false;  // a drive letter
  // Walks the components between slashes and refuses one that is exactly "..". So "a/../b" and
  // "a/.." fail, while "a..b" passes. The bound includes name.size(), where a name that ends in
  // '/' leaves an empty last component; compare accepts that position but would throw beyond it.
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    if (name.compare(start, end - start, "..") == 0) return false;
    start = end + 1;
  }
  return true;
}

std::string AdvPlayer::toSpecRelative(const std::string& path) const {
  // Backslashes are turned into slashes before the prefix test, so absoluteSpecRoot has to be held
  // with forward slashes to match. The root is compared as plain text and cut off by its own
  // length; a path outside it comes back with just its slashes changed.
  std::string copy = path;
  std::replace(copy.begin(), copy.end(), '\\', '/');
  if (!absoluteSpecRoot.empty() && copy.compare(0, absoluteSpecRoot.size(), absoluteSpecRoot) == 0) {
    copy.erase(0, absoluteSpecRoot.size());
  }
  return copy;
}

// An empty result stands for failure, and resolveFile and readFileText both test for it.
std::string AdvPlayer::absolutePath(const std::string& path) {
  // A path that does not fit the buffer fails instead of being cut.
  if (path.empty() || path.size() >= kPathBuffer || path.find('\0') != std::string::npos) return {};
  char buffer[kPathBuffer];
  const char* result = tovGetAbsolutePath(buffer, path.c_str(), sizeof buffer);
  if (!result) return {};
  const size_t length = std::strlen(result);
  // A result that fills the buffer to its last byte could have been cut there, so it counts as a
  // failure. With 1024 bytes the longest result accepted is 1022 characters.
  if (length + 1 >= sizeof buffer) return {};
  return std::string(result, length);
}

// Reads a whole file into a string. A missing file, a failed read and an empty file all give empty
// text, so a caller that must tell them apart has to check for the file first.
std::string AdvPlayer::readFileText(const std::string& path) {
  if (path.empty()) return {};
  tov::Memory* block = nullptr;
  if (tovReadFile(path.c_str(), &block) != tovSUCCESS || !block) return {};
  void* data = nullptr;
  tovGetMemoryPointer(block, &data);
  // The length falls to zero when no data pointer comes back, so nothing is read through null. The
  // text is copied here because data points into the block that the next line releases.
  std::string text(static_cast<const char*>(data), data ? tovGetMemorySize(block) : 0);
  tovMemoryRelease(block);
  return text;
}

// A path that cannot be made absolute becomes empty, which readFileText then answers with empty
// text.
std::string AdvPlayer::readAbsoluteFileText(const std::string& path) { return readFileText(absolutePath(path)); }

bool AdvPlayer::fileExists(const std::string& path) const { return !path.empty() && pathExists(path); }

// ---- lookup

bool AdvPlayer::resolveLocalizedPath(std::string& path, bool bypassCache) {
  // Works out two candidates, one with the language suffix and one without, and prefers the first.
  // With language "en", both "bg/a.png" and "bg/a_en.png" lead to local "bg/a_en.png" and base
  // "bg/a.png". The path argument is rewritten on success and left alone on failure. Without a
  // language or an extension there is just the base.
  std::string base = path;
  std::string local;
  const std::string language = languageHook ? languageHook() : std::string();
  if (!language.empty()) {
    const size_t dot = extensionDot(base);
    if (dot != std::string::npos) {
      const std::string suffix = "_" + language;
      // The size test comes first because dot - suffix.size() is unsigned and would wrap on a
      // short name. For "a_en.png" the dot is at 4 and the suffix has 3 characters, so the
      // comparison starts at 1 and matches.
      const bool localised = dot >= suffix.size() && base.compare(dot - suffix.size(), suffix.size(), suffix) == 0;
      if (!localised) {
        local = base.substr(0, dot) + suffix + base.substr(dot);
      } else {
        local = path;
        base = path.substr(0, dot - suffix.size()) + path.substr(dot);
        advLog(200, "::lang:: %s\n => %s", local.c_str(), base.c_str());
      }
    }
  }
  // A cached entry for the localised file counts here only when it says the file exists; otherwise
  // the base's entry decides. A cached "missing" is an answer as well and saves the disk access,
  // so a file that turns up later goes unseen until its entry is refreshed.
  if (!bypassCache) {
    if (!local.empty()) {
      auto it = fileExistsCache.find(local);
      if (it != fileExistsCache.end() && it->second) {
        path = local;
        return true;
      }
    }
    auto it = fileExistsCache.find(base);
    if (it != fileExistsCache.end()) {
      if (it->second) path = base;
      return it->second;
    }
  }
  // Reached with nothing usable in the cache, or with bypassCache set. The bypass skips reading
  // the cache but not writing it, so a forced lookup also refreshes the entries that later cached
  // lookups rely on.
  if (!local.empty()) {
    const bool exists = fileExists(local);
    fileExistsCache[local] = exists;
    if (exists) {
      path = local;
      return true;
    }
  }
  const bool exists = fileExists(base);
  fileExistsCache[base] = exists;
  if (exists) path = base;
  return exists;
}

// Makes the path absolute before the localised lookup, so the cache keys of this route are
// absolute paths. On success the caller's string becomes the absolute path of the file actually
// found, which may be the localised one; on failure it keeps its old value, which callers still
// use as a fallback.
bool AdvPlayer::resolveFile(std::string& path, bool bypassCache) {
  std::string absolute = absolutePath(path);
  if (absolute.empty() || !resolveLocalizedPath(absolute, bypassCache)) return false;
  path = absolute;
  return true;
}

// ---- path builders

namespace {

// A null command or one without a script gives an empty directory, and the builders then still
// return a path, built from that empty start.
std::string scriptDirectory(ScenarioCommand* command) {
  return command && command->script ? parentDirectory(command->script->name) : std::string();
}

// Goes up one more level than scriptDirectory. For a script named "s/01/scr/main" the script
// directory is "s/01/scr" and this is "s/01", so scriptDirectory + "/../bg" and scenarioDirectory
// + "/light" name neighbouring folders.
std::string scenarioDirectory(ScenarioCommand* command) { return parentDirectory(scriptDirectory(command)); }

// A name a script gave that may not leave the data folders: logged, and its path answers as missing.
bool refused(const std::string& name) {
  // True tells the builder to return an empty path. The log line is written here, so builders and
  // their callers need not report the name again.
  if (isSafeResourceName(name)) return false;
  advLog(400, "refused resource name <%s>", name.c_str());
  return true;
}

}  // namespace

std::string AdvPlayer::buildAnimationPath(ScenarioCommand* command, const std::string& name) const {
  if (refused(name)) return {};
  // The ".." here comes from the builder and not from the name, which refused() has already
  // tested. The test covers the name alone and must stay ahead of the joining.
  return absoluteSpecPath(scriptDirectory(command) + "/../anim/" + name + ".xml");
}

std::string AdvPlayer::buildBackgroundPath(ScenarioCommand* command, const std::string& name) {
  if (refused(name)) return {};
  const std::string stem = scriptDirectory(command) + "/../bg/" + name;
  // The order is the preference: a movie wins over a still, and ".webp" over ".png". load_bg and
  // is_loaded_bg each build this path again and need the same string, since isImageReady searches
  // by path; answering from the existence cache helps to keep the choice steady between the two.
  for (const char* extension : {".ogv", ".webp", ".png"}) {
    std::string candidate = specPath(stem + extension);
    if (resolveFile(candidate, false)) return candidate;
  }
  // With no file found the ".png" path is returned unresolved, so the caller still has a non-empty
  // key under which the image can be reported as missing.
  return specPath(stem + ".png");
}

std::string AdvPlayer::buildBackgroundPath(ScenarioCommand* command) {
  // A command of another kind leaves the id empty. That is not refused, so a path still comes
  // back.
  auto* background = dynamic_cast<BgCommand*>(command);
  return buildBackgroundPath(command, background ? background->id : std::string());
}

std::string AdvPlayer::buildBgmPath(ScenarioCommand* command, const std::string& name) const {
  if (refused(name)) return {};
  return absoluteSpecPath(scriptDirectory(command) + "/../bgm/" + name + ".kwd");
}

std::string AdvPlayer::buildHudImagePath(ScenarioCommand* command, const std::string& name) const {
  if (refused(name)) return {};
  return specPath(scenarioDirectory(command) + "/hud/" + name + ".png");
}

std::string AdvPlayer::buildHudLayoutPath(ScenarioCommand* command) const {
  // There is no name to test here. The string is more than a file path: loadHud registers the
  // layout under it and findHud looks it up by it, so both must go through this builder.
  return specPath(scenarioDirectory(command) + "/hud/hud.xml");
}

std::string AdvPlayer::buildLightPath(ScenarioCommand* command, const std::string& name) const {
  if (refused(name)) return {};
  return absoluteSpecPath(scenarioDirectory(command) + "/light/" + name + ".xml");
}

std::string AdvPlayer::buildModelPath(ScenarioCommand* command, const std::string& name) const {
  if (refused(name)) return {};
  return absoluteSpecPath(scenarioDirectory(command) + "/model/" + name + ".xml");
}

std::string AdvPlayer::buildParticlePath(ScenarioCommand* command, const std::string& name) const {
  if (refused(name)) return {};
  return specPath(scenarioDirectory(command) + "/particle/" + name + ".png");
}

std::string AdvPlayer::buildPatternPath(ScenarioCommand* command, const std::string& name) const {
  if (refused(name)) return {};
  return absoluteSpecPath(scenarioDirectory(command) + "/pattern/" + name + ".png");
}

std::string AdvPlayer::buildSePath(ScenarioCommand* command, const std::string& name) const {
  if (refused(name)) return {};
  // createSe swaps this ".kwd" for ".xml" to find the side file, so the two files must share
  // folder and stem.
  return absoluteSpecPath(scenarioDirectory(command) + "/se/" + name + ".kwd");
}

std::string AdvPlayer::buildStaffrollPath(ScenarioCommand* command, const std::string& name) const {
  if (refused(name)) return {};
  // The path also serves as the key of the staff roll: load_staffroll passes it to loadStaffroll,
  // and findStaffroll builds it again to look the entry up.
  return absoluteSpecPath(scenarioDirectory(command) + "/staffroll/" + name + ".xml");
}

std::string AdvPlayer::buildStaffrollImagePath(ScenarioCommand* command, const std::string& name) const {
  if (refused(name)) return {};
  return absoluteSpecPath(scenarioDirectory(command) + "/staffroll/" + name + ".png");
}

std::string AdvPlayer::buildVoicePath(ScenarioCommand* command, const std::string& name) const {
  if (refused(name)) return {};
  return absoluteSpecPath(scenarioDirectory(command) + "/voice/" + name + ".kwd");
}

std::string AdvPlayer::buildVoiceInfoPath(ScenarioCommand* command, const std::string& name) const {
  if (refused(name)) return {};
  // The same file that createVoice reaches by replacing the ".kwd" of buildVoicePath with ".xml".
  return absoluteSpecPath(scenarioDirectory(command) + "/voice/" + name + ".xml");
}

std::string AdvPlayer::buildCharaPath(CharaCommand* command, const std::string& name, const AdvCameraState* camera) {
  // Picks one file for a character image by trying candidates in order: a movie, the level the
  // command asks for, the plain file when mipmaps are ignored, then the levels that suit the size
  // on screen. The requests, the readiness questions and the look-ahead pass all give no camera,
  // so that they arrive at the same path.
  if (refused(name)) return {};
  const std::string base = specPath(scriptDirectory(command) + "/../chr/" + name);
  std::string found;
  // Each variant as ".webp" first, then ".png".
  const auto tryVariant = [&](const std::string& stem) {
    // A success leaves the resolved path in found, which is why the branches below can chain
    // attempts with || and then return found. For level 2 of "a" the attempts are "a!2.webp" and
    // "a!2.png".
    for (const char* extension : {".webp", ".png"}) {
      std::string candidate = stem + extension;
      if (resolveFile(candidate, false)) {
        found = candidate;
        return true;
      }
    }
    return false;
  };
  const auto variant = [&](int level) { return tryVariant(base + "!" + std::to_string(level)); };
  const auto plain = [&]() { return tryVariant(base); };

  // A movie is tested before the command's level settings, so those have no effect when one
  // exists.
  std::string movie = base + ".ogv";
  if (resolveFile(movie, false)) return movie;

  const int32_t miplevel = command ? command->miplevel : 0;
  // A level set by the command is a wish and not a demand: when its file is missing the choice
  // goes on below. For level 2 the plain file is accepted in its place.
  if (miplevel != 0) {
    if (variant(miplevel) || (miplevel == 2 && plain())) return found;
  }
  if (command && command->ignore_mipmap && plain()) return found;

  const AdvGameConfig* config = getGameConfig();
  // These defaults stand in for the limits when there is no configuration.
  const float high = config ? config->reso_pixel_ratio_high : 1.3f;
  const float low = config ? config->reso_pixel_ratio_low : 0.75f;
  const float cameraDepth = camera ? camera->depth : 0.0f;
  // A command with projection set uses 720 even when a camera is given; the camera's own distance
  // counts only without that flag.
  const float projection = (command && command->projection != 0) ? 720.0f : (camera ? camera->projectionDistance : 720.0f);
  const float depth = command ? command->pos.z : 0.0f;
  const float scale = command ? command->scale : 1.0f;
  // The distance is held at 1 or more, so an image at the camera's own depth does not divide by
  // zero. With no camera and scale 1, depth 500 gives 720 / 500 = 1.44, above 1.3, and level 1 is
  // tried first; depth 600 gives 1.2, the middle range; depth 1200 gives 0.6, below 0.75.
  const float magnification = projection / std::max(std::fabs(depth - cameraDepth), 1.0f) * scale;
  // Low resolution doubles both limits. The 1.44 of depth 500 then falls under 0.75 * 2 = 1.5 and
  // takes the lowest branch. Level 1 is also left out of the automatic choice in this mode.
  const float factor = lowResolution ? 2.0f : 1.0f;

  if (magnification > high * factor) {
    if ((!lowResolution && variant(1)) || variant(2) || plain() || variant(3)) return found;
  } else if (magnification >= low * factor) {
    if (variant(2) || plain() || variant(3) || (!lowResolution && variant(1))) return found;
  } else {
    const int shift = lowResolution ? 0 : 1;
    // Counts the doublings needed to lift the magnification to the low limit. In normal resolution
    // 0.3 gives 0.6, then 1.2, so k is 1; 0.1 gives 0.2, 0.4, 0.8, so k is 2. A scale of zero
    // would never reach the limit, and the bound of 32 ends the loop for it.
    int k = 0;
    while (k < 32 && std::ldexp(magnification, k + shift) < low) ++k;
    // Starts at the level that was computed and comes back towards "!-1", so with k at 2 a missing
    // "!-2" falls to "!-1" and then to the ordinary levels. With k at 0 this loop does nothing.
    for (int i = k; i >= 1; --i) {
      char stem[4096];
      std::snprintf(stem, sizeof stem, "%s!-%d", base.c_str(), i);
      if (tryVariant(stem)) return found;
    }
    if (variant(3) || variant(2) || plain() || (!lowResolution && variant(1))) return found;
  }
  std::string webp = base + ".webp";
  if (resolveFile(webp, false)) return webp;
  // No candidate resolved. The unresolved name is returned so that the request and the readiness
  // question still agree on one key.
  return base + ".png";
}

// ---- sound objects

namespace {

std::shared_ptr<mk::sound::SoundObject> createSound(const std::string& path, mk::sound::SoundCategory category,
                                                    const std::string* preloaded) {
  mk::sound::SoundManager* manager = mk::sound::SoundManager::getInstance();
  if (!manager) return nullptr;
  // Waits for the preload to finish before the sound object is created. The id waited for is the
  // one stored with the preload, which need not be the path that is created.
  if (preloaded) manager->waitUntilLoaded(mk::sound::SoundResourceId(preloaded->c_str()));
  return manager->create(mk::sound::SoundResourceId(path.c_str()), category);
}

}  // namespace

std::shared_ptr<mk::sound::SoundObject> AdvPlayer::createBgm(const std::string& path) {
  // The ".xml" beside the sound is optional and is read before the sound is created. Its data is
  // stored under the path the caller gave, not the localised one, so that later lookups by that
  // path work in any language.
  std::string side = replaceExtension(path, ".xml");
  if (scriptEngine && resolveLocalizedPath(side, false)) {
    readSoundSideFile(*scriptEngine, path, readFileText(side).c_str());
  }
  std::string found = path;
  // The path goes to the lookup without the step to an absolute path that resolveFile adds, so it
  // must already be one that can be opened.
  if (!resolveLocalizedPath(found, false)) {
    advLog(400, "BGM NOT FOUND: %s", path.c_str());
    return nullptr;
  }
  return createSound(found, static_cast<mk::sound::SoundCategory>(4), nullptr);
}

std::shared_ptr<mk::sound::SoundObject> AdvPlayer::createSe(const std::string& path) {
  std::string preloaded;
  bool hasPreload = false;
  // An entry serves one creation: it is copied out and then erased, so a second sound from the
  // same path does not wait again. The copy has to come before the erase, which destroys the
  // string, and the entry is used up even when the file turns out to be missing.
  if (auto it = sePreloads.find(path); it != sePreloads.end()) {
    preloaded = it->second;
    hasPreload = true;
    sePreloads.erase(it);
  }
  std::string side = replaceExtension(path, ".xml");
  if (scriptEngine && resolveLocalizedPath(side, false)) {
    readSoundSideFile(*scriptEngine, path, readFileText(side).c_str());
  }
  std::string found = path;
  if (!resolveLocalizedPath(found, false)) {
    advLog(400, "SE NOT FOUND: %s", path.c_str());
    return nullptr;
  }
  return createSound(found, static_cast<mk::sound::SoundCategory>(6), hasPreload ? &preloaded : nullptr);
}

std::shared_ptr<mk::sound::SoundObject> AdvPlayer::createVoice(const std::string& path, bool alternateCategory) {
  std::string preloaded;
  bool hasPreload = false;
  // Works as in createSe, but on the voices' own table.
  if (auto it = voicePreloads.find(path); it != voicePreloads.end()) {
    preloaded = it->second;
    hasPreload = true;
    voicePreloads.erase(it);
  }
  std::string side = replaceExtension(path, ".xml");
  if (scriptEngine && resolveLocalizedPath(side, false)) {
    // Voice side files go through readVoiceInfo and are stored under the sound's path, whereas
    // load_voice_info stores the same kind of data under the bare name.
    readVoiceInfo(*scriptEngine, path, readFileText(side).c_str());
  }
  std::string found = path;
  if (!resolveLocalizedPath(found, false)) {
    advLog(400, "VOICE NOT FOUND: %s", path.c_str());
    return nullptr;
  }
  return createSound(found, static_cast<mk::sound::SoundCategory>(alternateCategory ? 7 : 5),
                     hasPreload ? &preloaded : nullptr);
}

// ---- descriptions

std::shared_ptr<AdvSpriteParams> AdvPlayer::findImageDescription(const std::string& name) const {
  return scriptEngine ? scriptEngine->findSpriteParams(name) : nullptr;
}

// Returns the description already held, or reads the ".xml" beside the image and looks again. The
// second lookup is what yields null when the file is missing or gave nothing. The key is the image
// path as given, so findImageDescription must be asked with that same string.
std::shared_ptr<AdvSpriteParams> AdvPlayer::loadImageDescription(const std::string& path) {
  if (!scriptEngine) return nullptr;
  if (auto found = scriptEngine->findSpriteParams(path)) return found;
  std::string side = replaceExtension(path, ".xml");
  if (resolveFile(side, false)) {
    readSpriteParams(*scriptEngine, path, readAbsoluteFileText(side).c_str());
  }
  return scriptEngine->findSpriteParams(path);
}

std::shared_ptr<AdvStaffrollSpec> AdvPlayer::findStaffroll(ScenarioCommand* command, const std::string& name) const {
  return scriptEngine ? scriptEngine->findStaffroll(buildStaffrollPath(command, name)) : nullptr;
}

std::shared_ptr<AdvStaffrollSpec> AdvPlayer::loadStaffroll(const std::string& path) {
  if (!scriptEngine) return nullptr;
  if (auto found = scriptEngine->findStaffroll(path)) return found;
  // The hook can redirect which file is read, but the roll is stored under the original path.
  // Storing it under the redirected one would hide it from findStaffroll.
  std::string file = staffrollPathHook ? staffrollPathHook(path) : path;
  if (resolveFile(file, false)) {
    readStaffrollSpec(*scriptEngine, path, readAbsoluteFileText(file).c_str());
  }
  return scriptEngine->findStaffroll(path);
}

// Reads the layout once and hands out the stored one afterwards. findHud only looks up, so a load
// handler has to come through here before the readiness questions can find anything.
std::shared_ptr<AdvHudSpec> AdvPlayer::loadHud(const std::string& path) {
  if (!scriptEngine) return nullptr;
  if (auto found = scriptEngine->findHudSpec(path)) return found;
  std::string file = path;
  if (resolveFile(file, false)) {
    readMechSpec(*scriptEngine, path, readAbsoluteFileText(file).c_str());
  }
  return scriptEngine->findHudSpec(path);
}

std::shared_ptr<AdvHudSpec> AdvPlayer::findHud(ScenarioCommand* command) {
  const std::string path = buildHudLayoutPath(command);
  std::shared_ptr<AdvHudSpec> hud = scriptEngine ? scriptEngine->findHudSpec(path) : nullptr;
  if (!hud) advLog(400, "HUD NOT FOUND: %s", path.c_str());
  return hud;
}

namespace {

// The entry of that id in one of the HUD's tables, or null after the line.
template <typename Entry>
const Entry* findHudEntry(const std::map<std::string, Entry>* table, const std::string& name, const char* missing) {
  // The table is null when there was no HUD to search, and that is reported like a missing entry.
  // The result points into the map, so it is valid only while the spec that owns the map lives.
  if (table) {
    auto it = table->find(name);
    if (it != table->end()) return &it->second;
  }
  advLog(400, missing, name.c_str());
  return nullptr;
}

}  // namespace

const AdvHudOs* AdvPlayer::findHudOs(ScenarioCommand* command, const std::string& name, const AdvHudSpec* hud) {
  // Without a HUD from the caller, own keeps the spec alive just until the return. After that the
  // pointer depends on another owner still holding the spec, so a caller that keeps the result
  // should hold the HUD itself and pass it in.
  std::shared_ptr<AdvHudSpec> own;
  if (!hud) hud = (own = findHud(command)).get();
  return findHudEntry(hud ? &hud->layouts : nullptr, name, "HUD OS NOT FOUND: %s");
}

const AdvHudStatus* AdvPlayer::findHudStatus(ScenarioCommand* command, const std::string& name, const AdvHudSpec* hud) {
  std::shared_ptr<AdvHudSpec> own;
  if (!hud) hud = (own = findHud(command)).get();
  return findHudEntry(hud ? &hud->statuses : nullptr, name, "HUD STATUS NOT FOUND: %s");
}

const AdvHudArmor* AdvPlayer::findHudArmor(ScenarioCommand* command, const std::string& name, const AdvHudSpec* hud) {
  // No armor is an ordinary case and gives null without a log line, unlike an empty OS or status
  // name, which is looked up and reported.
  if (name.empty()) return nullptr;
  std::shared_ptr<AdvHudSpec> own;
  if (!hud) hud = (own = findHud(command)).get();
  return findHudEntry(hud ? &hud->armors : nullptr, name, "HUD ARMOR NOT FOUND: %s");
}

const AdvHudWeapon* AdvPlayer::findHudWeapon(ScenarioCommand* command, const std::string& osName,
                                             const std::string& weaponName, const AdvHudSpec* hud) {
  const AdvHudOs* os = findHudOs(command, osName, hud);
  // findHudOs has already logged the missing layout, so nothing is added here.
  if (!os) return nullptr;
  return findHudEntry(&os->weapons, weaponName, "HUD WEAPON NOT FOUND: %s");
}

// ---- shaders

namespace {

// The first word of a SPIR-V module, compared in the machine's own byte order.
constexpr uint32_t kSpirvMagic = 0x07230203;

// The SPIR-V module inside a pixel shader's pack ("shader" / "vk"). The pack gives no blob size, so
// the module is measured by its own instructions, within the bytes up to the value that follows.
bool shaderPackCode(const void* data, size_t size, const void*& code, uint32_t& codeSize) {
  // Steps over the first value of the pack to reach the root, then follows the two keys down to
  // the blob. The outputs are written just before the successful return, so after a failure the
  // caller's values are unchanged.
  const tov::Key shaderKey("shader");
  const tov::Key vkKey("vk");
  const void* root = tovPackSkip(data);
  const void* shader = root ? tovPackFind(root, &shaderKey) : nullptr;
  const void* vk = shader ? tovPackFind(shader, &vkKey) : nullptr;
  if (!vk) return false;
  tovPackReadResult blob{};
  const void* after = tovPackReadOne(vk, &blob);
  if (blob.type != 7 || !blob.value.p) return false;
  const auto* begin = static_cast<const uint8_t*>(blob.value.p);
  const auto* end = static_cast<const uint8_t*>(data) + size;
  // The position after the blob narrows the search range only when it lies inside the data;
  // otherwise the end of the whole pack remains the limit.
  if (after && static_cast<const uint8_t*>(after) > begin && static_cast<const uint8_t*>(after) < end) {
    end = static_cast<const uint8_t*>(after);
  }
  if (begin < static_cast<const uint8_t*>(data) || begin >= end) return false;
  // One to three bytes left over at the end are dropped. The words are copied into a vector
  // because the blob may start at an address that is not aligned for 32-bit reads.
  const size_t words = static_cast<size_t>(end - begin) / 4;
  std::vector<uint32_t> text(words);
  std::memcpy(text.data(), begin, words * 4);
  if (words < 5 || text[0] != kSpirvMagic) return false;
  // The first five words are the module's header; instructions begin after them.
  size_t at = 5;
  while (at < words) {
    // The upper 16 bits of an instruction's first word give its length in words, that word
    // included: 0x00030005 means a step of 3. A length of zero would keep the loop in place and
    // one past the end would overrun, so either ends the module here.
    const uint32_t count = text[at] >> 16;
    if (count == 0 || at + count > words) break;
    at += count;
  }
  // The code is not copied: it points into the caller's data, which must outlive its use. A header
  // followed by one instruction of 3 words ends at word 8 and gives 32 bytes.
  code = begin;
  codeSize = static_cast<uint32_t>(at * 4);
  return true;
}

}  // namespace

zvkShaderData* AdvPlayer::loadShader(const std::string& path, int stage) {
  // The platform's device is never a native Vulkan one: the ".dx11" files, in the platform's forms
  // (a SPIR-V module for vertex code, a shader pack around it for pixel code).
  const std::string file = path + ".dx11" + (stage == 0 ? ".vso" : ".pso");
  tov::Memory* block = nullptr;
  if (tovReadFile(file.c_str(), &block) != tovSUCCESS || !block) {
    advLog(400, "SHADER NOT FOUND: %s", path.c_str());
    return nullptr;
  }
  void* data = nullptr;
  tovGetMemoryPointer(block, &data);
  const uint32_t size = tovGetMemorySize(block);
  const void* code = data;
  uint32_t codeSize = size;
  zvkShaderData* shader = nullptr;
  // The size and the pointer are tested before the first word is read. A bare module is used
  // whole; otherwise shaderPackCode moves code and codeSize to the module within the pack.
  const bool module = size >= 4 && data && *static_cast<const uint32_t*>(data) == kSpirvMagic;
  if (module || (data && shaderPackCode(data, size, code, codeSize))) {
    zvkCreateShaderArgs args{};
    args.code = 1700;
    args.stage = static_cast<zvkShaderStage>(stage);
    args.codeSize = codeSize;
    args.shaderCode = code;
    args.name = file.c_str();
    if (zvkCreateShader(tovGetDrawHandle(engineInstance()), &args, &shader) != 0) shader = nullptr;
  }
  // The block is released after the shader is created, not before, since the code passed in args
  // lies inside it. The shader is null when creation failed or the data had neither form.
  tovMemoryRelease(block);
  return shader;
}

zvkShaderData* AdvPlayer::findFragmentShader(int32_t id) {
  auto it = fragmentShaders.find(id);
  if (it == fragmentShaders.end()) {
    advLog(400, "not found fragment shader: %d\n", id);
    // Shader 3 replaces an unknown id. The index operator inserts an empty entry if 3 is absent
    // too, so the caller can get null.
    return fragmentShaders[3].get();
  }
  return it->second.get();
}

// ---- image stand-ins

AdvImageSource* AdvPlayer::findImageSource(const std::string& name, bool background) {
  // An image that is absent, still loading or failed is replaced by the error image, so drawing
  // need not know the loading state. The result is null only when that built-in image is missing
  // as well.
  auto it = loadedImages.find(name);
  if (it != loadedImages.end() && it->second && it->second->isReady()) {
    AdvImageSource* source = it->second.get();
    // A movie gets its texture here, at lookup, and is returned without the failure test that
    // stills must pass.
    if (source->isMovie()) source->createMovieTexture(*this);
    if (source->isMovie() || !source->hasFailed()) return source;
  }
  return getErrorImage(background);
}

AdvImageSource* AdvPlayer::getErrorImage(bool background) {
  auto it = builtinImages.find(background ? "__error_bg__" : "__error__");
  return it == builtinImages.end() ? nullptr : it->second.get();
}

zvkTextureData* AdvPlayer::getErrorTexture(bool background) {
  AdvImageSource* source = getErrorImage(background);
  return source ? source->getTexture(0) : nullptr;
}

zvkTextureData* AdvPlayer::getWhiteTexture() {
  auto it = builtinImages.find("__white__");
  return it == builtinImages.end() || !it->second ? nullptr : it->second->getTexture(0);
}

}  // namespace brisk::game
