// voice_writer --espeak PROGRAM --table VOICES [--texts FOLDER] ja|en SCRIPT VOICE OUT.wav OUT.xml
// Speaks the message of SCRIPT whose "voice" is VOICE with espeak-ng (PROGRAM) and writes the voice
// (OUT.wav, 16-bit mono 44100 Hz) and its voice information (OUT.xml), as voice_writer.h tells. In
// Japanese ("ja") the line is spoken from its reading in the voice table VOICES; in English ("en")
// SCRIPT is a localised copy, its "$id" text and speaker looked up in FOLDER's text packs
// (<script name>.json "en", __speakers__.json "jp").
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "mkmedia/src/sound/decoder/sounddecoderwav.h"
#include "platform/os/file.h"
#include "game/tools/voice_writer.h"

// POSIX leaves this declaration to the program. speak() hands it to posix_spawn, so espeak-ng runs
// with the same environment as this tool.
extern char** environ;

namespace tools = brisk::game::tools;
namespace fs = std::filesystem;

namespace {

// Gives back 1 so that main can report and leave in one statement; wrong usage leaves with 2
// instead.
int fail(const std::string& what) {
  std::fprintf(stderr, "voice_writer: %s\n", what.c_str());
  return 1;
}

// A path that cannot be opened puts the stream in its failed state, so the write does nothing and
// the result is false.
bool writeFile(const fs::path& path, const void* data, size_t size) {
  std::ofstream out(path, std::ios::binary);
  out.write(static_cast<const char*>(data), std::streamsize(size));
  // The stream buffers, so a full disk may show only when the bytes are pushed out; the result is
  // taken after the flush for that reason.
  return bool(out.flush());
}

// A "$id" text from a pack of the texts folder, in the language given; any other text as it is.
std::optional<std::string> packText(const fs::path& pack, const std::string& text, const char* language,
                                    std::string& error) {
  // Searching backwards from position 0 can match only at the start: "$12" is looked up, while
  // "a$12" comes back unchanged and the pack is not even opened.
  if (text.rfind('$', 0) != 0) return text;
  const auto bytes = platform::os::readFile(pack.string());
  // With exceptions off, malformed JSON gives a discarded value, and an unreadable file gives
  // null. Neither is an array, so both end in the error below.
  const nlohmann::json entries = bytes ? nlohmann::json::parse(*bytes, nullptr, false) : nlohmann::json();
  if (entries.is_array()) {
    for (const nlohmann::json& entry : entries) {
      // Ids stand in the pack without the "$", so "$12" matches the id "12". An entry lacking the
      // language is passed over and the search goes on.
      if (entry.is_object() && entry.value("id", "") == text.substr(1) && entry.contains(language)) {
        return entry[language].get<std::string>();
      }
    }
  }
  error = pack.string() + " has no \"" + language + "\" text of " + text.substr(1);
  return std::nullopt;
}

// Runs espeak-ng over the words into a WAV file; false when it did not end well.
bool speak(const std::string& program, const std::vector<std::string>& options, const std::string& words,
           const fs::path& wave) {
  // Only the last extension is replaced: for "v.espeak.wav" the words go to "v.espeak.txt" beside
  // it.
  const fs::path text = fs::path(wave).replace_extension(".txt");
  if (!writeFile(text, words.data(), words.size())) return false;
  // "-b 1" tells espeak-ng that its input is UTF-8.
  std::vector<std::string> arguments = {program, "-b", "1"};
  arguments.insert(arguments.end(), options.begin(), options.end());
  arguments.insert(arguments.end(), {"-w", wave.string(), "-f", text.string()});
  std::vector<char*> argv;
  // The pointers lead into the strings of `arguments`, so that vector must be complete before this
  // loop and stay unchanged until the child has started.
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  int status = 0;
  // posix_spawn takes a path and does not search PATH for a bare name. The chain waits only for a
  // child that started, and one ended by a signal counts as failed just as a non-zero exit does.
  const bool ran = posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ) == 0 &&
                   waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  fs::remove(text);
  return ran;
}

