// The demo's voice making (voice_writer.h): the voice table, the voiced line of a script, the
// reading check, the resampler and the shaping of a spoken line into a voice with its lip-sync table.
#include "game/tools/voice_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace brisk::game::tools {
namespace {

TEST(VoiceWriter, TheTableReadsSpeakersAndReadingsAndNamesABadLine) {
  std::string error;
  const auto table = parseVoiceTable("# voices\n\nspeaker 澪 mio f2 65 160\nmio001 それで、どうする？\n", error);
  ASSERT_TRUE(table) << error;
  ASSERT_EQ(table->speakers.count("澪"), 1u);
  EXPECT_EQ(table->speakers.at("澪").mouth, "mio");
  EXPECT_EQ(table->speakers.at("澪").variant, "f2");
  EXPECT_EQ(table->speakers.at("澪").pitch, 65);
  EXPECT_EQ(table->speakers.at("澪").speed, 160);
  EXPECT_EQ(table->readings.at("mio001"), "それで、どうする？");

  const struct {
    const char* text;
    const char* line;
  } bad[] = {
      {"speaker 澪 mio f2 120 160\n", "line 1"},     // pitch beyond 99
      {"speaker 澪 mio f2 65\n", "line 1"},          // no speed
      {"\nmio001 それで\nmio001 どうする\n", "line 3"},  // a voice twice
      {"mio001 それで どうする\n", "line 1"},         // a space in the reading
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(c.text);
    error.clear();
    EXPECT_FALSE(parseVoiceTable(c.text, error));
    EXPECT_EQ(error.rfind(c.line, 0), 0u) << error;
  }
}

TEST(VoiceWriter, TheVoicedLineIsTheMessageNamingTheVoiceAnywhereInTheScript) {
  const std::string script = R"(<node><message voice="a1" speaker="澪" text="それで"/>
    <node condition="x"><message voice="b1" speaker="蓮" text="傘なら\k取ってくるよ。"/></node>
    <message speaker="蓮" text="no voice"/></node>)";
  std::string error;
  const auto line = findVoicedLine(script, "b1", error);
  ASSERT_TRUE(line) << error;
  EXPECT_EQ(line->speaker, "蓮");
  EXPECT_EQ(line->text, "傘なら\\k取ってくるよ。");
  EXPECT_FALSE(findVoicedLine(script, "c1", error));
  EXPECT_NE(error.find("c1"), std::string::npos);
  EXPECT_FALSE(findVoicedLine(R"(<node><message voice="a1"/><message voice="a1"/></node>)", "a1", error));
  EXPECT_NE(error.find("two"), std::string::npos);
  EXPECT_FALSE(findVoicedLine("<node>", "a1", error));
}

TEST(VoiceWriter, SpokenWordsLeaveTheRevealCodesOut) {
  EXPECT_EQ(spokenWords("I can see a rainbow.\\kSee you tomorrow."), "I can see a rainbow. See you tomorrow.");
  EXPECT_EQ(spokenWords("雨宿りの本だね。\\w\\n外はまだ降ってる。"), "雨宿りの本だね。  外はまだ降ってる。");
  EXPECT_EQ(spokenWords("\\pまた\\f明日"), "また明日");
}

TEST(VoiceWriter, AReadingKeepsTheLinesKanaAndReadsEachRunOfKanji) {
  const struct {
    const char* text;
    const char* reading;
    bool reads;
  } cases[] = {
      {"この漢字、読める？", "このかんじ、よめる？", true},
      {"この漢字、読める？", "このかんじよめる？", false},    // a comma left out
      {"この漢字、読める？", "このかんじ、よめるの？", false},  // a kana the line lacks
      {"この漢字、読める？", "この、よめる？", false},         // a run of kanji not read
      {"この漢字、読める？", "このかんじ、よめる？。", false},  // more than the line
      {"雨宿りの本", "あまやどりのほん", true},
      {"外はまだ", "そとわまだ", true},  // the particle as it sounds
      {"外はまだ", "そとはまだ", true},
      {"本", "ホン", true},
      {"本", "hon", false},
      {"雨宿り 外", "あまやどり　そと", true},  // spaces count for nothing
      {"", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + c.reading);
    EXPECT_EQ(readsText(c.text, c.reading), c.reads);
  }
}

std::vector<int16_t> sine(int rate, double frequency, double seconds, double amplitude) {
  std::vector<int16_t> out(size_t(rate * seconds));
  for (size_t i = 0; i < out.size(); ++i) {
    out[i] = int16_t(std::lround(amplitude * std::sin(2.0 * M_PI * frequency * double(i) / rate)));
  }
  return out;
}

