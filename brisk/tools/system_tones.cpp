// Writes the tones behind the framework's system sounds as 16-bit mono 44100 Hz WAV files:
//   system_tones <folder>  ->  01.wav 02.wav 03.wav 03_error.wav
// or one tone of a given length and frequency, or noise (frequency 0 with "noise"), to a file:
//   system_tones <out.wav> <seconds> <frequency> [noise]
// Each is a sine with 5 ms ramps at both ends, peak kSystemTonePeak. The build wraps them into kwd
// files for the boot archive.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr int kSystemTonePeak = 12000;
constexpr double kPi = 3.14159265358979323846;

struct Tone {
  const char* name;
  double frequencies[2];  // a second frequency follows the first half-way, when not 0
  double seconds;
  bool noise = false;  // white noise from a fixed seed instead of the sine
};

// Confirm: a short high blip; cancel: a lower one; open: a rising pair; error: a low falling pair.
constexpr Tone kTones[] = {
    {"01.wav", {1320.0, 0.0}, 0.06},
    {"02.wav", {880.0, 0.0}, 0.06},
    {"03.wav", {660.0, 990.0}, 0.12},
    {"03_error.wav", {330.0, 220.0}, 0.2},
};

void put16(std::vector<uint8_t>& out, int v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
  put16(out, int(v & 0xFFFF));
  put16(out, int(v >> 16));
}

std::vector<uint8_t> waveFile(const std::vector<uint8_t>& samples);

std::vector<uint8_t> wave(const Tone& tone) {
  const int frames = int(tone.seconds * kRate);
  const int ramp = kRate / 200;
  std::vector<uint8_t> samples;
  double phase = 0.0;
  uint32_t seed = 12345u;
  for (int i = 0; i < frames; ++i) {
    const double frequency = tone.frequencies[1] > 0.0 && i >= frames / 2 ? tone.frequencies[1] : tone.frequencies[0];
    phase += 2.0 * kPi * frequency / kRate;
    const double envelope = std::min({1.0, double(i) / ramp, double(frames - 1 - i) / ramp});
    seed = seed * 1664525u + 1013904223u;
    const double value = tone.noise ? double(seed >> 8) / double(1u << 23) - 1.0 : std::sin(phase);
    put16(samples, int(std::lround(kSystemTonePeak * envelope * value)));
  }
  return waveFile(samples);
}

// 16-bit mono samples as a WAV file.
std::vector<uint8_t> waveFile(const std::vector<uint8_t>& samples) {
  std::vector<uint8_t> out = {'R', 'I', 'F', 'F'};
  put32(out, uint32_t(4 + 8 + 16 + 8 + samples.size()));
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put32(out, 16);
  put16(out, 1);  // PCM
  put16(out, 1);  // mono
  put32(out, kRate);
  put32(out, kRate * 2);
  put16(out, 2);
  put16(out, 16);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  put32(out, uint32_t(samples.size()));
  out.insert(out.end(), samples.begin(), samples.end());
  return out;
}

}  // namespace

bool writeBytes(const std::string& path, const void* data, size_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  const bool written = file && std::fwrite(data, 1, size, file) == size;
  if (!file || std::fclose(file) != 0 || !written) {
    std::fprintf(stderr, "system_tones: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

bool writeTone(const std::string& path, const Tone& tone) {
  const std::vector<uint8_t> bytes = wave(tone);
  return writeBytes(path, bytes.data(), bytes.size());
}

int main(int argc, char** argv) {
  if (argc == 4 || argc == 5) {
    Tone tone{"", {std::atof(argv[3]), 0.0}, std::atof(argv[2]), argc == 5 && std::string(argv[4]) == "noise"};
    if (tone.seconds <= 0.0 || tone.seconds > 600.0 || tone.frequencies[0] < 0.0) {
      std::fprintf(stderr, "system_tones: a length of up to 600 s and a frequency of 0 or more\n");
      return 2;
    }
    return writeTone(argv[1], tone) ? 0 : 1;
  }
  if (argc != 2) {
    std::fprintf(stderr,
                 "usage: system_tones <folder> | <out.wav> <seconds> <frequency> [noise]\n");
    return 2;
  }
  for (const Tone& tone : kTones) {
    if (!writeTone(std::string(argv[1]) + "/" + tone.name, tone)) return 1;
  }
  return 0;
}
