// The kit's frame: the update that simulates every playing instance through the host's job
// processor and builds the frame's sprite batches, the queries and statistics of the frame, and the
// end-of-frame and cache steps.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "spark/sprite_particles/src/editor_link.h"
#include "spark/sprite_particles/src/kit_core.h"
#include "spark/sprite_particles/src/kit_state_core.h"
#include "spark/sprite_particles/src/sprite_batch.h"

namespace sprite_particles {
namespace {

// A frame longer than this many steps is simulated in this many longer steps.
constexpr uint32_t kMaxStepsPerUpdate = 256;

// Counts over the emitters in use only. The update needs the sum before the step to share out the
// storage, and again afterwards for the statistics.
uint32_t liveParticles(const KitInstance& instance) {
  uint32_t live = 0;
  for (uint32_t i = 0; i < instance.emitterCount; ++i) {
    live += instance.emitters[i].particles.size();
  }
  return live;
}

void simulateInstance(KitInstance& instance) {
  const KitCore& core = *kitCore();
  const float frames = instance.updateFrames;
  // Written as a negated comparison so that NaN returns here as well as zero and negative values.
  if (!(frames > 0.0f)) {
    return;
  }
  const float maxStep = core.parameter.maxStepFrames;
  uint32_t steps = 1;
  if (maxStep > 0.0f) {
    // The limit is applied before the conversion to an integer, so a huge quotient cannot overflow
    // it. With 5 frames and a longest step of 2, ceil(2.5) gives 3 steps of 5/3 frames, about
    // 0.028 seconds each at 60 frames a second.
    steps = static_cast<uint32_t>(std::min<float>(std::ceil(frames / maxStep), kMaxStepsPerUpdate));
    steps = std::max<uint32_t>(steps, 1);
  }
  const float stepSeconds = frames / static_cast<float>(steps) / 60.0f;
  const auto& emitters = instance.data->effect.emitters;
  EmitterStepContext context;
  context.transform = instance.transform;
  context.listener = instance.listener;
  context.spawnAllowance = &instance.spawnAllowance;
  context.soundCues = &instance.soundCues;
  // Every emitter advances through one step before the next step begins. They draw on one spawn
  // allowance, so this order, and the emitters' order within a step, decides who spawns when it
  // runs short.
  for (uint32_t step = 0; step < steps; ++step) {
    for (uint32_t i = 0; i < instance.emitterCount; ++i) {
      context.emitterIndex = i;
      stepEmitter(instance.emitters[i], emitters[i], stepSeconds, context);
    }
  }
}

// An emitter that waits for a trigger counts as playing even without particles, so such an
// instance stays alive until an event or a stop. An instance without emitters ends at its first
// update.
bool instanceStillPlays(const KitInstance& instance) {
  for (uint32_t i = 0; i < instance.emitterCount; ++i) {
    const EmitterState& state = instance.emitters[i];
    if (state.phase != EmitterPhase::Done || !state.particles.empty()) {
      return true;
    }
  }
  return false;
}

bool emitterHidden(const KitInstance& instance, const EmitterDescription& emitter) {
  // The range check comes before the shift, so an emitter with a display bit of 16 or more cannot
  // be hidden. Bit 3, for example, is hidden by a mask of 0x0008.
  return emitter.displayBit < 16 && ((instance.hiddenMask >> emitter.displayBit) & 1u) != 0;
}

void buildInstanceSprites(KitInstance& instance) {
  const auto& emitters = instance.data->effect.emitters;
  for (uint32_t i = 0; i < instance.emitterCount; ++i) {
    if (emitterHidden(instance, emitters[i])) {
      // The old sprites have to go, because drawing takes whatever the array holds. The particles
      // are still simulated, so the emitter reappears in its current state.
      instance.emitters[i].sprites.clear();
    } else {
      buildEmitterSprites(instance.emitters[i], emitters[i], instance.color);
    }
  }
}

uint8_t emitterLayer(const KitInstance& instance, const EmitterDescription& emitter) {
  return static_cast<uint8_t>(instance.drawLayer >= 0 ? instance.drawLayer : emitter.drawLayer);
}

// The texture of data that has something to draw, made through the device the first time.
void makeTexture(KitCore& core, KitData& data) {
  if (data.textureTried) {
    return;
  }
  // Set before the device is asked, so a refusal is neither retried nor reported again on later
  // frames.
  data.textureTried = true;
  if (!data.dds.empty()) {
    data.texture = core.parameter.device->createTextureFromDds(data.dds.data(), data.dds.size());
    if (data.texture == nullptr) {
      kitMessage("sprite particles: the texture of \"%s\" was refused by the device; its sprites draw white",
                 data.effect.name.c_str());
    }
  }
}

// Particles are left out because they are counted as unit memory. Only emitters in use are
// visited, which is enough because a refit releases the arrays of removed ones.
uint64_t heldCacheBytes(const KitCore& core) {
  uint64_t bytes = core.instanceOrder.heldBytes();
  for (uint32_t n = 0; n < core.instanceOrder.size(); ++n) {
    const KitInstance& instance = *core.instanceOrder[n];
    bytes += instance.soundCues.heldBytes();
    for (uint32_t i = 0; i < instance.emitterCount; ++i) {
      bytes += instance.emitters[i].sprites.heldBytes();
    }
  }
  return bytes;
}

// Holds large values at 4294967295 instead of letting them wrap to a small number.
uint32_t clamp32(uint64_t value) { return value > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(value); }

// Runs after the tasks, so it sees the particles as the step left them. The maxima are raised only
// here; the cache counts refreshed at the end of a frame or by a compaction do not touch them.
void countFrame(KitCore& core) {
  Statistics& statistics = kitStatistics();
  uint64_t live = 0;
  uint32_t playing = 0;
  for (uint32_t n = 0; n < core.instanceOrder.size(); ++n) {
    live += liveParticles(*core.instanceOrder[n]);
    playing += core.instanceOrder[n]->playing ? 1u : 0u;
  }
  statistics.unitUseCount = clamp32(live);
  statistics.unitMemoryUseBytes = clamp32(live * sizeof(Particle));
  statistics.cacheMemoryUseBytes = clamp32(heldCacheBytes(core));
  statistics.maxUnitMemoryUseBytes = std::max(statistics.maxUnitMemoryUseBytes, statistics.unitMemoryUseBytes);
  statistics.maxCacheMemoryUseBytes = std::max(statistics.maxCacheMemoryUseBytes, statistics.cacheMemoryUseBytes);
  statistics.playingInstanceCount = playing;
  PeakStatistics& peaks = kitPeaks();
  peaks.unitUseMaxCount = std::max(peaks.unitUseMaxCount, statistics.unitUseCount);
}

// Without a job processor the work runs here on the calling thread, with every simulation before
// the first build, so the sprites show the particles as moved this frame. Builds run for idle
// instances too, which keeps their sprites in line with the current colour and hidden mask.
void runTasks(KitCore& core) {
  JobProcessor* processor = core.parameter.jobProcessor;
  if (processor != nullptr) {
    processor->run();
    return;
  }
  for (uint32_t n = 0; n < core.instanceOrder.size(); ++n) {
    KitInstance& instance = *core.instanceOrder[n];
    if (instance.playing) {
      instance.simulateTask.run();
    }
  }
  for (uint32_t n = 0; n < core.instanceOrder.size(); ++n) {
    core.instanceOrder[n]->buildTask.run();
  }
}

// What the editor link's data line brought since the last update replaces the data of those names.
void applyEditorReplacements() {
  // Data that cannot be read leaves the present description in force, and the remaining
  // replacements are still tried.
  for (const EditorReplacement& replacement : takeEditorReplacements()) {
    EffectFileResult read = readEffectFile(replacement.bytes.data(), replacement.bytes.size());
    if (!read.ok) {
      kitMessage("sprite particles: the editor's data for \"%s\" was refused: %s", replacement.name.c_str(),
                 read.error.c_str());
    } else if (!replaceDataDescription(replacement.name.c_str(), read.effect)) {
      kitMessage("sprite particles: the editor sent data for \"%s\", which no data has as its name",
                 replacement.name.c_str());
    }
  }
}

}  // namespace

// May run on a thread of the job processor. It changes only its own instance but reads the
// description shared with other instances of the data, so descriptions must not be replaced while
// tasks run.
void InstanceTask::run() {
  if (kind == Simulate) {
    simulateInstance(*instance);
  } else {
    buildInstanceSprites(*instance);
  }
}

// One frame goes through fixed stages: replacements from the editor, sharing out the particle
// storage, simulating and building through the tasks, then the work that belongs on the host's
// thread. Replacements come first because they can remove emitters along with their particles,
// which changes the live counts that the sharing rests on.
void update(const UpdateRecord& record) {
  KitCore* core = kitCore();
  if (core == nullptr) {
    return;
  }
  beginFrameStatistics();
  applyEditorReplacements();
  // A negative, infinite or NaN delta counts as 0, so only the extra frames of a start position or
  // frame skip are simulated.
  const float delta = std::isfinite(record.deltaFrames) && record.deltaFrames > 0.0f ? record.deltaFrames : 0.0f;

  // The particle storage is shared out in creation order before any instance runs, so what each
  // instance may spawn does not depend on which thread runs it first.
  uint64_t live = 0;
  for (uint32_t n = 0; n < core->instanceOrder.size(); ++n) {
    live += liveParticles(*core->instanceOrder[n]);
  }
  // The comparison keeps the unsigned subtraction from wrapping when the live particles already
  // reach the limit.
  uint64_t remaining = core->unitMaxCount > live ? core->unitMaxCount - live : 0;
  JobProcessor* processor = core->parameter.jobProcessor;
  for (uint32_t n = 0; n < core->instanceOrder.size(); ++n) {
    KitInstance& instance = *core->instanceOrder[n];
    instance.soundCues.clear();
    const uint32_t instanceLive = liveParticles(instance);
    if (instance.playing) {
      uint64_t room = 0;
      for (uint32_t i = 0; i < instance.emitterCount; ++i) {
        room += instance.data->effect.emitters[i].maxCount;
      }
      // The bounds of all emitters together, less what is alive. Bounds of 100 and 50 with 120
      // alive leave room for 30; if only 20 remain in the storage, the allowance is 20 and later
      // instances get 0.
      room = room > instanceLive ? room - instanceLive : 0;
      instance.spawnAllowance = static_cast<uint32_t>(std::min(room, remaining));
      remaining -= instance.spawnAllowance;
      // The extra frames are added after the speed is applied, so they are not scaled by it: a
      // delta of 1 at speed 2 with 30 extra frames simulates 32. They are then cleared so that
      // they count once.
      instance.updateFrames = delta * instance.speed + instance.extraFrames;
      instance.extraFrames = 0.0f;
      // The most particles the instance can have during this update, as an estimate of its work
      // for sorting the tasks.
      instance.simulateTask.key = instanceLive + instance.spawnAllowance;
      if (processor != nullptr) {
        processor->add(0, &instance.simulateTask);
      }
    }
    instance.buildTask.key = instanceLive;
    // Queued for idle instances as well, under 1 where the simulations use 0, because a build
    // reads what the simulation of the same instance writes.
    if (processor != nullptr) {
      processor->add(1, &instance.buildTask);
    }
  }
  runTasks(*core);

  // Back on the host's thread: sound cues in creation order, ends, textures, counts.
  for (uint32_t n = 0; n < core->instanceOrder.size(); ++n) {
    KitInstance& instance = *core->instanceOrder[n];
    if (instance.listener != nullptr) {
      const auto& emitters = instance.data->effect.emitters;
      for (uint32_t c = 0; c < instance.soundCues.size(); ++c) {
        const SoundCue& cue = instance.soundCues[c];
        if (cue.emitter < instance.emitterCount) {
          const EmitterDescription& emitter = emitters[cue.emitter];
          instance.listener->playSound(nullptr, nullptr, nullptr, emitter.soundCue.c_str(), emitter.soundValue,
                                       cue.position);
        }
      }
    }
    instance.soundCues.clear();
    // Checked after the step, so an instance whose last particle died in this update stops
    // counting as playing in the same frame.
    if (instance.playing && !instanceStillPlays(instance)) {
      instance.playing = false;
    }
    for (uint32_t i = 0; i < instance.emitterCount; ++i) {
      // A texture is asked for only once there is a sprite to show, and on this thread rather than
      // inside a task. One emitter with sprites is enough, as the emitters share the texture of
      // their data.
      if (!instance.emitters[i].sprites.empty()) {
        makeTexture(*core, *instance.data);
        break;
      }
    }
  }
  countFrame(*core);
}

void forEachSpriteBatch(int32_t group, uint16_t layerMask, const std::function<void(const SpriteBatch&)>& visit) {
  KitCore* core = kitCore();
  if (core == nullptr || group < 0 || group >= static_cast<int32_t>(kEffectRenderGroupCount)) {
    return;
  }
  // Batches come out by ascending layer, then by the instances' creation order, then by emitter
  // index. A visitor that draws as it is called therefore draws lower layers first.
  for (uint32_t layer = 0; layer < kEffectDrawLayerCount; ++layer) {
    if (((layerMask >> layer) & 1u) == 0) {
      continue;
    }
    for (uint32_t n = 0; n < core->instanceOrder.size(); ++n) {
      const KitInstance& instance = *core->instanceOrder[n];
      const auto& emitters = instance.data->effect.emitters;
      for (uint32_t i = 0; i < instance.emitterCount; ++i) {
        const EmitterDescription& emitter = emitters[i];
        const EmitterState& state = instance.emitters[i];
        if (state.sprites.empty() || emitter.renderGroup != group || emitterLayer(instance, emitter) != layer) {
          continue;
        }
        SpriteBatch batch;
        batch.group = static_cast<uint8_t>(group);
        batch.layer = static_cast<uint8_t>(layer);
        batch.blend = emitter.blend == EffectBlend::Alpha ? SpriteBlend::Alpha : SpriteBlend::Additive;
        batch.texture = instance.data->texture;
        batch.flipbookColumns = emitter.flipbookColumns;
        batch.flipbookRows = emitter.flipbookRows;
        // The span points into the emitter's own array, so a visitor must not keep the batch
        // beyond the next update, stop or compaction.
        batch.sprites = std::span<const Sprite>(state.sprites.data(), state.sprites.size());
        // Elements 12 to 14 of the row-major matrix are its translation, so the centre is the
        // instance's origin and not the middle of its particles.
        std::memcpy(batch.center, instance.transform + 12, sizeof batch.center);
        visit(batch);
      }
    }
  }
}

bool hasVisibleInstances(int32_t group, uint16_t layerMask, int32_t /*argument*/) {
  bool found = false;
  // The batches hold only sprites to draw, so any batch is something visible.
  forEachSpriteBatch(group, layerMask, [&found](const SpriteBatch&) { found = true; });
  return found;
}

void endFrame() {
  if (KitCore* core = kitCore()) {
    kitStatistics().cacheMemoryUseBytes = clamp32(heldCacheBytes(*core));
  }
}

void compactCache() {
  KitCore* core = kitCore();
  if (core == nullptr) {
    return;
  }
  for (uint32_t n = 0; n < core->instanceOrder.size(); ++n) {
    KitInstance& instance = *core->instanceOrder[n];
    // Cues that still wait to be played are kept. The update empties this array before it returns,
    // so between frames its memory can go.
    if (instance.soundCues.empty()) {
      instance.soundCues.release();
    }
    for (uint32_t i = 0; i < instance.emitterCount; ++i) {
      KitArray<Sprite>& sprites = instance.emitters[i].sprites;
      // Twice what the frame uses is kept as room to grow; beyond that the scratch goes back.
      if (sprites.capacity() > 2 * sprites.size()) {
        sprites.shrinkToFit();
      }
    }
  }
  kitStatistics().cacheMemoryUseBytes = clamp32(heldCacheBytes(*core));
}

// Either pointer may be null when the caller does not want that part. While the kit is not set up,
// the records are filled with default values, so the caller need not clear them.
void getStatistics(Statistics* statistics, PeakStatistics* peaks) {
  const KitCore* core = kitCore();
  const bool open = core != nullptr;
  if (statistics != nullptr) {
    *statistics = open ? kitStatistics() : Statistics{};
    if (open) {
      // Must follow the copy of the whole record above, which would otherwise overwrite the draw
      // counts.
      copyFrameDrawStatistics(statistics);
      // Capacities and object counts as they are now; particle and cache counts as the last update
      // left them; draw counts of the frame being drawn, or of the last one before it begins.
      statistics->unitMaxCount = core->unitMaxCount;
      statistics->unitMemoryMaxBytes = core->parameter.unitMemoryBytes;
      statistics->cacheMemoryMaxBytes = core->parameter.cacheMemoryBytes;
      statistics->vertexMemoryMaxBytes = core->parameter.vertexMemoryBytes;
      statistics->indexMemoryMaxBytes = core->parameter.indexMemoryBytes;
      statistics->objectCount = core->dataCount;
      statistics->objectMaxCount = core->parameter.objectMaxCount;
      statistics->instanceCount = core->instanceCount;
      statistics->instanceMaxCount = core->parameter.instanceMaxCount;
    }
  }
  if (peaks != nullptr) {
    *peaks = open ? kitPeaks() : PeakStatistics{};
  }
}

}  // namespace sprite_particles
