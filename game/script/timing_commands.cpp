/*
 * Commands that hold the script back or change its state between scenes: waits, timers, variable
 * arithmetic, screen transitions and media sync. Most of the work is done by handlers, which
 * receive the command itself and read its fields, and update() raises the request again for as
 * long as the command is running. compute is the exception, as an immediate one changes the
 * engine's variables here.
 */
#include "game/script/timing_commands.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "game/script/adv_handler_call.h"
#include "game/script/adv_keywords.h"
#include "game/script/adv_script_engine.h"
#include "game/script/adv_text.h"

namespace brisk::game {

void WaitCommand::readParameters() {
  read("stop_by_user", stop_by_user);
  read("timeout", timeout);
  read("cant_skip_first_time", cant_skip_first_time);
  read("key", key);
}

void WaitCommand::start() {
  // Taken once, so that later updates pass the same start time and the handler can measure against
  // it. A replay goes straight to update() and leaves this value alone.
  waitStartTime = engine ? engine->getTime() : 0.0f;
  adv_call::Timed request{this, waitStartTime};
  raise(adv_id::kCommandWait, &request);
}

void WaitCommand::update() {
  adv_call::Timed request{this, waitStartTime};
  raise(adv_id::kCommandWait, &request);
}

bool WaitCommand::canUserStop() const {
  if (!stop_by_user) {
    return false;
  }
  // Without a key there is nothing to look up, so the first-time rule is dropped and the reader
  // may stop the wait.
  if (!cant_skip_first_time || key.empty()) {
    return true;
  }
  const std::string value = engine ? engine->getPlayValue(key) : std::string();
  // A stored "1" allows the stop; "0", text that is not a number, an unset value or a missing
  // engine refuses it.
  return !value.empty() && std::strtol(value.c_str(), nullptr, 10) != 0;
}

void WaitableTimerCommand::readParameters() {
  read("reset", reset);
  read("style", style);
  read("set_time", set_time);
  read("add_time", add_time);
  read("set_timer_accum_value", set_timer_accum_value);
}

void WaitableTimerCommand::start() {
  if (set_timer_accum_value) {
    adv_call::Empty request;
    raise(adv_id::kCommandExecute, &request);
  } else {
    // The flag is true here and false in update(), which lets the handler tell the start from
    // later calls.
    adv_call::Flag request{this, true};
    raise(adv_id::kCommandWaitableTimer, &request);
  }
}

void WaitableTimerCommand::update() {
  adv_call::Flag request{this, false};
  raise(adv_id::kCommandWaitableTimer, &request);
}

// The mark is inherited, so the search runs from this node up to the root.
bool ComputeCommand::isImmediate() const {
  for (const ScenarioCommand* node = this; node; node = node->getParent()) {
    if (node->immediate) {
      return true;
    }
  }
  return false;
}

void ComputeCommand::start() {
  if (isImmediate()) {
    execute();
  } else {
    adv_call::Empty request;
    raise(adv_id::kCommandExecute, &request);
  }
}

// An immediate compute does nothing on replay, so an "add" is not applied a second time by this
// path.
void ComputeCommand::replayStart() {
  if (!isImmediate()) {
    adv_call::Empty request;
    raise(adv_id::kCommandExecute, &request);
  }
}

void ComputeCommand::execute() {
  static constexpr const char* kSyntaxError = "不正なcompute構文です";
  // An empty "ope" is skipped silently, while a malformed one is logged.
  if (ope.empty() || !engine) {
    return;
  }
  size_t first = ope.find(',');
  if (first == std::string::npos) {
    engine->logError("%s", kSyntaxError);
    return;
  }
  size_t second = ope.find(',', first + 1);
  if (second == std::string::npos) {
    engine->logError("%s", kSyntaxError);
    return;
  }
  // "score,add,5" has commas at 5 and 9, giving "score", "add" and "5". Spaces are not trimmed,
  // and further commas stay in the operand.
  const std::string variable = ope.substr(0, first);
  const std::string op = ope.substr(first + 1, second - first - 1);
  std::string operand = ope.substr(second + 1);
  // "%bonus" is replaced by the value of the variable bonus. This is done once, so a value that
  // itself begins with '%' is not looked up again.
  if (!operand.empty() && operand.front() == '%') {
    operand = engine->getVariable(operand.substr(1));
  }
  if (op == "set") {
    engine->setVariable(variable, operand);
    return;
  }
  if (op != "add" && op != "sub") {
    engine->logError("%s", kSyntaxError);
    return;
  }
  // In 64 bits, saturated to the 32-bit range a variable reads back as.
  const int64_t left = engine->getInt(variable, 0);
  const int64_t right = atoiClamped(operand.c_str());
  int64_t result = op == "add" ? left + right : left - right;
  // 2147483647 plus 1 is 2147483648 in 64 bits and is stored as 2147483647 instead of wrapping to
  // a negative number.
  result = std::min<int64_t>(std::max<int64_t>(result, INT32_MIN), INT32_MAX);
  engine->setVariable(variable, std::to_string(result));
}

void ResolveCommand::readParameters() {
  read("way", resolveWayKeywords(), way);
  read("time", time);
  read("nofade", nofade);
  read("predelay", predelay);
  read("postdelay", postdelay);
  read("loop", loop);
  read("pattern", pattern);
  read("trim_left", trim_left);
  read("trim_top", trim_top);
  read("trim_right", trim_right);
  read("trim_bottom", trim_bottom);
  read("name", name);
  read("pos_start_x", pos_start_x);
  read("pos_start_y", pos_start_y);
  read("pos_end_x", pos_end_x);
  read("pos_end_y", pos_end_y);
  read("eff_start", eff_start);
  read("eff_end", eff_end);
  read("loop_count", loop_count);
  read("power", power);
  // async has no parameter of its own; a way of 0 is what sets it, and the transition then runs as
  // way 3.
  if (way == 0) {
    way = 3;
    async = true;
  }
  // The filled-in pattern has to be in place before prepare(), which loads it. It also means such
  // a resolve is not full screen.
  if (way == 42 && pattern.empty()) {
    pattern = "white";
  }
}

void ResolveCommand::prepare() {
  if (!pattern.empty()) {
    adv_call::Name request{pattern.c_str()};
    raise(adv_id::kLoadPattern, &request);
  }
}

// Without a pattern nothing was requested in prepare(), so there is nothing to wait for.
bool ResolveCommand::isReady() {
  if (pattern.empty()) {
    return true;
  }
  adv_call::NameQuery query{pattern.c_str()};
  raise(adv_id::kIsLoadedPattern, &query);
  return query.ready;
}

void ResolveCommand::update() {
  adv_call::Resolve request;
  request.command = this;
  request.replay = false;
  raise(adv_id::kCommandResolve, &request);
}

void ResolveCommand::replayStart() {
  adv_call::Resolve request;
  request.command = this;
  request.replay = true;
  raise(adv_id::kCommandResolve, &request);
}

bool ResolveCommand::isPartial() const {
  // The defaults 0, 0, 1, 1 cover the whole screen. A trim_left of 0.1 is an inset; values outside
  // that range, such as a trim_right of 1.2, are not.
  const bool inset = trim_left > 0.0f || trim_top > 0.0f || trim_right < 1.0f || trim_bottom < 1.0f;
  const bool moved = pos_start_x != 0.0f || pos_start_y != 0.0f || pos_end_x != 0.0f || pos_end_y != 0.0f;
  return inset || moved;
}

// The name is not considered, so a named resolve without trim or movement is full screen and has
// an effect too.
bool ResolveCommand::isFullScreen() const {
  return !isPartial() && pattern.empty();
}

bool ResolveCommand::hasEffect() const {
  return isPartial() || !name.empty();
}

void SyncMediaCommand::readParameters() {
  read("media", media);
  read("pwmedia_only", pwmedia_only);
  read("stop_by_user", stop_by_user);
  read("nowait", nowait);
  read("ignore_loop", ignore_loop);
  read("timeout", timeout);
  read("stop_mode", mediaStopModeKeywords(), stop_mode);
}

void SyncMediaCommand::update() {
  adv_call::Flag request{this, false};
  raise(adv_id::kCommandSyncMedia, &request);
}

// Raises the plain execute request in place of the sync request, so a replay does not ask for the
// media wait.
void SyncMediaCommand::replayStart() {
  adv_call::Empty request;
  raise(adv_id::kCommandExecute, &request);
}

}  // namespace brisk::game
