// Writes the tones behind the framework's system sounds as 16-bit mono 44100 Hz WAV files:
//   system_tones <folder>  ->  01.wav 02.wav 03.wav 03_error.wav
// Each is a sine with 5 ms ramps at both ends, peak kSystemTonePeak. The build wraps them into kwd
// files for the boot archive.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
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

std::vector<uint8_t> wave(const Tone& tone) {
  const int frames = int(tone.seconds * kRate);
  const int ramp = kRate / 200;
  std::vector<uint8_t> samples;
  double phase = 0.0;
  for (int i = 0; i < frames; ++i) {
    const double frequency = tone.frequencies[1] > 0.0 && i >= frames / 2 ? tone.frequencies[1] : tone.frequencies[0];
    phase += 2.0 * kPi * frequency / kRate;
    const double envelope = std::min({1.0, double(i) / ramp, double(frames - 1 - i) / ramp});
    put16(samples, int(std::lround(kSystemTonePeak * envelope * std::sin(phase))));
  }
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

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: system_tones <folder>\n");
    return 2;
  }
  for (const Tone& tone : kTones) {
    const std::string path = std::string(argv[1]) + "/" + tone.name;
    const std::vector<uint8_t> bytes = wave(tone);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    const bool written = file && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (!file || std::fclose(file) != 0 || !written) {
      std::fprintf(stderr, "system_tones: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
