// Checksums, digests and text conversions over typical sizes: key texts, file names and whole files.
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "zu/foundation/base64.h"
#include "zu/foundation/crc.h"
#include "zu/foundation/md5.h"
#include "zu/foundation/textencoder.h"

namespace {

std::vector<uint8_t> bytes(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i * 131 + 7);
  return v;
}

// Japanese text in Shift-JIS mixed with ASCII, about `n` bytes.
std::string sjisText(size_t n) {
  const std::string unit = "data/\x93\xFA\x96\x7B\x8C\xEA\x83\x65\x83\x4C\x83\x58\x83\x67_01.zpk ";
  std::string s;
  while (s.size() + unit.size() <= n) s += unit;
  return s;
}

void Crc32(benchmark::State& state) {
  const auto data = bytes(size_t(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(zuCrc32(data.data(), data.size(), 0));
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(Crc32)->Arg(16)->Arg(1024)->Arg(64 << 10);

void Md5(benchmark::State& state) {
  const auto data = bytes(size_t(state.range(0)));
  uint8_t digest[16];
  for (auto _ : state) {
    zuMd5 md5(data.data(), data.size());
    md5.final(digest);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(Md5)->Arg(1024)->Arg(64 << 10);

void SjisToUtf8(benchmark::State& state) {
  const std::string sjis = sjisText(size_t(state.range(0)));
  std::vector<char> out(zuTextEncoder::utf8CapacityForSJIS(sjis.size()));
  for (auto _ : state) benchmark::DoNotOptimize(zuTextEncoder::encodeSJIStoUTF8(out.data(), sjis.c_str(), out.size()));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(sjis.size()));
}
BENCHMARK(SjisToUtf8)->Arg(64)->Arg(4096);

void Utf8ToSjis(benchmark::State& state) {
  const std::string sjis = sjisText(size_t(state.range(0)));
  std::vector<char> utf8(zuTextEncoder::utf8CapacityForSJIS(sjis.size()));
  zuTextEncoder::encodeSJIStoUTF8(utf8.data(), sjis.c_str(), utf8.size());
  std::vector<char> out(sjis.size() + 1);
  for (auto _ : state) benchmark::DoNotOptimize(zuTextEncoder::encodeUTF8toSJIS(out.data(), utf8.data(), out.size()));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(sjis.size()));
}
BENCHMARK(Utf8ToSjis)->Arg(64)->Arg(4096);

void DetectEncoding(benchmark::State& state) {
  const std::string sjis = sjisText(size_t(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(zuTextEncoder::detectEncoding(sjis.c_str()));
}
BENCHMARK(DetectEncoding)->Arg(64)->Arg(4096);

void Base64RoundTrip(benchmark::State& state) {
  const auto data = bytes(size_t(state.range(0)));
  for (auto _ : state) {
    const auto text = zuBase64::encode(data.data(), int32_t(data.size()));
    benchmark::DoNotOptimize(zuBase64::decode(text->text().c_str()));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(Base64RoundTrip)->Arg(48)->Arg(4096);

}  // namespace

BENCHMARK_MAIN();
