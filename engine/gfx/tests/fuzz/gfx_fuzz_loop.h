/*
 * Runs the seeds unchanged first, then generated inputs until the time is up. One random generator
 * drives every choice, so the same seed number gives the same inputs in the same build, though how
 * many are reached depends on the machine's speed.
 */
#pragma once

// The loop both GPU-object fuzz drivers share: for the given seconds, inputs mutated from the seeds
// (bytes flipped, cut, repeated, header words set to edge values) or plain random bytes go to `run`.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace gfx::fuzz {

// Works on its own copy, so the seeds stay intact while one to four edits pile up.
inline std::vector<uint8_t> mutate(std::vector<uint8_t> input, std::mt19937_64& rng) {
  const int steps = 1 + int(rng() % 4);
  for (int s = 0; s < steps; ++s) {
    switch (rng() % 5) {
      case 0:
        if (!input.empty()) input[rng() % input.size()] ^= uint8_t(1u << (rng() % 8));
        break;
      case 1:
        // The new size is below the old one and may be 0, which is why the other edits test for an
        // empty input.
        if (!input.empty()) input.resize(rng() % input.size());
        break;
      case 2:
        if (!input.empty()) input.insert(input.begin() + rng() % input.size(), uint8_t(rng()));
        break;
      case 3:
        if (input.size() >= 4) {
          static const uint32_t edges[] = {0, 1, 2, 3, 4, 6, 15, 16, 124, 128, 2048, 2049, 0x7FFFFFFF, 0xFFFFFFFF};
          // Picks a whole aligned word: with 10 bytes, offset 0 or 4. The value is written low
          // byte first.
          const size_t at = (rng() % (input.size() / 4)) * 4;
          const uint32_t v = edges[rng() % (sizeof(edges) / sizeof(edges[0]))];
          for (int b = 0; b < 4; ++b) input[at + b] = uint8_t(v >> (8 * b));
        }
        break;
      default:
        if (!input.empty()) input[rng() % input.size()] = uint8_t(rng());
        break;
    }
  }
  return input;
}

template <class Run>
int loop(int argc, char** argv, const std::vector<std::vector<uint8_t>>& seeds, Run run) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
  std::mt19937_64 rng(argc > 2 ? std::strtoull(argv[2], nullptr, 10) : std::random_device()());
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  uint64_t runs = 0;
  // The deadline is already running here, but the seeds all run even with 0 seconds.
  for (const auto& seed : seeds) run(seed), ++runs;
  while (std::chrono::steady_clock::now() < end) {
    std::vector<uint8_t> input;
    if (rng() % 16 == 0) {
      input.resize(rng() % 512);
      for (uint8_t& b : input) b = uint8_t(rng());
    } else {
      // Needs at least one seed, as the remainder is taken by their count.
      input = mutate(seeds[rng() % seeds.size()], rng);
    }
    run(input);
    ++runs;
  }
  std::printf("%llu inputs in %d s without a crash\n", static_cast<unsigned long long>(runs), seconds);
  return 0;
}

}  // namespace gfx::fuzz
