// The on-screen debug display. Built per engine build (TOV_RODUVA: the renderer interface differs).
#include "runtime/tov/src/tov_debugdisplay.h"

#include <cstdarg>
#include <cstdio>

#include "platform/os/clock.h"
#include "runtime/tov/src/tov_instance.h"
#include "runtime/tov/src/tov_rpc.h"
#include "zu/amf/scenemanager.h"
#include "zu/foundation/process.h"
#include "zu/gfw/renderer.h"
#include "zu/tov/instance.h"
#include "zu/zvk/zvk.h"

namespace {

constexpr tovColor kHeaderColour{200, 255, 230, 255};
constexpr tovColor kCameraJackColour{128, 255, 128, 255};
// Age limit of a log row. An entry exactly 10 seconds old still shows, and one of 11 seconds is
// dropped.
constexpr int64_t kLogSeconds = 10;
// Refilled on each frame with a pending load and then lowered once in that same frame, so the load
// row stays for 89 more frames after the last pending one.
constexpr int32_t kLoadQueueFrames = 90;

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
  char buffer[512];
  va_list args;
  va_start(args, fmt);
  const int n = std::vsnprintf(buffer, sizeof(buffer), fmt, args);
  va_end(args);
  // vsnprintf returns the length the whole text needs, which can exceed the buffer. The cap at 511
  // keeps a cut text inside it, and a negative result (a formatting error) gives an empty string.
  return std::string(buffer, n < 0 ? 0 : std::min<size_t>(size_t(n), sizeof(buffer) - 1));
}

void appendFormat(std::string& out, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void appendFormat(std::string& out, const char* fmt, ...) {
  char buffer[128];
  va_list args;
  va_start(args, fmt);
  const int n = std::vsnprintf(buffer, sizeof(buffer), fmt, args);
  va_end(args);
  // One call appends at most 127 bytes. A failed or empty format leaves the row as it was.
  if (n > 0) out.append(buffer, std::min<size_t>(size_t(n), sizeof(buffer) - 1));
}

// Thresholds are tested from the highest down, so 400 and above is red, 300 to 399 is blue and
// anything lower is off-white.
tovColor logColour(int32_t level) {
  if (level >= 400) return {255, 0, 0, 255};
  if (level >= 300) return {96, 96, 255, 255};
  return {230, 230, 210, 255};
}

std::string memoryRow(tovInstanceData* in) {
  tovInstanceData::Members& m = in->m;
  tovMemoryUtilizationStatus status{};
  // The version goes in before the call, which receives the record with its other fields still
  // zero.
  status.version = tovMEMORY_UTILIZATION_STATUS_VERSION;
  tovGetMemoryUtilizationStatus(in, &status);
  uint32_t engine = 0, graphics = 0;
  const char* engineUnit = "B";
  const char* graphicsUnit = "B";
  tovFormatBytes(status.engineBytes, engine, engineUnit);
  tovFormatBytes(status.graphicsBytes, graphics, graphicsUnit);
  std::string row = format("MEM: %u %s [%u] | VRAM: %u %s [%u] |", engine, engineUnit, status.engineBlocks,
                           graphics, graphicsUnit, status.graphicsObjects);
  if (const int port = tovRpcServerPort(in)) appendFormat(row, " RPC:%u", unsigned(port));
  if (m.createArgs.enableVsync) row += " VSYNC";
  if (m.createArgs.enableValidationLayer) row += " VAL";
  if (m.createArgs.enableRenderDoc) row += " RDC";
  if (m.createArgs.effectServerPort) appendFormat(row, " SPFX:%u", unsigned(m.createArgs.effectServerPort));
  if (m.deltaTickFixed.load(std::memory_order_relaxed)) row += " 定Δ";
  const float scale = m.timeScale.load(std::memory_order_relaxed);
  // Shown only when the speed differs from normal, so a scale of 0.5 adds " SPD:x0.5" and 1 adds
  // nothing.
  if (scale != 1.0f) appendFormat(row, " SPD:x%g", double(scale));
  return row;
}

std::string sceneRow(tovInstanceData* in) {
  if (!in->m.sceneManager) return {};
  zu::amf::zuSceneStatistics s;
  in->m.sceneManager->getStatistics(&s);
  std::string row = "[SCENE]";
  // Length of the bare label. If the row still has this length at the end, no count was shown and
  // the result is empty, which the composer takes as "no row".
  const size_t empty = row.size();
  if (s.behaviors >= 1) appendFormat(row, " BEHAVIOR:%d", s.behaviors);
  if (s.timelinePlayers >= 1) appendFormat(row, " TIMELINEPLAYER:%d", s.timelinePlayers);
  if (s.cutScenes >= 1) appendFormat(row, " CUTSCENE:%d", s.cutScenes);
  if (s.actors >= 1) appendFormat(row, " ACTOR:%d(%d)", s.actors, s.activeActors);
  if (s.meshes >= 1) appendFormat(row, " MESH:%d", s.meshes);
  if (s.collisions >= 1) appendFormat(row, " COLLISION:%d(%d)", s.collisions, s.activeCollisions);
  if (s.spriteRenderers >= 1) appendFormat(row, " SPRITERENDER:%d", s.spriteRenderers);
  if (s.meshQuads >= 1) appendFormat(row, " MESHQUAD:%d", s.meshQuads);
  if (s.movies >= 1) appendFormat(row, " MOVIE:%d", s.movies);
  if (s.geometryCaches >= 1) appendFormat(row, " GEOMETRYCACHE:%d", s.geometryCaches);
  if (s.effects >= 1) appendFormat(row, " VFX:%d", s.effects);
  if (s.nodes >= 1) appendFormat(row, " NODE:%d", s.nodes);
  if (s.pieces >= 1) appendFormat(row, " PIECE:%d", s.pieces);
  return row.size() == empty ? std::string() : row;
}

}  // namespace

