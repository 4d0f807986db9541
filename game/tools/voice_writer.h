#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The demo's voices, spoken by espeak-ng from the scripts' voiced lines and made into what the
// player reads: a 16-bit mono WAV at 44100 Hz (wrapped into a kwd file by kwd_writer) and its voice
// information (the speaker's mouth and the lip-sync table, one level 00-ff per 0.1 s).
//
// The voice table (data/voices.txt) says how each speaker speaks and how each Japanese line reads.
// One row a line; blank lines and lines starting with '#' are skipped; fields are split at spaces:
//   speaker NAME MOUTH VARIANT PITCH SPEED   a speaker as the scripts name it (in Japanese): MOUTH is
//                                            the part of its character pictures' names ("mio" of
//                                            "mio_base") whose mouth the voice moves; VARIANT,
//                                            PITCH (0-99) and SPEED (words a minute) are espeak-ng's
//   VOICE READING                            the kana reading of the Japanese line of VOICE: its kana
//                                            and punctuation as the line writes them (a particle
//                                            は, へ, を may be written as it sounds: わ, え, お),
//                                            each run of kanji read out in kana
namespace brisk::game::tools {

struct SpeakerVoice {
  std::string mouth;
  std::string variant;
  int pitch = 50;
  int speed = 175;
};

struct VoiceTable {
  std::map<std::string, SpeakerVoice> speakers;
  std::map<std::string, std::string> readings;
};

// The table, or nullopt with `error` naming the line.
std::optional<VoiceTable> parseVoiceTable(std::string_view text, std::string& error);

// A message of a script that names a voice: its speaker and text as the script writes them.
struct VoicedLine {
  std::string speaker;
  std::string text;
};

// The message whose "voice" is `voice` in a script's XML text, or nullopt with `error`.
std::optional<VoicedLine> findVoicedLine(const std::string& scriptXml, const std::string& voice, std::string& error);

// The words a line speaks: its text without the reveal's control codes, a stop, a wait or a line
// break read as a space.
std::string spokenWords(const std::string& text);

// Whether `reading` reads `text` (both as spokenWords gives them, spaces ignored): every character
// that is not a kanji stands in the reading as written (or, for the particles は, へ, を, as it
// sounds), and each run of kanji stands for one or more kana.
bool readsText(std::string_view text, std::string_view reading);

// 16-bit samples at `to` Hz from samples at `from` Hz, by band-limited (windowed sinc) interpolation.
std::vector<int16_t> resample(const std::vector<int16_t>& samples, int from, int to);

constexpr int kVoiceRate = 44100;
constexpr size_t kLipStep = kVoiceRate / 10;  // one level of the lip-sync table: 0.1 s

struct ShapedVoice {
  std::vector<int16_t> samples;
  std::vector<uint8_t> levels;
};

// A spoken line at kVoiceRate made a voice: the silence before and after it cut to 50 ms, its peak
// brought to a fixed level, every 0.1 s step too quiet to open the mouth at all made silent (with
// 5 ms fades into the sound beside it), and the lip-sync table from what remains: each step's
// loudness (RMS) against the loudest step's, 0 exactly where a step is silent and at least 1 where
// it is not. Empty when the line holds no sound.
ShapedVoice shapeVoice(const std::vector<int16_t>& spoken);

// The voice information file: the mouth ("target_name") and the table ("volume_hints").
std::string voiceInformation(const std::string& mouth, const std::vector<uint8_t>& levels);

// 16-bit mono samples as a RIFF WAVE file.
std::vector<uint8_t> waveFile(const std::vector<int16_t>& samples, int rate);

}  // namespace brisk::game::tools
