// Arbitrary bytes as a message's texts, speakers and ruby: the player builds its display lines, times
// the text, files the backlog and steps the message to its end, with hooks and the skip mode on.
#include <cstdint>
#include <string>
#include <vector>

#include "game/player/adv_player.h"
#include "game/player/adv_player_clock.h"
#include "game/script/adv_handler_call.h"
#include "game/script/adv_script_engine.h"
#include "game/script/message_commands.h"

using namespace brisk::game;

namespace {

// Pieces of the input between 0xFF bytes.
std::vector<std::string> pieces(const uint8_t* data, size_t size) {
  // Starting with one empty piece keeps back() valid and the result never empty: "a", 0xFF, 0xFF,
  // "b" gives "a", "" and "b".
  std::vector<std::string> out(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0xFF) {
      out.emplace_back();
    } else {
      out.back().push_back(static_cast<char>(data[i]));
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static AdvSteppingClock clock;
  setAdvClock(&clock);
  setAdvLogWriter([](int32_t, const char*) {});
  const std::vector<std::string> parts = pieces(data, size);
  auto part = [&](size_t i) { return i < parts.size() ? parts[i] : std::string(); };

  AdvPlayer player;
  player.scriptEngine = std::make_unique<AdvScriptEngine>();
  player.registerHandlers();
  player.textHook = [](const std::string& text) { return text + "\\w"; };
  // Keeps the first half by bytes, 2 of 5, so the cut can fall inside a UTF-8 character.
  player.rubyHook = [](const std::string& text) { return text.substr(0, text.size() / 2); };
  // The first byte sets the wait, from 0 to about 3.98, and is also still part of the first piece.
  player.waitMarkSeconds = size > 0 ? static_cast<float>(data[0]) / 64.0f : 0.3f;

  std::vector<std::shared_ptr<MessageCommand>> messages;
  // Each message starts six pieces after the last one, and slots past the end of the input read as
  // empty texts.
  for (size_t first = 0; first < parts.size() && messages.size() < 8; first += 6) {
    auto message = std::make_shared<MessageCommand>();
    for (int slot = 0; slot < MessageCommand::kSlots; ++slot) {
      const std::string piece = part(first + static_cast<size_t>(slot));
      message->text[static_cast<size_t>(slot)] = piece;
      // One piece fills all three fields: the text takes the whole, the speaker its first third
      // and the ruby the rest. Seven bytes give a speaker of 2 and a ruby of 5.
      message->speaker[static_cast<size_t>(slot)] = piece.substr(0, piece.size() / 3);
      message->ruby[static_cast<size_t>(slot)] = piece.substr(piece.size() / 3);
    }
    message->wait = (first / 6) % 2 == 0;
    // Short first pieces give a negative time: an empty one gives -100 and two bytes give -26,
    // while three bytes give 11.
    message->total_time = static_cast<int32_t>(part(first).size() * 37) - 100;
    messages.push_back(message);
  }
  for (const auto& message : messages) {
    player.playbackState = message->wait ? kAdvPlaybackSkip : kAdvPlaybackNormal;
    adv_call::Presentation call{message.get()};
    player.CommandMessage(message.get(), &call);
    // Four steps at most, so a message can still be in progress when the next one is presented.
    for (int step = 0; step < 4 && player.messageState != 0; ++step) {
      clock.step(kAdvTicksPerSecond / 60);
      player.countMessageFrame();
      player.finishMessage();
      player.stepMessage(message.get());
    }
    player.getTextSpeed();
    for (const AdvMessageLine& line : player.getMessageLines()) {
      lookupStyleColour(player.getGameConfig(), player.mapSpeakerForColour(line.speaker));
    }
  }
  // The messages vector is declared after the player and so is destroyed before it; clearing the
  // pointer here keeps the player from holding a command that is gone.
  player.currentMessage = nullptr;
  setAdvLogWriter(nullptr);
  setAdvClock(nullptr);
  return 0;
}
