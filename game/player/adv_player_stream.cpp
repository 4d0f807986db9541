// Image streaming: requests queued by path, the loader step that turns them into engine loads (at
// most a few in flight, numbered sequences expanded, movies one at a time), and the look-ahead pass
// that keeps only what the next commands use and follows the video memory in use.

#include <algorithm>
#include <cctype>
#include <set>

#include "mkmedia/moviemanager.h"
#include "game/player/adv_player.h"
#include "game/script/adv_script_engine.h"
#include "zu/tov/instance.h"
#include "zu/tov/tov.h"

namespace brisk::game {

namespace {

constexpr int kSequenceProbeLimit = 1024;
constexpr int32_t kMovieMode = 6145;
constexpr int32_t kStillResourceKind = 7;

std::string fileNameOf(const std::string& path) {
  const size_t separator = path.find_last_of("/\\");
  return separator == std::string::npos ? path : path.substr(separator + 1);
}

// The number of sequence frames to probe for a run of `digits` digits: 10^digits, never above the
// probe limit (a long run stops at the limit without computing the power).
int sequenceBound(size_t digits) {
  int bound = 1;
  for (size_t i = 0; i < digits; ++i) {
    if (bound >= kSequenceProbeLimit) return kSequenceProbeLimit;
    bound *= 10;
  }
  return std::min(bound, kSequenceProbeLimit);
}

// Frame `index` of a sequence: the prefix, the index zero-padded to `digits`, "$", then the suffix.
// Built by hand, so a '%' in a name stays a character.
std::string sequenceName(const std::string& prefix, int index, size_t digits, const std::string& suffix) {
  std::string number = std::to_string(index);
  if (number.size() < digits) number.insert(0, digits - number.size(), '0');
  return prefix + number + "$" + suffix;
}

tovHandleData* issueLoad(const std::string& path) {
  tovResourceArgs args{};
  args.version = tovRESOURCE_ARGS_VERSION;
  args.path = path.c_str();
  args.kind = kStillResourceKind;
  tovHandleData* handle = nullptr;
  if (tovLoadResource(AdvPlayer::engineInstance(), &args, &handle) != tovSUCCESS) handle = nullptr;
  return handle;
}

bool settled(std::unordered_map<std::string, AdvRef<AdvImageSource>>& images) {
  for (auto& [path, source] : images) {
    if (source && !source->isReady() && !source->hasFailed()) return false;
  }
  return true;
}

}  // namespace

// ---- pending loads

AdvPendingLoad::AdvPendingLoad(AdvPendingLoad&& other) noexcept { *this = std::move(other); }

AdvPendingLoad& AdvPendingLoad::operator=(AdvPendingLoad&& other) noexcept {
  if (this != &other) {
    for (tovHandleData* handle : handles) {
      if (handle) tovReleaseReference(handle);
    }
    movie = other.movie;
    description = std::move(other.description);
    toIssue = std::move(other.toIssue);
    handles = std::move(other.handles);
    other.handles.clear();
  }
  return *this;
}

AdvPendingLoad::~AdvPendingLoad() {
  for (tovHandleData* handle : handles) {
    if (handle) tovReleaseReference(handle);
  }
}

std::string memoryPeakLabel(uint64_t bytes, const std::string& scriptPath, int32_t line) {
  return "最大 " + std::to_string(bytes >> 20) + "MB in " + fileNameOf(scriptPath) + " " + std::to_string(line);
}

AdvImageNameParts splitImageName(const std::string& path) {
  AdvImageNameParts parts;
  const size_t bang = path.find_last_of('!');
  const size_t dot = path.find_last_of('.');
  if (bang != std::string::npos) {
    parts.base = path.substr(0, bang);
    if (dot != std::string::npos && dot > bang) {
      parts.variant = path.substr(bang, dot - bang);
      parts.extension = path.substr(dot);
    } else {
      parts.variant = path.substr(bang);
      if (dot != std::string::npos) parts.extension = path.substr(dot);
    }
  } else if (dot != std::string::npos) {
    parts.base = path.substr(0, dot);
    parts.extension = path.substr(dot);
  }
  return parts;
}

// ---- requests and the loader step

void AdvPlayer::requestImage(const std::string& path) {
  if (path.empty() || fileNameOf(path).compare(0, 3, "en!") == 0) return;
  if (pendingLoads.count(path) || loadedImages.count(path)) return;
  if (std::find(imageRequests.begin(), imageRequests.end(), path) != imageRequests.end()) return;
  imageRequests.push_back(path);
}

void AdvPlayer::stepLoader() {
  const int32_t limit = concurrentLoadLimit;
  // 1. Movies that can show get their texture.
  for (auto& [path, source] : loadedImages) {
    if (source && source->isMovie() && source->isReady()) source->createMovieTexture(*this);
  }
  // 2. Loads still in flight.
  int32_t busy = 0;
  for (auto& [path, load] : pendingLoads) {
    for (tovHandleData* handle : load.handles) {
      if (handle && tovWaitResource(handle, 0) != tovSUCCESS) ++busy;
    }
  }
  // 3. Pending loads, always the first entry.
  while (!pendingLoads.empty()) {
    if (busy >= limit) return;
    auto it = pendingLoads.begin();
    const std::string path = it->first;
    AdvPendingLoad& load = it->second;
    if (load.movie) {
      mk::movie::IMovieClip* clip = nullptr;
      if (mk::movie::MovieManager* movies = mk::movie::MovieManager::getInstance()) {
        const std::string absolute = absolutePath(path);
        if (!absolute.empty()) clip = movies->load(absolute.c_str(), kMovieMode, -1);
      }
      // A clip that could not be opened is a source whose one load failed.
      auto* source = clip ? new AdvImageSource(clip, true) : new AdvImageSource(nullptr, std::vector<tovHandleData*>{nullptr});
      source->setName(path);
      loadedImages[path] = AdvRef<AdvImageSource>(source);
      pendingLoads.erase(it);
      advLog(200, "\nstart movie...");
      busy = limit;
    } else if (!load.toIssue.empty()) {
      load.handles.push_back(issueLoad(load.toIssue.front()));
      load.toIssue.pop_front();
      ++busy;
    } else {
      auto* source = new AdvImageSource(load.description, std::move(load.handles));
      load.handles.clear();
      source->setName(path);
      loadedImages[path] = AdvRef<AdvImageSource>(source);
      pendingLoads.erase(it);
    }
  }
  // 4. Requests.
  while (busy < limit && !imageRequests.empty()) {
    const std::string front = imageRequests.front();
    AdvPendingLoad load;
    if (fileExtension(front) != "ogv") {
      load.description = loadImageDescription(front);
      load.toIssue.push_back(front);
      ++busy;
      const AdvImageNameParts parts = splitImageName(front);
      size_t digits = 0;
      while (digits < parts.base.size() && std::isdigit(static_cast<unsigned char>(parts.base[parts.base.size() - 1 - digits]))) {
        ++digits;
      }
      if (digits > 0) {
        const std::string prefix = parts.base.substr(0, parts.base.size() - digits);
        const std::string suffix = parts.variant + parts.extension;
        const int bound = sequenceBound(digits);
        for (int i = 0; i < bound; ++i) {
          std::string frame = sequenceName(prefix, i, digits, suffix);
          if (!resolveFile(frame, false)) continue;
          load.toIssue.push_back(frame);
          ++busy;
        }
      }
    } else {
      for (auto& [path, source] : loadedImages) {
        if (source && !source->isReady()) return;
      }
      if (!pendingLoads.empty()) break;
      load.movie = true;
      busy = limit;
    }
    pendingLoads[front] = std::move(load);
    imageRequests.pop_front();
    if (busy >= limit) return;
  }
}

// ---- look-ahead

void AdvPlayer::runLookAheadPass() {
  // 1. Memory in use, and its peak.
  tovMemoryUtilizationStatus status{};
  status.version = tovMEMORY_UTILIZATION_STATUS_VERSION;
  if (tovGetMemoryUtilizationStatus(engineInstance(), &status) != tovSUCCESS) status.graphicsBytes = 0;
  const uint64_t used = status.graphicsBytes;
  ScenarioCommand* current = scriptEngine ? scriptEngine->getCurrent() : nullptr;
  if (used > memoryPeak) {
    memoryPeak = used;
    if (current) {
      memoryPeakText = memoryPeakLabel(memoryPeak, current->script ? current->script->name : std::string(), current->line);
    }
  }
  // 2. How far to look: the base, shrunk in low resolution by the free share of the budget.
  int32_t base = lookAheadBase;
  if (lowResolution) {
    const int64_t remaining = std::max<int64_t>(0, memoryBudget - static_cast<int64_t>(used));
    const int64_t window = std::max<int64_t>(1, memoryWindow);
    base = std::max<int32_t>(1, static_cast<int32_t>(base * std::min(remaining, window) / window));
  }
  // 3. A machine of a known generation asks to start over in low resolution.
  if (hwSpecGeneration != 0 && !lowResolution) recoveryRequested = true;
  // 4-5. The depth steps toward the base, never under what a replay needs.
  if (lookAheadDepth < base) {
    ++lookAheadDepth;
  } else if (lookAheadDepth > base) {
    --lookAheadDepth;
  }
  if (scriptEngine) {
    lookAheadDepth = std::max(lookAheadDepth, scriptEngine->countResolvesToTarget());
    scriptEngine->preloadAhead(lookAheadDepth);
  }
  // 6-7. The image paths of the live commands.
  std::set<ScenarioCommand*> live;
  if (laneResolver) laneResolver->collectCommands(live);
  if (current) {
    live.insert(current);
    for (ScenarioCommand* node : scriptEngine->collectAhead(base + lookAheadDepth)) live.insert(node);
  }
  std::set<std::string> wanted;
  for (ScenarioCommand* command : live) collectImagePaths(wanted, command);
  // 8. Everything else leaves the loaded images (patterns stay).
  for (auto it = loadedImages.begin(); it != loadedImages.end();) {
    if (it->first.find("/pattern/") != std::string::npos || wanted.count(it->first)) {
      ++it;
      continue;
    }
    releaseList.emplace(it->first, it->second);
    it = loadedImages.erase(it);
  }
  // 9. Freed once the GPU no longer reads them.
  if (!releaseList.empty()) {
    waitForFrame();
    for (auto it = releaseList.begin(); it != releaseList.end();) {
      if (loadedImages.count(it->first)) {
        ++it;
      } else {
        it = releaseList.erase(it);
      }
    }
  }
  resourcePassDone = true;
}

bool AdvPlayer::preloadAll() {
  runLookAheadPass();
  stepLoader();
  return imageRequests.empty() && pendingLoads.empty() && settled(loadedImages);
}

bool AdvPlayer::flushLoads() {
  imageRequests.clear();
  stepLoader();
  return pendingLoads.empty() && settled(loadedImages);
}

bool AdvPlayer::finishLoads() {
  if (!flushLoads()) return false;
  clearScene(false);
  return true;
}

}  // namespace brisk::game
