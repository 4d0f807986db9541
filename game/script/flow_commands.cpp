/*
 * Implements the script commands for jumps, branches, stored play values and waits. Most nodes
 * pack a small request on the stack and raise a handler id with it, while the value commands call
 * the engine directly. A node that has nothing to wait for sets its phase to kFinishing; the
 * others leave the phase alone and raise their request again on each update.
 */
#include "game/script/flow_commands.h"

#include "game/script/adv_handler_call.h"
#include "game/script/adv_script_engine.h"

namespace brisk::game {

void JumpCommand::start() {
  if (checkCondition()) {
    // The request only borrows the characters of id, so it is good for the duration of the raise;
    // a handler that needs the name later has to copy it.
    adv_call::Name request{id.c_str()};
    raise(adv_id::kCommandJump, &request);
  }
}

void JumpCommand::update() {
  // The condition is tested again here, not remembered from start. When it fails the node finishes
  // and the script goes on past the jump; while it holds the node stays put.
  if (!checkCondition()) {
    phase = kFinishing;
  }
}

void BranchItemCommand::readParameters() {
  read("text", text);
  read("select_id", select_id);
}

void BranchItemCommand::start() {
  adv_call::Command request{this};
  raise(adv_id::kCommandBranchItem, &request);
}

void BranchExecCommand::readParameters() {
  read("command", command);
  read("param", param);
}

void BranchExecCommand::begin(bool replay) {
  if (command.empty()) {
    // Only the form without a command tells the handler whether this is a replay (1) or a normal
    // start (0).
    adv_call::Branch request{this, replay ? 1 : 0};
    raise(adv_id::kCommandBranchExec, &request);
  } else if (command == "init_user_select_history") {
    adv_call::Command request{this};
    raise(adv_id::kCommandInitUserSelectHistory, &request);
  } else if (command == "get_user_select_history") {
    adv_call::Command request{this};
    raise(adv_id::kLval, &request);
  } else {
    if (engine) {
      engine->logError("不明な分岐処理用コマンド:%s", command.c_str());
    }
    // An unknown command finishes the node even without an engine to log to, so a misspelt name
    // doesn't hold up the script.
    phase = kFinishing;
  }
}

void BranchExecCommand::update() {
  adv_call::Command request{this};
  raise(adv_id::kCommandBranchSelected, &request);
}

void ValueLoadCommand::readParameters() {
  read("key", key);
  read("target", target);
  read("default", defaultText);
}

void ValueLoadCommand::start() {
  if (!engine) {
    return;
  }
  // Without a target the overload that takes only the key and the default is used.
  if (target.empty()) {
    engine->loadPlayValue(key, defaultText);
  } else {
    engine->loadPlayValue(target, key, defaultText);
  }
}

void ValueSaveCommand::readParameters() {
  read("key", key);
  read("value", value);
}

void ValueSaveCommand::start() {
  if (engine) {
    engine->setPlayValue(key, value);
  }
}

void NoPropertyBeginCommand::start() {
  adv_call::Command request{this};
  raise(adv_id::kNoPropertyBegin, &request);
}

void NoPropertyEndCommand::start() {
  adv_call::Empty request;
  raise(adv_id::kNoPropertyEnd, &request);
}

void SyncDirectionCommand::update() {
  adv_call::Command request{this};
  raise(adv_id::kCommandSyncDirection, &request);
}

void WaitUserInputCommand::update() {
  adv_call::Command request{this};
  raise(adv_id::kCommandWaitUserInput, &request);
}

void BreakpointCommand::update() {
  // The default of 0 makes breakpoints opt-in: unless the variable holds a nonzero number, the
  // node finishes on its first update.
  if (engine && engine->getInt("__debug_enable_breakpoint__", 0) != 0) {
    adv_call::Command request{this};
    raise(adv_id::kCommandBreakpoint, &request);
  } else {
    phase = kFinishing;
  }
}

}  // namespace brisk::game
