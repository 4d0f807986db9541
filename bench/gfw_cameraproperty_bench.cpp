// Camera keys through the post-effect piece's table (one get and one set by key a pass) against a
// direct write of the same field and against the transform piece's "local" key, the landed property
// round trip. Goal: a camera key's get and set within 2x the transform round trip.

#include <benchmark/benchmark.h>

#include "bench/engine_allocator_main.h"
#include "zu/amf/posteffectpiece.h"
#include "zu/gfw/cameraparameters.h"
#include "zu/pack/packwriter.h"
#include "zu/sg/node.h"
#include "zu/sg/propertydatabase.h"
#include "zu/sg/transformpiece.h"

namespace {

using zu::sg::zuPropertyDatabase;

// The property database lives for the whole program, as under a runtime instance.
void database() {
  static zuPropertyDatabase* db = new zuPropertyDatabase();
  (void)db;
}

void CameraKeyGetSet(benchmark::State& state, const char* key, const zuPackVar& value) {
  database();
  zuGrab<zu::amf::zuPostEffectPiece> fx = zu::amf::zuPostEffectPiece::create();
  const zuKey k(key);
  for (auto _ : state) {
    benchmark::DoNotOptimize(fx->getProperty(k));
    benchmark::DoNotOptimize(fx->setProperty(k, value));
  }
}

void FloatKey(benchmark::State& state) {
  CameraKeyGetSet(state, "zuCAMERA_FOG_START", zuPackVar::fromWriter([](zuPackWriter& w) { w.writeFloat(12.5f); }));
}
BENCHMARK(FloatKey)->Name("CameraKey/float");

void SwitchKey(benchmark::State& state) {
  CameraKeyGetSet(state, "zuCAMERA_VFOG_ENABLE", zuPackVar::fromWriter([](zuPackWriter& w) { w.writeBool(true); }));
}
BENCHMARK(SwitchKey)->Name("CameraKey/switch");

void ColourKey(benchmark::State& state) {
  const float rgb[3] = {0.5f, 0.25f, 1.0f};
  CameraKeyGetSet(state, "zuCAMERA_FOG_COLOR", zuPackVar::fromWriter([&](zuPackWriter& w) { w.writeFloatArray(rgb, 3); }));
}
BENCHMARK(ColourKey)->Name("CameraKey/colour");

void CurveCountKey(benchmark::State& state) {
  CameraKeyGetSet(state, "zuCAMERA_TONECURVE_GREEN_COUNT", zuPackVar::fromWriter([](zuPackWriter& w) { w.writeInt(3); }));
}
BENCHMARK(CurveCountKey)->Name("CameraKey/toneCurveCount");

// The floor: the same float read from and converted into the field directly.
void DirectFieldWrite(benchmark::State& state) {
  database();
  zuGrab<zu::amf::zuPostEffectPiece> fx = zu::amf::zuPostEffectPiece::create();
  zu::gfw::zuCameraParameters* p = fx->parameters();
  const zuPackVar value = zuPackVar::fromWriter([](zuPackWriter& w) { w.writeFloat(12.5f); });
  for (auto _ : state) {
    p->fogStart = value.toFloat(p->fogStart);
    benchmark::DoNotOptimize(p->fogStart);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(DirectFieldWrite)->Name("CameraKey/directFieldWrite");

// The landed round trip: the transform piece's "local" matrix read and written by key.
void TransformRoundTrip(benchmark::State& state) {
  database();
  zuGrab<zu::sg::zuNode> node = zu::sg::zuTransformPiece::createTransformNode();
  zu::sg::zuTransformPiece* t = node->getPiece<zu::sg::zuTransformPiece>();
  const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
  const zuPackVar value = zuPackVar::fromWriter([&](zuPackWriter& w) { w.writeFloatArray(m, 16); });
  const zuKey key("local");
  for (auto _ : state) {
    benchmark::DoNotOptimize(t->getProperty(key));
    benchmark::DoNotOptimize(t->setProperty(key, value));
  }
}
BENCHMARK(TransformRoundTrip)->Name("Matter/transformLocalRoundTrip");

}  // namespace

int main(int argc, char** argv) { return runBenchmarksWithEngineAllocator(argc, argv); }
