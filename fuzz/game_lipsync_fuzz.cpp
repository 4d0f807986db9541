// Arbitrary voices, lip-sync tables and clock times: a character's mouth level is one entry of a
// matching voice's table (or 0), and its animation step drives the mouth from it without reading
// outside a table, whatever the start times, clock, speakers and names.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/dataspec/adv_sound_specs.h"
#include "game/player/adv_player.h"
#include "game/player/adv_player_clock.h"
#include "game/scene/chara/adv_chara.h"
#include "game/scene/chara/adv_chara_lip_sync.h"
#include "game/scene/draw/adv_image_source.h"
#include "game/scene/draw/adv_sprite.h"
#include "game/script/adv_script_engine.h"
#include "game/script/image_commands.h"

using namespace brisk::game;

namespace {

// Builds a player with up to five voices from the input, asks for a mouth level once directly,
// then drives a character's mouth part through four animation frames. Reader supplies the values
// in a fixed sequence, so the order of reads is the input's format. Once the bytes run out it
// gives zeros, which lets even an empty input build a whole scene. The voices, their tables and
// the clock are set before the level is asked for.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  // Joins eight bytes with the first as the highest and copies the bits into a signed value, so
  // negative and extreme times occur: eight 0xFF bytes give -1.
  int64_t ticks() {
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i) value = (value << 8) | byte();
    int64_t out;
    std::memcpy(&out, &value, sizeof out);
    return out;
  }
  // A text of up to 15 bytes.
  std::string text() {
    const size_t length = byte() % 16;
    std::string out;
    for (size_t i = 0; i < length && pos_ < size_; ++i) out.push_back(static_cast<char>(byte()));
    return out;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static AdvSteppingClock clock;
  setAdvClock(&clock);
  setAdvLogWriter([](int32_t, const char*) {});
  Reader in(data, size);

  AdvPlayer player;
  player.scriptEngine = std::make_unique<AdvScriptEngine>();
  if (in.byte() & 1) {
    // Lengths divisible by three map to an empty name: "abc" gives "", while "ab" stays "ab".
    player.speakerHook = [](const std::string& text) { return text.size() % 3 == 0 ? std::string() : text; };
  }
  // The right side of an assignment is evaluated first, so the first text read is the value and
  // the second is the key.
  player.scriptEngine->speakerNames[in.text()] = in.text();

  CharaCommand command;
  command.id = in.text();
  command.img_base = in.text();
  command.img_mouth = (in.byte() & 1) ? "mouth_開" : in.text();
  const int voices = in.byte() % 6;
  for (int i = 0; i < voices; ++i) {
    const std::string name = "v" + std::to_string(i);
    AdvSoundEntry entry;
    entry.targetKind = static_cast<int8_t>(in.byte());
    entry.mouthTarget = in.text();
    for (int alias = in.byte() % 3; alias > 0; --alias) entry.extraSpeakers.push_back(in.text());
    entry.startTicks = in.ticks();
    player.voiceSounds[name] = entry;
    const size_t length = in.byte();
    // A length divisible by four, zero included, stores no table, so a voice sound without voice
    // info is covered too; other lengths give 1 to 255 entries.
    if (length % 4 != 0) {
      AdvVoiceInfo info;
      for (size_t k = 0; k < length; ++k) info.volumeHints.push_back(in.byte());
      player.scriptEngine->voiceInfos.store(name, info);
    }
  }
  clock.now = in.ticks();

  const int32_t level = charaMouthLevel(player, command.id, command.img_base, clock.now);
  // Table entries are single bytes, so a level outside 0 to 255 cannot have come from a table.
  if (level < 0 || level > 255) std::abort();

  AdvRef<AdvChara> chara(new AdvChara(&player, &command));
  AdvRef<AdvSprite> body(new AdvSprite(&player, "body"));
  chara->setComposite(body.get(), 16, 16, false);
  auto params = std::make_shared<AdvSpriteParams>();
  // One to four image handles, all null: the mouth has frames to choose from but no picture behind
  // them.
  AdvRef<AdvImageSource> mouth(new AdvImageSource(params, std::vector<tovHandleData*>(1 + in.byte() % 4, nullptr)));
  chara->setPart(kAdvCharaMouth, mouth.get(), {8.0f, 8.0f}, {}, {4.0f, 4.0f}, {});
  for (int frame = 0; frame < 4; ++frame) {
    chara->updateAnimation(static_cast<float>(in.byte()) / 64.0f);
    clock.step(int64_t{in.byte()} * 100000);
  }
  return 0;
}
