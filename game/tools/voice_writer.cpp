/*
 * Turns voiced script lines and their spoken sound into checked text and finished voice data, with
 * free functions that keep no state between calls. For the text, findVoicedLine takes a message
 * out of a script, spokenWords makes plain words of it, and readsText compares such words with a
 * reading from parseVoiceTable. For the sound, samples at another rate must pass through resample
 * before shapeVoice, whose margins and steps are counted at kVoiceRate. The shaped levels then
 * suit voiceInformation, and the samples waveFile.
 */
#include "game/tools/voice_writer.h"

#include <tinyxml2.h>
#include <utf8.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <sstream>

#include "game/script/adv_text.h"

namespace brisk::game::tools {

namespace {

constexpr double kPi = 3.14159265358979323846;

// ヶ also passes isKana, so for a written character readsText lets isKanji decide.
bool isKanji(char32_t c) {
  return (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
         c == U'々' || c == U'ヶ';
}
// Hiragana and katakana both pass, as does the long mark ー; the middle dot ・ lies in the same
// range but is punctuation.
bool isKana(char32_t c) { return c >= 0x3041 && c <= 0x30FF && c != U'・'; }
// A written character as a reading may give it: itself, or a particle as it sounds.
bool readsAs(char32_t written, char32_t read) {
  // One-way and blind to grammar: any written は may be read わ, but a written わ may not be read は.
  return written == read || (written == U'は' && read == U'わ') || (written == U'へ' && read == U'え') ||
         (written == U'を' && read == U'お');
}

// The characters of a UTF-8 text less its spaces; nullopt when it is not UTF-8.
std::optional<std::u32string> characters(std::string_view text) {
  if (!utf8::is_valid(text.begin(), text.end())) return std::nullopt;
  std::u32string out;
  utf8::utf8to32(text.begin(), text.end(), std::back_inserter(out));
  std::erase_if(out, [](char32_t c) { return c == U' ' || c == U'\u3000'; });
  return out;
}

std::vector<std::string> fields(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string field; in >> field;) out.push_back(field);
  return out;
}

bool parseNumber(const std::string& text, int low, int high, int& out) {
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  // Text such as "65x" stops strtol early and leaves *end nonzero. A number too long for a long
  // comes back as its limit and fails the range test. On failure `out` keeps its old value.
  if (text.empty() || *end != 0 || value < low || value > high) return false;
  out = int(value);
  return true;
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

void put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

// Mean square of the step starting at `at`, which must lie inside the samples, or the divisor is
// not a positive count. A short last step is divided by its own length, so it compares fairly with
// full ones.
double stepPower(const std::vector<int16_t>& samples, size_t at) {
  const size_t end = std::min(samples.size(), at + kLipStep);
  double sum = 0.0;
  for (size_t i = at; i < end; ++i) sum += double(samples[i]) * samples[i];
  return sum / double(end - at);
}

}  // namespace

std::optional<VoiceTable> parseVoiceTable(std::string_view text, std::string& error) {
  VoiceTable table;
  std::istringstream in{std::string(text)};
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    // Counted before blank lines and remarks are skipped, so the number in an error matches the
    // text.
    ++number;
    const std::vector<std::string> row = fields(line);
    if (row.empty() || row[0][0] == '#') continue;
    const std::string where = "line " + std::to_string(number) + ": ";
    if (row[0] == "speaker") {
      SpeakerVoice voice;
      // The size test comes first because it guards row[4] and row[5].
      if (row.size() != 6 || !parseNumber(row[4], 0, 99, voice.pitch) || !parseNumber(row[5], 80, 450, voice.speed)) {
        error = where + "a speaker is \"speaker NAME MOUTH VARIANT PITCH(0-99) SPEED(80-450)\"";
        return std::nullopt;
      }
      voice.mouth = row[2];
      voice.variant = row[3];
      if (!table.speakers.emplace(row[1], voice).second) {
        error = where + "the speaker " + row[1] + " again";
        return std::nullopt;
      }
      continue;
    }
    // The characters are used here just as a UTF-8 check; whether the reading fits its line is for
    // readsText to tell.
    if (row.size() != 2 || !characters(row[1])) {
      error = where + "a reading is \"VOICE READING\", the reading in UTF-8 without spaces";
      return std::nullopt;
    }
    if (!table.readings.emplace(row[0], row[1]).second) {
      error = where + "the voice " + row[0] + " again";
      return std::nullopt;
    }
  }
  return table;
}

std::optional<VoicedLine> findVoicedLine(const std::string& scriptXml, const std::string& voice, std::string& error) {
  tinyxml2::XMLDocument document;
  if (document.Parse(scriptXml.c_str(), scriptXml.size()) != tinyxml2::XML_SUCCESS) {
    error = std::string("the script is not XML: ") + document.ErrorStr();
    return std::nullopt;
  }
  std::optional<VoicedLine> found;
  // Walks depth-first and goes on after a match, so that a second message with the same voice is
  // noticed. False ends the whole walk, with `error` already set.
  const std::function<bool(const tinyxml2::XMLElement&)> walk = [&](const tinyxml2::XMLElement& element) {
    const char* named = element.Attribute("voice");
    if (std::string_view(element.Name()) == "message" && named && voice == named) {
      if (found) {
        error = "the voice " + voice + " names two messages";
        return false;
      }
      const char* speaker = element.Attribute("speaker");
      const char* text = element.Attribute("text");
      found = VoicedLine{speaker ? speaker : "", text ? text : ""};
    }
    for (const tinyxml2::XMLElement* child = element.FirstChildElement(); child; child = child->NextSiblingElement()) {
      if (!walk(*child)) return false;
    }
    return true;
  };
  if (!document.RootElement() || !walk(*document.RootElement())) return std::nullopt;
  if (!found) error = "no message names the voice " + voice;
  return found;
}

std::string spokenWords(const std::string& text) {
  std::string words = stripTextControlCodes(text);
  // A space rather than nothing keeps words apart: "rainbow.\kSee" becomes "rainbow. See". Each
  // code shrinks to one character, so the search resumes at `at + 1`.
  for (const char* code : {"\\k", "\\w", "\\n"}) {
    for (size_t at = words.find(code); at != std::string::npos; at = words.find(code, at + 1)) words.replace(at, 2, " ");
  }
  return words;
}

// Matches by backtracking. For 雨宿りの本 and あまやどりのほん, the run 雨宿 tries あ, あま, あまや and then あまやど, the
// first after which り fits; 本 likewise grows from ほ to ほん.
bool readsText(std::string_view text, std::string_view reading) {
  const std::optional<std::u32string> written = characters(text), read = characters(reading);
  if (!written || !read || written->empty()) return false;
  // From the written character `i` and the read character `j` on, whether the rest reads.
  const std::function<bool(size_t, size_t)> reads = [&](size_t i, size_t j) {
    // Both texts must end together, so surplus characters in the reading fail.
    if (i == written->size()) return j == read->size();
    if (!isKanji((*written)[i])) return j < read->size() && readsAs((*written)[i], (*read)[j]) && reads(i + 1, j + 1);
    size_t run = i;
    while (run < written->size() && isKanji((*written)[run])) ++run;
    // `end` is exclusive and starts at j + 1, giving the run at least one kana. Stopping at the
    // first non-kana keeps a run from swallowing punctuation.
    for (size_t end = j + 1; end <= read->size() && isKana((*read)[end - 1]); ++end) {
      if (reads(run, end)) return true;
    }
    return false;
  };
  return reads(0, 0);
}

std::vector<int16_t> resample(const std::vector<int16_t>& samples, int from, int to) {
  if (from <= 0 || to <= 0 || samples.empty()) return {};
  if (from == to) return samples;
  // A Hann-windowed sinc 16 input samples wide on each side, its cut-off at the lower rate's Nyquist
  // frequency.
  constexpr int kHalfWidth = 16;
  const double step = double(from) / to;
  const double cutoff = std::min(1.0, double(to) / from);
  // Going down in rate widens the filter: 44100 to 22050 gives a cut-off of 0.5 and a reach of 32
  // input samples.
  const double reach = kHalfWidth / cutoff;
  const size_t count = size_t(std::llround(double(samples.size()) * to / from));
  std::vector<int16_t> out(count);
  for (size_t n = 0; n < count; ++n) {
    // Worked out afresh from n, so rounding errors do not pile up along the line.
    const double t = double(n) * step;
    // Input beyond either end is left out of the sum, which amounts to treating it as silence.
    const long first = std::max(0L, long(std::ceil(t - reach)));
    const long last = std::min(long(samples.size()) - 1, long(std::floor(t + reach)));
    double sum = 0.0;
    for (long k = first; k <= last; ++k) {
      const double x = t - double(k);
      // The limit at x = 0 is 1; the formula itself would divide zero by zero there.
      const double sinc = x == 0.0 ? 1.0 : std::sin(kPi * cutoff * x) / (kPi * cutoff * x);
      const double window = 0.5 + 0.5 * std::cos(kPi * x / reach);
      // The factor `cutoff` offsets the wider sinc, keeping the loudness the same when the rate
      // goes down.
      sum += samples[size_t(k)] * cutoff * sinc * window;
    }
    // The filter can overshoot a loud input, and without the clamp the cast would wrap it.
    out[n] = int16_t(std::clamp(std::lround(sum), -32768L, 32767L));
  }
  return out;
}

ShapedVoice shapeVoice(const std::vector<int16_t>& spoken) {
  constexpr size_t kMargin = kVoiceRate / 20;  // 50 ms
  constexpr size_t kFade = kVoiceRate / 200;   // 5 ms
  constexpr double kPeak = 24000.0;
  ShapedVoice voice;
  int peak = 0;
  for (int16_t v : spoken) peak = std::max(peak, std::abs(int(v)));
  // Also keeps the gain below from dividing by zero.
  if (peak == 0) return voice;
  // The sound runs from the first to the last sample above -50 dB of the peak.
  const auto heard = [&](int16_t v) { return std::abs(int(v)) * 316 > peak; };
  const auto first = std::find_if(spoken.begin(), spoken.end(), heard);
  // base() of the reverse iterator points one past the last heard sample. The peak itself is
  // heard, so the range is not empty.
  const auto last = std::find_if(spoken.rbegin(), spoken.rend(), heard).base();
  voice.samples.assign(kMargin, 0);
  const double gain = kPeak / peak;
  for (auto at = first; at != last; ++at) voice.samples.push_back(int16_t(std::lround(*at * gain)));
  voice.samples.insert(voice.samples.end(), kMargin, 0);

  // Steps too quiet for a level of 1 fall silent; the sound beside them fades in or out over 5 ms.
  const size_t steps = (voice.samples.size() + kLipStep - 1) / kLipStep;
  std::vector<double> power(steps);
  for (size_t s = 0; s < steps; ++s) power[s] = stepPower(voice.samples, s * kLipStep);
  const double loudest = *std::max_element(power.begin(), power.end());
  std::vector<bool> silent(steps);
  // Power goes with the square of loudness, hence 255 twice. A tone at 60 beside one at 24000
  // would get 255 * 60 / 24000, about 0.64, and falls silent. All verdicts are reached before any
  // sample changes, so fades cannot sway them.
  for (size_t s = 0; s < steps; ++s) silent[s] = power[s] * 255.0 * 255.0 < loudest;
  for (size_t s = 0; s < steps; ++s) {
    const size_t begin = s * kLipStep, end = std::min(voice.samples.size(), begin + kLipStep);
    if (silent[s]) {
      std::fill(voice.samples.begin() + long(begin), voice.samples.begin() + long(end), 0);
      continue;
    }
    // Fades lie inside the sounding step, inwards from the edge it shares with a silent one; the
    // sample at that edge becomes 0.
    for (size_t i = 0; i < kFade && i < end - begin; ++i) {
      const double ramp = double(i) / kFade;
      if (s > 0 && silent[s - 1]) voice.samples[begin + i] = int16_t(std::lround(voice.samples[begin + i] * ramp));
      if (s + 1 < steps && silent[s + 1]) {
        voice.samples[end - 1 - i] = int16_t(std::lround(voice.samples[end - 1 - i] * ramp));
      }
    }
  }
  for (size_t s = 0; s < steps; ++s) {
    // Measured again because silencing and fades have changed the samples, but still against the
    // earlier `loudest`. Half the amplitude gives a quarter of the power, whose root makes 127.5,
    // rounded to 128. The lower clamp keeps 0 for true silence.
    const double p = stepPower(voice.samples, s * kLipStep);
    const long level = std::lround(255.0 * std::sqrt(p / loudest));
    voice.levels.push_back(p == 0.0 ? 0 : uint8_t(std::clamp(level, 1L, 255L)));
  }
  return voice;
}

// Levels are written without separators, two hex digits each: 0, 128, 255 become "0080ff".
std::string voiceInformation(const std::string& mouth, const std::vector<uint8_t>& levels) {
  std::string hints;
  char pair[3];
  for (uint8_t level : levels) {
    std::snprintf(pair, sizeof pair, "%02x", level);
    hints += pair;
  }
  return "<voice target_name=\"" + xmlEscaped(mouth) + "\" volume_hints=\"" + hints + "\"/>\n";
}

std::vector<uint8_t> waveFile(const std::vector<int16_t>& samples, int rate) {
  const uint32_t bytes = uint32_t(samples.size() * 2);
  std::vector<uint8_t> out = {'R', 'I', 'F', 'F'};
  // The RIFF size counts what follows this field: "WAVE", the format chunk's header and body, the
  // data chunk's header and the samples.
  put32(out, 4 + 8 + 16 + 8 + bytes);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put32(out, 16);
  put16(out, 1);  // PCM
  put16(out, 1);  // mono
  put32(out, uint32_t(rate));
  // Bytes a second, at two bytes a sample; the next two fields are bytes a frame and bits a
  // sample.
  put32(out, uint32_t(rate) * 2);
  put16(out, 2);
  put16(out, 16);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  put32(out, bytes);
  for (int16_t v : samples) put16(out, uint16_t(v));
  return out;
}

}  // namespace brisk::game::tools
