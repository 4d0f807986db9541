// What the kit costs: the draw counts the renderer folds into its frame statistics, and the kit's
// complete statistics as the debug server's "vfx:dump".

#include "engine/effect/src/spfx/effect_spfx_module.h"
#include "zu/foundation/jsonrpc.h"
#include "zu/pack/packwriter.h"

namespace zu::fx::spfx {

namespace {

// The draw layers of the render phases of a mask (bit i: phase i).
uint16_t layerMaskOfPhases(int32_t phaseMask) {
  // The layer masks are joined with OR, so a layer shared by two chosen phases is counted once.
  // Bits of the mask at or above kRenderPhaseCount are never looked at.
  uint16_t layers = 0;
  for (int32_t phase = 0; phase < kRenderPhaseCount; ++phase)
    if (phaseMask & (1 << phase)) layers |= kRenderPhases[phase].layerMask;
  return layers;
}

// A column of the table is a draw layer, and all eight rows of each chosen column are added up.
// With only bit 13 set the result is table[0][13] to table[7][13], and 0xFFFF takes all 128 cells.
// The 64-bit sum cannot overflow, since 128 values of 32 bits need at most 39.
int64_t sumColumns(const uint32_t (&table)[8][16], uint16_t layers) {
  int64_t sum = 0;
  for (const auto& row : table)
    for (int column = 0; column < 16; ++column)
      if (layers & (1u << column)) sum += row[column];
  return sum;
}

bool readStatistics(sprite_particles::Statistics& statistics, sprite_particles::PeakStatistics& peaks) {
  // Both structures are zeroed before the check, so a caller that ignores the result, as
  // dumpStatistics does for the tables, reads zeros and not leftovers.
  statistics = {};
  peaks = {};
  if (!detail::initialized()) return false;
  SPFXEngine::getStatistics(&statistics, &peaks);
  return true;
}

void writeTable(zuPackWriter& w, const char* key, const uint32_t (&table)[8][16]) {
  // The key has to come before the list it names. The list then holds eight arrays of 16 numbers,
  // one for each row.
  w.writeKey(zuKey(key));
  zuPackWriter::ListScope rows(w);
  for (const auto& row : table) w.writeUIntArray(row, 16);
}

void writeUInt(zuPackWriter& w, const char* key, uint64_t value) {
  w.writeKey(zuKey(key));
  w.writeUInt(value);
}

void writeInt(zuPackWriter& w, const char* key, int64_t value) {
  w.writeKey(zuKey(key));
  w.writeInt(value);
}

}  // namespace

int32_t drawCallCount(int32_t phaseMask) {
  sprite_particles::Statistics statistics;
  sprite_particles::PeakStatistics peaks;
  // Without a set-up the answer is 0, so the renderer can ask at any time.
  if (!readStatistics(statistics, peaks)) return 0;
  return int32_t(sumColumns(statistics.drawCallCount, layerMaskOfPhases(phaseMask)));
}

int32_t vertexCount(int32_t phaseMask) {
  sprite_particles::Statistics statistics;
  sprite_particles::PeakStatistics peaks;
  if (!readStatistics(statistics, peaks)) return 0;
  // Each primitive counts as a triangle with three vertices of its own, so 100 primitives give 300
  // even where they share corners.
  return int32_t(3 * sumColumns(statistics.drawPrimitiveCount, layerMaskOfPhases(phaseMask)));
}

void memoryStatistics(MemoryStatistics* out) {
  // A null target is ignored. Otherwise it is reset first, so without a set-up the caller gets a
  // default MemoryStatistics and no stale numbers.
  if (!out) return;
  *out = MemoryStatistics();
  sprite_particles::Statistics statistics;
  sprite_particles::PeakStatistics peaks;
  if (!readStatistics(statistics, peaks)) return;
  SPFXEngine::DeviceStatistics device;
  SPFXEngine::getDeviceStatistics(&device);
  // All 16 layers are summed here, including any that no render phase draws. These totals can
  // therefore exceed those of drawCallCount for a mask of all phases.
  out->primitives = int32_t(sumColumns(statistics.drawPrimitiveCount, 0xFFFF));
  out->drawCalls = int32_t(sumColumns(statistics.drawCallCount, 0xFFFF));
  out->vertexMemory = device.vertexMemory;
  out->indexMemory = device.indexMemory;
  out->textureMemory = device.textureMemory;
}

void dumpStatistics(zuPackWriter& w) {
  detail::ModuleState& m = detail::module();
  // Holding the lock keeps Finalize from tearing the kit down between the two statistics calls.
  // The check inside readStatistics is a plain atomic load, so it does not take the lock a second
  // time.
  std::lock_guard<std::mutex> hold(m.lock);
  sprite_particles::Statistics s;
  sprite_particles::PeakStatistics p;
  SPFXEngine::DeviceStatistics device;
  if (readStatistics(s, p)) SPFXEngine::getDeviceStatistics(&device);
  // The scopes nest as an outer dictionary with the single key "profile" and an inner one with all
  // the values. Locals are destroyed in reverse order, so the inner scope ends before the outer
  // one.
  zuPackWriter::DictScope answer(w);
  w.writeKey(zuKey("profile"));
  zuPackWriter::DictScope profile(w);
  writeTable(w, "DrawPrimitiveCount", s.drawPrimitiveCount);
  writeTable(w, "DrawCallCount", s.drawCallCount);
  writeTable(w, "DrawCommandUseSize", s.drawCommandUseSize);
  // The strings are the keys a reader of the dump looks for, so renaming one changes the answer's
  // format. A new scalar needs only a row here, and its 32-bit value is widened when written.
  const struct {
    const char* key;
    uint32_t value;
  } scalars[] = {
      {"UnitUseCount", s.unitUseCount},
      {"UnitMemoryUseBytes", s.unitMemoryUseBytes},
      {"CacheMemoryUseBytes", s.cacheMemoryUseBytes},
      {"VertexMemoryUseBytes", s.vertexMemoryUseBytes},
      {"IndexMemoryUseBytes", s.indexMemoryUseBytes},
      {"UnitMaxCount", s.unitMaxCount},
      {"UnitMemoryMaxBytes", s.unitMemoryMaxBytes},
      {"CacheMemoryMaxBytes", s.cacheMemoryMaxBytes},
      {"VertexMemoryMaxBytes", s.vertexMemoryMaxBytes},
      {"IndexMemoryMaxBytes", s.indexMemoryMaxBytes},
      {"MaxUnitMemoryUseBytes", s.maxUnitMemoryUseBytes},
      {"MaxCacheMemoryUseBytes", s.maxCacheMemoryUseBytes},
      {"MaxVertexMemoryUseBytes", s.maxVertexMemoryUseBytes},
      {"MaxIndexMemoryUseBytes", s.maxIndexMemoryUseBytes},
      {"ObjectCount", s.objectCount},
      {"ObjectMaxCount", s.objectMaxCount},
      {"InstanceCount", s.instanceCount},
      {"InstanceMaxCount", s.instanceMaxCount},
      {"PlayingInstanceCount", s.playingInstanceCount},
      {"DrawRequestCount", s.drawRequestCount},
      {"DrawCount", s.drawCount},
      {"DrawCallMaxCount", p.drawCallMaxCount},
      {"DrawPrimitiveMaxCount", p.drawPrimitiveMaxCount},
      {"UnitUseMaxCount", p.unitUseMaxCount},
  };
  for (const auto& scalar : scalars) writeUInt(w, scalar.key, scalar.value);
  writeInt(w, "VertexMemory", device.vertexMemory);
  writeInt(w, "IndexMemory", device.indexMemory);
  writeInt(w, "TextureMemory", device.textureMemory);
}

void registerDebugMethods(zuJsonRpcServer* server) {
  // Without a server there is nothing to register.
  if (!server) return;
  // The lambda captures nothing, so it depends on no object that could go before the server does.
  // It ignores its arguments and takes the module lock through dumpStatistics on whichever thread
  // runs it.
  server->registerMethod(zuInternedString("vfx:dump"), zuJsonRpcMethod([](zuPackStream& output, const zuPackVar&) {
                           zuPackWriter writer(&output);
                           dumpStatistics(writer);
                           return 0;
                         }));
}

}  // namespace zu::fx::spfx