// Averages over a ring of 20 slots. Until the ring is full only the first count_ slots are summed,
// so unused zeros do not distort the result. At 60000 ticks per second, 20 samples of 1000 give 20
// * 60000 / 20000 = 60. The floor of 1 keeps the divisor above zero and stops a negative tick
// count from becoming a huge unsigned one.
double tovRateEstimator::add(int32_t ticks) {
  samples_[next_] = ticks < 2 ? 1u : uint32_t(ticks);
  next_ = (next_ + 1) % 20;
  if (count_ < 20) ++count_;
  uint64_t sum = 0;
  for (int32_t i = 0; i < count_; ++i) sum += samples_[i];
  return double(count_) * 60000.0 / double(sum);
}

void tovFormatBytes(uint64_t bytes, uint32_t& value, const char*& unit) {
  static const char* const kUnits[] = {"B", "KiB", "MiB", "GiB"};
  int step = 0;
  // Each step divides by 1024 rounding up: 9999 stays in B, 10000 becomes 10 KiB, and 20000000
  // goes through 19532 KiB to 20 MiB. The limit of three steps keeps the index inside kUnits.
  while (step < 3 && bytes >= 10000) {
    bytes = (bytes + 1023) / 1024;
    ++step;
  }
  value = uint32_t(bytes);
  unit = kUnits[step];
}

