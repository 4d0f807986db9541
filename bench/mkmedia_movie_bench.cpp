// Movie decoding: decode + RGBX conversion frames per second at 640x360 and 1280x720 (the clip's
// worker step, one core), the decoder alone on the same frames, and the conversion of one 1280x720
// picture on the calling thread against split over the two conversion workers.
#include <benchmark/benchmark.h>

#include <ogg/ogg.h>
#include <theora/theoradec.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "mkmedia/src/movie/player/moviedatasource.h"
#include "mkmedia/src/sound/util/soundclock.h"
#include "mkmedia/src/theoraplayer/theoracolour.h"
#include "mkmedia/src/theoraplayer/theoraparalleldecode.h"
#include "mkmedia/src/theoraplayer/theoravideoclip.h"
#include "mkmedia/src/theoraplayer/theoravideomanager.h"
#include "qel_build_paths.h"

namespace {

std::string fixture(const char* name) { return std::string(MK_FIXTURE_DIR) + "/" + name; }

// The benchmark argument is a picture height: 720 and above picks the 1280-wide clip, anything
// lower, such as 360, the 640-wide one.
const char* benchClip(int64_t height) { return height >= 720 ? "bench_1280.ogv" : "bench_640.ogv"; }

// The clip's own path: worker step (decode one frame and convert it to RGBX), then the frame is
// popped. The clip loops, so the frames repeat.
void BM_DecodeAndConvert(benchmark::State& state) {
  // Manual clock mode goes on before the manager exists and off after the inner block has
  // destroyed it. A missing clip takes the if branch instead of returning early, so the mode is
  // still switched back for the benchmarks that follow.
  mk::sound::clock::setManual(true);
  {
    mk::theora::TheoraVideoManager manager;
    mk::movie::LoadMovieOption option;
    option.name = fixture(benchClip(state.range(0)));
    auto* clip = manager.createVideoClip(
        mk::movie::MovieDataSource::createMovieDataSource(
            option, std::make_shared<mk::movie::MovieDataCallbacks>(mk::movie::defaultMovieDataCallbacks())),
        mk::theora::kOutputRgbx, 4);
    if (!clip->isLoaded()) {
      state.SkipWithError("fixture missing");
    } else {
      clip->setAutoRestart(true);
      int64_t frames = 0;
      for (auto _ : state) {
        manager.runWorkerStep();
        // A step may leave no frame ready, so frames are counted here and not taken from the
        // iteration count. Popping at once keeps finished frames from piling up in the queue.
        if (clip->getFrameQueue()->getFirstAvailableFrame()) {
          clip->getFrameQueue()->pop();
          ++frames;
        }
      }
      state.counters["frames/s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
      // Counts 30 frames as one second of film: 600 frames decoded in 2 s give 300 frames/s and 10
      // x real time.
      state.counters["x real time"] = benchmark::Counter(double(frames) / 30.0, benchmark::Counter::kIsRate);
    }
  }
  mk::sound::clock::setManual(false);
}
// Wall time is the base for both rates, so work done on other threads is included.
BENCHMARK(BM_DecodeAndConvert)->Arg(360)->Arg(720)->Unit(benchmark::kMillisecond)->UseRealTime();

// The decoder alone over the same file: every picture packet, no conversion.
void BM_DecodeOnly(benchmark::State& state) {
  std::vector<uint8_t> bytes;
  // A file that cannot be opened leaves the buffer empty, which yields no packets and ends in the
  // skip below.
  if (FILE* f = std::fopen(fixture(benchClip(state.range(0))).c_str(), "rb")) {
    uint8_t piece[65536];
    size_t n;
    while ((n = std::fread(piece, 1, sizeof piece, f)) > 0) bytes.insert(bytes.end(), piece, piece + n);
    std::fclose(f);
  }
  // Collect the packets once.
  ogg_sync_state sync;
  ogg_sync_init(&sync);
  std::memcpy(ogg_sync_buffer(&sync, long(bytes.size())), bytes.data(), bytes.size());
  ogg_sync_wrote(&sync, long(bytes.size()));
  ogg_stream_state stream;
  bool streamInit = false;
  std::vector<std::vector<uint8_t>> packets;
  std::vector<int> flags;
  ogg_page page;
  ogg_packet packet;
  while (ogg_sync_pageout(&sync, &page) > 0) {
    // The first page's serial number selects the logical stream; pages of any other stream are
    // passed over.
    if (!streamInit) {
      ogg_stream_init(&stream, ogg_page_serialno(&page));
      streamInit = true;
    }
    if (ogg_page_serialno(&page) != stream.serialno) continue;
    ogg_stream_pagein(&stream, &page);
    while (ogg_stream_packetout(&stream, &packet) > 0) {
      // The packet's memory belongs to libogg and is reused by later calls, so the bytes are
      // copied out.
      packets.emplace_back(packet.packet, packet.packet + packet.bytes);
      flags.push_back(int(packet.b_o_s));
    }
  }
  if (streamInit) ogg_stream_clear(&stream);
  ogg_sync_clear(&sync);
  // A Theora stream starts with three header packets, so fewer than four means there is no picture
  // to decode.
  if (packets.size() < 4) {
    state.SkipWithError("fixture missing");
    return;
  }
  // The packet only borrows the stored bytes, so the packet list must not change while one is in
  // use.
  auto asPacket = [&](size_t i) {
    ogg_packet p{};
    p.packet = packets[i].data();
    p.bytes = long(packets[i].size());
    p.b_o_s = flags[i];
    p.packetno = ogg_int64_t(i);
    return p;
  };
  th_info info;
  th_comment comment;
  th_setup_info* setup = nullptr;
  th_info_init(&info);
  th_comment_init(&comment);
  size_t first = 0;
  // Header parsing returns 0 at the first picture packet without consuming it, so after headers 0,
  // 1 and 2 the index stops at 3 and decoding begins there.
  for (; first < packets.size(); ++first) {
    ogg_packet p = asPacket(first);
    if (th_decode_headerin(&info, &comment, &setup, &p) <= 0) break;
  }
  th_dec_ctx* decoder = th_decode_alloc(&info, setup);
  size_t at = first;
  int64_t frames = 0;
  for (auto _ : state) {
    ogg_packet p = asPacket(at);
    th_decode_packetin(decoder, &p, nullptr);
    th_ycbcr_buffer planes;
    // This fills in pointers to the decoder's own planes, valid until the next packet goes in; no
    // pixels are converted.
    th_decode_ycbcr_out(decoder, planes);
    benchmark::DoNotOptimize(planes[0].data);
    ++frames;
    if (++at == packets.size()) at = first;  // the first data packet is a keyframe
  }
  state.counters["frames/s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
  th_decode_free(decoder);
  th_setup_free(setup);
  th_comment_clear(&comment);
  th_info_clear(&info);
}
BENCHMARK(BM_DecodeOnly)->Arg(360)->Arg(720)->Unit(benchmark::kMillisecond);

// A 4:2:0 picture of noise from a fixed seed, so both conversion benchmarks read identical data.
// At 1280 x 720 it has 921600 luma bytes and 230400 for each chroma plane. The picture points into
// the vectors, so a copy would still refer to the original's memory.
struct Planes {
  std::vector<uint8_t> y, cb, cr;
  mk::theora::Picture picture;
  Planes(int w, int h) : y(size_t(w * h)), cb(size_t(w * h / 4)), cr(size_t(w * h / 4)) {
    std::mt19937 random(1);
    for (auto* v : {&y, &cb, &cr}) {
      for (auto& b : *v) b = uint8_t(random());
    }
    picture.plane[0] = {y.data(), w, w, h};
    picture.plane[1] = {cb.data(), w / 2, w / 2, h / 2};
    picture.plane[2] = {cr.data(), w / 2, w / 2, h / 2};
  }
};

void BM_ConvertSingle(benchmark::State& state) {
  Planes p(1280, 720);
  std::vector<uint8_t> out(size_t(1280 * 720 * 4));
  for (auto _ : state) {
    mk::theora::convertRows(mk::theora::kOutputRgbx, p.picture, out.data(), 1280 * 4, 0, 720);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["pictures/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ConvertSingle)->Unit(benchmark::kMillisecond);

void BM_ConvertSplit(benchmark::State& state) {
  Planes p(1280, 720);
  std::vector<uint8_t> out(size_t(1280 * 720 * 4));
  // Built before the timed loop, so setting up the pool is not part of the result.
  mk::theora::ParallelDecode pool;
  for (auto _ : state) {
    pool.convertSplit(mk::theora::kOutputRgbx, p.picture, out.data(), 1280 * 4);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["pictures/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
// The calling thread's CPU time would miss what the workers do, so this one is measured in wall
// time.
BENCHMARK(BM_ConvertSplit)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
