// Writes the tones behind the framework's system sounds as 16-bit mono 44100 Hz WAV files:
//   system_tones <folder>  ->  01.wav 02.wav 03.wav 03_error.wav
// or one tone of a given length and frequency, or noise (frequency 0 with "noise"), to a file:
//   system_tones <out.wav> <seconds> <frequency> [noise]
// Each is a sine with 5 ms ramps at both ends, peak kSystemTonePeak. The build wraps them into kwd
// files for the boot archive.
// A speech-like voice, with its voice information (the speaker's name and the lip-sync table, one
// mouth level 00-ff per 0.1 s, from the same syllable envelope that shapes the sound):
//   system_tones --speech <out.wav> <out.xml> <speaker> <pitch> <syllables>
// The syllables are vowels "aiueo", each 0.18 s of formant tones over the pitch (falling by a sixth
// over the line) under an envelope that rises in 25 ms and falls in 60 ms; "-" is a pause as long.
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

// ---- speech

constexpr double kSyllableSeconds = 0.18;
constexpr double kLipStepSeconds = 0.1;

struct Vowel {
  char name;
  double formants[3];  // Hz
};
constexpr Vowel kVowels[] = {{'a', {800.0, 1200.0, 2500.0}},
                             {'i', {300.0, 2300.0, 3000.0}},
                             {'u', {350.0, 1300.0, 2400.0}},
                             {'e', {500.0, 1900.0, 2600.0}},
                             {'o', {500.0, 900.0, 2400.0}}};
constexpr double kBandwidths[3] = {90.0, 110.0, 160.0};
constexpr double kFormantGains[3] = {1.0, 0.6, 0.3};

const Vowel* findVowel(char c) {
  for (const Vowel& vowel : kVowels) {
    if (vowel.name == c) return &vowel;
  }
  return nullptr;
}

// The envelope of one syllable at `t` seconds into it: up in 25 ms, held, down over the last 60 ms.
double syllableEnvelope(double t) {
  constexpr double kAttack = 0.025, kRelease = 0.06;
  if (t < 0.0 || t >= kSyllableSeconds) return 0.0;
  return std::min({1.0, t / kAttack, (kSyllableSeconds - t) / kRelease});
}

struct Speech {
  std::vector<double> samples;   // -1..1
  std::vector<double> envelope;  // 0..1, a value per sample
};

// False when a syllable is not a vowel or a pause, or there is none.
bool synthesize(const std::string& syllables, double pitch, Speech& speech) {
  if (syllables.empty() || pitch < 50.0 || pitch > 1000.0) return false;
  const int perSyllable = int(kSyllableSeconds * kRate);
  const int frames = perSyllable * int(syllables.size());
  speech.samples.assign(size_t(frames), 0.0);
  speech.envelope.assign(size_t(frames), 0.0);
  double phase = 0.0;
  for (int i = 0; i < frames; ++i) {
    const size_t syllable = size_t(i / perSyllable);
    const char c = syllables[syllable];
    const Vowel* vowel = findVowel(c);
    if (!vowel && c != '-') return false;
    // The pitch falls by a sixth over the whole line, as a spoken sentence does.
    const double f0 = pitch * (1.0 - 0.16 * double(i) / frames);
    phase += 2.0 * kPi * f0 / kRate;
    if (!vowel) continue;
    const double envelope = syllableEnvelope(double(i % perSyllable) / kRate);
    // The harmonics weighted by the vowel's formants, scaled to the same loudness (RMS) for every
    // vowel, so the loudness follows the envelope alone.
    double value = 0.0, power = 0.0;
    for (int h = 1; h * f0 < 4000.0; ++h) {
      double gain = 0.0;
      for (int k = 0; k < 3; ++k) {
        const double off = (h * f0 - vowel->formants[k]) / kBandwidths[k];
        gain += kFormantGains[k] / (1.0 + off * off);
      }
      gain /= h;
      value += gain * std::sin(h * phase);
      power += gain * gain / 2.0;
    }
    speech.samples[size_t(i)] = value / std::sqrt(power) * envelope;
    speech.envelope[size_t(i)] = envelope;
  }
  double peak = 0.0;
  for (double v : speech.samples) peak = std::max(peak, std::abs(v));
  if (peak <= 0.0) return true;
  for (double& v : speech.samples) v /= peak;
  return true;
}

// One mouth level per 0.1 s: the envelope's mean over the step, 0-255 (the last step may be short).
std::vector<int> lipLevels(const std::vector<double>& envelope) {
  const size_t step = size_t(kLipStepSeconds * kRate);
  std::vector<int> levels;
  for (size_t at = 0; at < envelope.size(); at += step) {
    const size_t end = std::min(envelope.size(), at + step);
    double sum = 0.0;
    for (size_t i = at; i < end; ++i) sum += envelope[i];
    levels.push_back(int(std::lround(255.0 * sum / double(end - at))));
  }
  return levels;
}

std::string xmlEscaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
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

int writeSpeech(const std::string& wavePath, const std::string& infoPath, const std::string& speaker, double pitch,
                const std::string& syllables) {
  Speech speech;
  if (!synthesize(syllables, pitch, speech)) {
    std::fprintf(stderr, "system_tones: syllables of \"aiueo-\" and a pitch of 50 to 1000 Hz\n");
    return 2;
  }
  std::vector<uint8_t> samples;
  for (double v : speech.samples) put16(samples, int(std::lround(kSystemTonePeak * v)));
  const std::vector<uint8_t> bytes = waveFile(samples);
  std::string hints;
  char pair[3];
  for (int level : lipLevels(speech.envelope)) {
    std::snprintf(pair, sizeof pair, "%02x", level);
    hints += pair;
  }
  const std::string info =
      "<voice target_name=\"" + xmlEscaped(speaker) + "\" volume_hints=\"" + hints + "\"/>\n";
  return writeBytes(wavePath, bytes.data(), bytes.size()) && writeBytes(infoPath, info.data(), info.size()) ? 0 : 1;
}

bool writeTone(const std::string& path, const Tone& tone) {
  const std::vector<uint8_t> bytes = wave(tone);
  return writeBytes(path, bytes.data(), bytes.size());
}

int main(int argc, char** argv) {
  if (argc == 7 && std::string(argv[1]) == "--speech") {
    return writeSpeech(argv[2], argv[3], argv[4], std::atof(argv[5]), argv[6]);
  }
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
                 "usage: system_tones <folder> | <out.wav> <seconds> <frequency> [noise]\n"
                 "       system_tones --speech <out.wav> <out.xml> <speaker> <pitch> <syllables>\n");
    return 2;
  }
  for (const Tone& tone : kTones) {
    if (!writeTone(std::string(argv[1]) + "/" + tone.name, tone)) return 1;
  }
  return 0;
}