// Call it once per frame. A second call would add another sample to both rates, use up another
// step of the load countdown and find the host's lines already taken.
std::vector<tovDebugRow> tovComposeDebugDisplay(tovInstanceData* in, int64_t nowSeconds) {
  tovInstanceData::Members& m = in->m;
  std::vector<tovDebugRow> rows;
  int32_t next = 0;
  // The row number advances only when a row is added, so the optional rows below leave no gaps.
  auto add = [&](std::string text, tovColor colour = kHeaderColour) {
    rows.push_back(tovDebugRow{next++, colour, std::move(text)});
  };

  const char* toolkit = zuProcess::toolkitVersion();
  add(format("%s | %s | %s", "tov-2.1.276 dx11", toolkit ? toolkit : "(standalone)", m.deviceDescription.c_str()));

  const double rate = m.frameRate.add(m.elapsedTicks.load(std::memory_order_relaxed));
  // A rate built from working time alone. Dividing 1000 by it gives the mean work per frame in
  // milliseconds: samples of 300 ticks give a rate of 200, printed as 5.00ms.
  const double workRate = m.workRate.add(m.frameWorkTicks.load(std::memory_order_relaxed));
  zvkDeviceCaps caps{};
  // The code is set before the query. Without a renderer or its zvk instance the query is skipped
  // and the sizes print as 0.
  caps.code = zvkDEVICE_CAPS_CODE;
  zvkInstanceData* zvk = m.renderer ? m.renderer->getZvkInstance() : nullptr;
  if (zvk) zvkGetDeviceCaps(zvk, &caps);
  // Without a rendering pass the 3-D size is the back buffer's.
  add(format("FRAME: %4d | FPS: %2.1f(実%.2fms/Δ%.2fms) | %ux%u(2D:%ux%u 3D:%ux%u)",
             int(m.frameCounter.load(std::memory_order_relaxed)), rate, 1000.0 / workRate,
             double(in->deltaTick()) / 60000.0 * 1000.0, unsigned(caps.surfaceWidth), unsigned(caps.surfaceHeight),
             unsigned(caps.backBufferWidth), unsigned(caps.backBufferHeight), unsigned(caps.backBufferWidth),
             unsigned(caps.backBufferHeight)));
  add(memoryRow(in));
  if (std::string scene = sceneRow(in); !scene.empty()) add(std::move(scene));

  // The pass's draw counters 1 to 5, only with a pass and only when one of them counted something.
  zu::gfw::zuGraphicsManager* manager = m.renderer ? m.renderer->getGraphicsManager() : nullptr;
  if (manager && manager->renderingPass()) {
    tovDrawStatus draw{};
    draw.version = tovDRAW_STATUS_VERSION;
    tovGetDrawStatus(in, &draw);
    static const char* const kLabels[5] = {" Ｇ:%u", " 影:%u", " α:%u", " Ｆ:%u", " Ｖ:%u"};
    std::string row = "[Draw]";
    // 64 bits wide, so five 32-bit counters cannot wrap to 0 and hide the row. Label i belongs to
    // counter i + 1; counter 0 is not shown.
    uint64_t sum = 0;
    for (int i = 0; i < 5; ++i) {
      const uint32_t n = draw.counters[i + 1];
      sum += n;
      if (n) appendFormat(row, kLabels[i], unsigned(n));
    }
    if (sum) add(std::move(row));
  }

  const int32_t pending = m.loadsInFlight.load(std::memory_order_relaxed);
  if (pending > 0) m.loadQueueCountdown = kLoadQueueFrames;
  if (m.loadQueueCountdown > 0) {
    --m.loadQueueCountdown;
    add(format("[LOADQUEUE] %3d/%3d", pending, m.loadsInBatch.load(std::memory_order_relaxed)));
  } else {
    // The batch total is cleared only on frames without the row, so it is not reset here while the
    // row is still on screen.
    m.loadsInBatch.exchange(0);
  }

  if (const zu::gfw::zuCameraPiece* camera = m.frameCamera.get()) {
    const zuVector& eye = camera->eye();
    const zuVector& aim = camera->aim();
    std::string row = format("[CAMERA](eye:%.2f %.2f %.2f)(aim:%.2f %.2f %.2f)(Z:%g %g)", double(eye.x),
                             double(eye.y), double(eye.z), double(aim.x), double(aim.y), double(aim.z),
                             double(camera->znear()), double(camera->zfar()));
    if (m.cameraJack)
      add(row + " <CAMERA JACK> ESCキーで終了", kCameraJackColour);
    else
      add(std::move(row));
  }

  // Held until the return, so the host's lines, their text pool and the log are all read and
  // trimmed under one lock.
  std::lock_guard<std::recursive_mutex> hold(m.debugTextMutex);
  for (const tovInstanceData::DebugLine& line : m.debugLines) add(m.debugTextPool.substr(line.offset, line.length), line.color);
  // Lines are offsets into the pool, so the two are emptied together, after substr has copied each
  // text into its row.
  m.debugLines.clear();
  m.debugTextPool.clear();

  int32_t bottom = -1;
  // Starts at the end: if even the newest entry is too old, nothing is shown and the erase below
  // empties the log.
  auto oldestShown = m.logLines.end();
  for (auto it = m.logLines.end(); it != m.logLines.begin();) {
    --it;
    // The walk goes from newest to oldest and stops at the first expired entry, which relies on
    // the log being in time order.
    if (nowSeconds - it->time > kLogSeconds) break;
    // repeat counts the occurrences after the first, so a value of 2 prints as the 3rd time.
    std::string text = it->repeat ? format("(%d回め) %s", it->repeat + 1, it->text.c_str()) : it->text;
    rows.push_back(tovDebugRow{bottom--, logColour(it->level), std::move(text)});
    oldestShown = it;
  }
  // Drops what lies before the oldest row shown. When every entry was shown, the range is empty.
  m.logLines.erase(m.logLines.begin(), oldestShown);
  return rows;
}

void tovPrintDebugDisplay(tovInstanceData* in) {
  zu::gfw::zuIRenderer* renderer = in->m.renderer;
  // Leaves before composing, so without a renderer the host's lines stay queued and the rates and
  // countdown do not move.
  if (!renderer) return;
  const int64_t now = platform::os::unixTimeNanoseconds() / 1000000000;
  for (const tovDebugRow& row : tovComposeDebugDisplay(in, now)) {
    // Packs red into the lowest byte and alpha into the highest: r 200, g 255, b 230, a 255
    // becomes 0xFFE6FFC8. Widening before the shift keeps alpha out of the sign bit of an int.
    const uint32_t colour = uint32_t(row.color.r) | (uint32_t(row.color.g) << 8) | (uint32_t(row.color.b) << 16) |
                            (uint32_t(row.color.a) << 24);
    renderer->printDebugText(row.row, &colour, row.text.c_str(), false);
  }
}