// Sign changes from negative to positive: the cycles of a sine.
int cycles(const std::vector<int16_t>& samples) {
  int count = 0;
  for (size_t i = 1; i < samples.size(); ++i) count += samples[i - 1] < 0 && samples[i] >= 0;
  return count;
}

TEST(VoiceWriter, ResamplingKeepsASinesLengthPitchAndLoudness) {
  const struct {
    int from, to;
    double frequency;
  } cases[] = {{22050, 44100, 440.0}, {44100, 22050, 1000.0}, {16000, 44100, 3000.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
    const std::vector<int16_t> in = sine(c.from, c.frequency, 0.5, 10000.0);
    const std::vector<int16_t> out = resample(in, c.from, c.to);
    EXPECT_EQ(out.size(), size_t(c.to / 2));
    EXPECT_NEAR(cycles(out), cycles(in), 1);
    // Away from the ends the peaks stand where the sine's do.
    int peak = 0;
    for (size_t i = out.size() / 4; i < out.size() * 3 / 4; ++i) peak = std::max(peak, std::abs(int(out[i])));
    EXPECT_NEAR(peak, 10000, 200);
  }
  // A tone above the lower rate's limit is filtered out, not folded down.
  const std::vector<int16_t> high = resample(sine(44100, 18000.0, 0.5, 10000.0), 44100, 22050);
  int peak = 0;
  for (size_t i = high.size() / 4; i < high.size() * 3 / 4; ++i) peak = std::max(peak, std::abs(int(high[i])));
  EXPECT_LT(peak, 300);
}

TEST(VoiceWriter, AShapedVoiceHasSilentEndsAndItsTableFollowsItsLoudness) {
  // Silence, a loud word, a murmur far too quiet to move a mouth, a word half as loud, silence.
  std::vector<int16_t> spoken(size_t(kVoiceRate * 0.3), 0);
  const auto append = [&](const std::vector<int16_t>& part) { spoken.insert(spoken.end(), part.begin(), part.end()); };
  append(sine(kVoiceRate, 300.0, 0.4, 8000.0));
  append(sine(kVoiceRate, 300.0, 0.3, 20.0));
  append(sine(kVoiceRate, 300.0, 0.4, 4000.0));
  spoken.resize(spoken.size() + size_t(kVoiceRate * 0.5), 0);

  const ShapedVoice voice = shapeVoice(spoken);
  // 50 ms of silence on either side of the sound, which runs 1.1 s.
  EXPECT_NEAR(double(voice.samples.size()) / kVoiceRate, 1.2, 0.01);
  const size_t margin = kVoiceRate / 20;
  for (size_t i : {size_t(0), margin - 1, voice.samples.size() - margin, voice.samples.size() - 1}) {
    EXPECT_EQ(voice.samples[i], 0) << i;
  }
  EXPECT_NE(voice.samples[margin + 20], 0);
  int peak = 0;
  for (int16_t v : voice.samples) peak = std::max(peak, std::abs(int(v)));
  EXPECT_NEAR(peak, 24000, 10);

  // One level a 0.1 s step: open on the loud word, shut on the murmur (which is silent now), half
  // open on the second word.
  ASSERT_EQ(voice.levels.size(), (voice.samples.size() + kLipStep - 1) / kLipStep);
  EXPECT_GT(voice.levels[2], 240);
  EXPECT_EQ(voice.levels[6], 0);
  EXPECT_TRUE(std::all_of(voice.samples.begin() + 6 * kLipStep, voice.samples.begin() + 7 * kLipStep,
                          [](int16_t v) { return v == 0; }));
  EXPECT_NEAR(voice.levels[9], 128, 10);
  EXPECT_LT(voice.levels.front(), voice.levels[2]);
  EXPECT_LT(voice.levels.back(), voice.levels[9]);
  for (size_t s = 0; s < voice.levels.size(); ++s) {
    bool silent = true;
    for (size_t i = s * kLipStep; i < std::min(voice.samples.size(), (s + 1) * kLipStep); ++i) silent &= voice.samples[i] == 0;
    EXPECT_EQ(voice.levels[s] == 0, silent) << "step " << s;
  }

  EXPECT_TRUE(shapeVoice(std::vector<int16_t>(4410, 0)).samples.empty());
}

}  // namespace
}  // namespace brisk::game::tools