// The 16-bit mono samples and rate of a PCM WAV file.
bool readWave(const fs::path& path, std::vector<int16_t>& samples, int& rate) {
  const auto bytes = platform::os::readFile(path.string());
  mk::sound::decoder::WavLayout layout;
  if (!bytes || mk::sound::decoder::walkWavChunks(reinterpret_cast<const uint8_t*>(bytes->data()), int(bytes->size()),
                                                  &layout) != 1 ||
      layout.adpcm || layout.channels != 1 || layout.blockAlign != 2) {
    return false;
  }
  // An odd last byte is dropped: 7 data bytes give 3 samples, and 6 bytes are copied.
  samples.resize(size_t(layout.dataSize) / 2);
  std::memcpy(samples.data(), bytes->data() + layout.dataOffset, samples.size() * 2);
  rate = layout.sampleRate;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string program, tablePath, texts;
  std::vector<std::string> rest;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    // Options may stand anywhere among the other arguments. One that comes last, without its
    // value, is kept as a plain argument, so after five proper ones it makes six and brings up the
    // usage text.
    if ((argument == "--espeak" || argument == "--table" || argument == "--texts") && i + 1 < argc) {
      (argument == "--espeak" ? program : argument == "--table" ? tablePath : texts) = argv[++i];
    } else {
      rest.push_back(argument);
    }
  }
  if (program.empty() || tablePath.empty() || rest.size() != 5 || (rest[0] != "ja" && rest[0] != "en") ||
      (rest[0] == "en" && texts.empty())) {
    std::fprintf(stderr,
                 "usage: voice_writer --espeak PROGRAM --table VOICES [--texts FOLDER] ja|en SCRIPT VOICE OUT.wav "
                 "OUT.xml\n       (English needs the texts folder)\n");
    return 2;
  }
  const bool japanese = rest[0] == "ja";
  const fs::path script = rest[1], wave = rest[3], information = rest[4];
  const std::string& voice = rest[2];
  std::string error;
  const auto tableText = platform::os::readFile(tablePath);
  if (!tableText) return fail("cannot read " + tablePath);
  const std::optional<tools::VoiceTable> table = tools::parseVoiceTable(*tableText, error);
  if (!table) return fail(tablePath + ": " + error);
  const auto scriptText = platform::os::readFile(script.string());
  if (!scriptText) return fail("cannot read " + script.string());
  const std::optional<tools::VoicedLine> line = tools::findVoicedLine(*scriptText, voice, error);
  if (!line) return fail(script.string() + ": " + error);

  std::string speaker = line->speaker, words;
  if (japanese) {
    const auto reading = table->readings.find(voice);
    if (reading == table->readings.end()) {
      return fail(tablePath + " has no reading of " + voice + " (\"" + line->text + "\")");
    }
    // Having a reading is not enough: it must also fit the words of the line as the script has
    // them now, so a line reworded after its reading was entered stops here.
    if (!tools::readsText(tools::spokenWords(line->text), reading->second)) {
      return fail(tablePath + ": the reading of " + voice + " does not read its line \"" + line->text + "\"");
    }
    words = reading->second;
  } else {
    // Both lookups run before either is checked. When both fail, the error names the speakers'
    // pack, as the second call overwrites the first message.
    const auto text = packText(fs::path(texts) / (script.stem().string() + ".json"), line->text, "en", error);
    const auto name = packText(fs::path(texts) / "__speakers__.json", line->speaker, "jp", error);
    if (!text || !name) return fail(error);
    words = tools::spokenWords(*text);
    // The voice table is searched by the "jp" name in English too, so one speaker entry serves
    // both languages.
    speaker = *name;
  }
  const auto how = table->speakers.find(speaker);
  if (how == table->speakers.end()) return fail(tablePath + " has no speaker " + speaker + " (of " + voice + ")");

  // For "v.wav" this is "v.espeak.wav", so the raw speech never takes the place of the finished
  // voice.
  const fs::path spoken = fs::path(wave).replace_extension(".espeak.wav");
  const std::vector<std::string> options = {"-v", std::string(japanese ? "ja" : "en-us") + "+" + how->second.variant,
                                            "-p", std::to_string(how->second.pitch),
                                            "-s", std::to_string(how->second.speed)};
  if (!speak(program, options, words, spoken)) return fail(program + " did not speak " + voice);
  std::vector<int16_t> samples;
  int rate = 0;
  // The result is kept rather than tested at once, so that the raw file is removed on both
  // outcomes.
  const bool read = readWave(spoken, samples, rate);
  fs::remove(spoken);
  if (!read) return fail(program + " wrote no 16-bit mono WAV for " + voice);
  // Resampling comes first, so the samples and the mouth levels both come from audio at the rate
  // the output is written in.
  const tools::ShapedVoice shaped = tools::shapeVoice(tools::resample(samples, rate, tools::kVoiceRate));
  if (shaped.samples.empty()) return fail(program + " spoke " + voice + " silently");
  const std::vector<uint8_t> bytes = tools::waveFile(shaped.samples, tools::kVoiceRate);
  const std::string info = tools::voiceInformation(how->second.mouth, shaped.levels);
  // The information file is tried only once the voice itself has been written.
  if (!writeFile(wave, bytes.data(), bytes.size()) || !writeFile(information, info.data(), info.size())) {
    return fail("cannot write " + wave.string() + " or " + information.string());
  }
  return 0;
}
