// Scripts of scene commands made from the input (bg, camera, chara, chara_opacity, animation with any
// repeat, duration and offset, and resolve with any way, times, loop and name, numbers of any size,
// "nan" and "inf"), loaded by the script engine, pushed through the lane resolver into timeline lanes
// and evaluated for 300 frames with the animations playing on the script clock: nothing may crash and
// every value that reaches a lane's scenes (the animated placements too) or a compositor is a number.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "game/dataspec/adv_scene_specs.h"
#include "game/player/adv_player.h"
#include "game/scene/chara/adv_chara.h"
#include "game/scene/draw/adv_lane_resolver.h"
#include "game/scene/timeline/adv_timeline_scene.h"
#include "game/script/adv_script_engine.h"
#include "game/script/timing_commands.h"
#include "game/timeline/adv_timeline.h"

using namespace brisk::game;

namespace {

// Values drawn from the input, one after another; a spent input reads zeros.
class Values {
 public:
  Values(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  // Past the end at_ stays put and every draw gives 0, so an element cut short is still completed
  // and well formed. Null data with size 0 is never dereferenced.
  uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  // Little-endian; the bytes are drawn in turn (the operands of | have no order of their own).
  uint32_t word() {
    // The first byte drawn lands lowest: bytes 1, 2, 0, 0 give 1 + 2 * 256 = 513.
    uint32_t value = 0;
    for (int shift = 0; shift < 32; shift += 8) value |= uint32_t(byte()) << shift;
    return value;
  }
  bool done() const { return at_ >= size_; }
  // Uses one to five bytes: the first picks the form, the rest feed it. A spent input picks case 0
  // with byte 0 and gives "0". The longest text of any form is well under 64 characters, so
  // nothing is cut.
  std::string number() {
    char text[64];
    switch (byte() % 6) {
      // Multiples of 50 from -6400 to 6350: byte 0xFE is -2 as int8_t and gives "-100".
      case 0: std::snprintf(text, sizeof text, "%d", int(int8_t(byte())) * 50); break;
      case 1: std::snprintf(text, sizeof text, "%d", int32_t(word())); break;
      // Any bit pattern becomes a float, so tiny, huge, infinite and NaN values all come up;
      // memcpy reinterprets the bits without breaking the aliasing rules.
      case 2: {
        const uint32_t bits = word();
        float f;
        std::memcpy(&f, &bits, sizeof f);
        std::snprintf(text, sizeof text, "%g", double(f));
        break;
      }
      case 3: return byte() & 1 ? "nan" : "-inf";
      // Multiples of 10 from 0 to 2550, never negative.
      case 4: std::snprintf(text, sizeof text, "%d", int(byte()) * 10); break;
      // Fractions between about -4681 and 4681, printed with six significant digits: 100 gives
      // "14.2857".
      default: std::snprintf(text, sizeof text, "%g", double(int16_t(word())) / 7.0); break;
    }
    return text;
  }
  std::string vector(int count) {
    std::string text;
    // One draw for each pass keeps the components in input order. Each picks its own form, so
    // "nan,50,0" is possible.
    for (int i = 0; i < count; ++i) text += (i ? "," : "") + number();
    return text;
  }
  std::string pick(std::initializer_list<const char*> words) {
    // The list must not be empty, since its size is the divisor. The word is copied into the
    // returned string, so nothing points into the list after the call.
    return *(words.begin() + byte() % words.size());
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// One command of the input, its values drawn one statement after another: in a chain of string
// concatenations the compiler picks the order its operands are drawn in, and the same input would
// make another script in another build.
std::string element(Values& in, int line) {
  std::string e;
  // Values go in unescaped. That holds because they come only from number(), vector(), to_string
  // and the fixed words here, none of which has a quote, an ampersand or an angle bracket.
  const auto add = [&e](const char* name, const std::string& value) {
    e += ' ';
    e += name;
    e += "='" + value + "'";
  };
  // Assigns e where add appends to it, so it has to come before any add.
  const auto open = [&e, line](const char* name) { e = std::string("<") + name + " __line__='" + std::to_string(line) + "'"; };
  switch (in.byte() % 6) {
    case 0:
      open("bg");
      add("id", in.pick({"room", "street", ""}));
      if (in.byte() & 1) add("inherit", "true");
      break;
    case 1:
      open("camera");
      add("pos", in.vector(3));
      add("rot", in.vector(3));
      add("zoom", in.number());
      add("exposure", in.number());
      add("interp", in.pick({"none", "linear", "pow2", "pow3", "pow4", "pow_div2", "pow_div3", "pow_div4"}));
      add("move_way", in.pick({"none", "in", "out", "blur"}));
      add("duration", in.number());
      add("prewait", in.number());
      add("smooth", in.number());
      break;
    case 2:
      open("chara");
      add("id", in.pick({"mio", "ren", "x"}));
      add("pos", in.vector(3));
      add("rot", in.vector(3));
      add("scale", in.number());
      add("opacity", in.number());
      add("zsort", in.number());
      add("fog", in.vector(4));
      add("transition", in.pick({"fade", "move", "step"}));
      add("mn_duration", in.number());
      add("mn_prewait", in.number());
      add("mn_smooth", in.number());
      // Zero passes this test, so an element running on a spent input does get the attribute,
      // unlike those guarded by "& 1".
      if (in.byte() % 5 == 0) add("rotation_only", "true");
      break;
    case 3:
      open("chara_opacity");
      add("id", in.pick({"mio", "ren", ""}));
      add("opacity", in.number());
      add("transition", in.pick({"", "immediate", "fade"}));
      break;
    case 4:
      open("animation");
      add("id", in.pick({"mio", "背景", "ren"}));
      add("animdata", in.pick({"a", "b"}));
      add("repeat", in.number());
      add("duration", in.number());
      add("offsettime", in.number());
      break;
    default:
      open("resolve");
      // Ranges from -20 to 235, so negative ways are tried as well as large ones.
      add("way", std::to_string(int(in.byte()) - 20));
      add("time", in.number());
      add("predelay", in.number());
      add("postdelay", in.number());
      if (in.byte() & 1) add("loop", "true");
      if (in.byte() % 4 == 0) add("name", in.pick({"over", "side", ""}));
      add("eff_start", in.number());
      add("eff_end", in.number());
      add("pos_start_x", in.number());
      break;
  }
  return e + "/>";
}

// False for infinities as well as NaN, in any one component.
bool finite(const AdvVec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Infinity fails here too, despite the wording of the message. Aborting, unlike assert, also works
// in builds with NDEBUG, and the text names the kind of value that failed.
void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "not a number: %s\n", what);
  std::abort();
}

// A null compositor passes, so callers need not test for one first.
void checkCompositor(const AdvCompositor* compositor) {
  if (!compositor) return;
  const AdvCompositorUniforms& u = compositor->uniforms();
  check(std::isfinite(u.effect) && std::isfinite(u.progress) && std::isfinite(u.cameraValue) &&
            std::isfinite(u.time) && std::isfinite(u.weight) && std::isfinite(u.power),
        "compositor block");
  for (const AdvCompositorVertex& vertex : compositor->vertices()) {
    for (float value : vertex.position) check(std::isfinite(value), "compositor corner");
  }
}

void checkLane(const AdvLane* lane) {
  // The cast gives null for a null lane and for a lane of another type; both are passed over.
  const auto* timeline = dynamic_cast<const AdvTimeline*>(lane);
  if (!timeline) return;
  checkCompositor(timeline->compositor());
  for (int i = 0; i < 2; ++i) {
    const AdvTimelineScene* scene = timeline->layer(i);
    if (!scene) continue;
    const AdvCamera& camera = scene->camera();
    // The base placement and the current one are tested separately, so a bad value in either is
    // caught.
    check(finite(camera.basePosition()) && finite(camera.baseRotation()) && std::isfinite(camera.distance()) &&
              std::isfinite(camera.exposure()) && finite(camera.currentPosition()) &&
              finite(camera.currentRotation()),
          "camera");
    for (const auto& [name, chara] : scene->charas()) {
      if (!chara) continue;
      check(finite(chara->basePosition()) && finite(chara->baseRotation()) && std::isfinite(chara->baseScale()) &&
                std::isfinite(chara->opacity) && finite(chara->currentPosition()) &&
                finite(chara->currentRotation()) && finite(chara->currentScale()),
            "chara");
    }
  }
  // Nested lanes get the same checks, however deep they go.
  for (const auto& sub : timeline->subLanes()) checkLane(sub.get());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The initialiser runs on the first input only; the silent writer then stays for the whole
  // process.
  static bool quiet = [] {
    setAdvLogWriter([](int32_t, const char*) {});
    return true;
  }();
  (void)quiet;
  Values in(data, size);
  AdvPlayer player;
  player.scriptEngine = std::make_unique<AdvScriptEngine>();
  player.scriptEngine->setErrorSink([](const char*) {});
  // The seed takes the input's first four bytes, so the same input repeats the same random numbers
  // and the script is drawn from the fifth byte on.
  player.random = std::make_unique<std::mt19937>(in.word());
  player.randomRange = std::make_unique<std::uniform_real_distribution<float>>(-1.0f, 1.0f);

  // "a" moves, turns and stretches its object along curves; "b" loops a jump. Other names load nothing.
  readAnimationSpec(*player.scriptEngine, "a",
                    R"(<anim><channel id="position" scale="2"><curve><key time="0" value="0,0,0"/>)"
                    R"(<key time="400" value="100,50,0" control_point_0="10,80,0" control_point_1="90,-40,0"/>)"
                    R"(<key time="900" value="0,0,30" time_mod="pow2"/></curve></channel>)"
                    R"(<channel id="rotation" mode="absolute"><curve><key time="0" value="0,0,0"/>)"
                    R"(<key time="700" value="16384,0,-8192" time_mod="pow_div2"/></curve></channel>)"
                    R"(<channel id="vertex_modifier_0"><curve><key time="0" value="0,0,0"/>)"
                    R"(<key time="500" value="32768,-16384,0"/></curve></channel></anim>)");
  // The last key returns to the first key's value, so the loop restarts without a step.
  readAnimationSpec(*player.scriptEngine, "b",
                    R"(<anim><channel id="classic_position" loop="true"><curve><key time="0" value="0,0,0"/>)"
                    R"(<key time="250" value="0,40,0" time_mod="bezier_up"/><key time="500" value="0,0,0"/>)"
                    R"(<time_bezier id="bezier_up"><key time="0" value="0,0,0" control_point_1="0.3,0.9,0"/>)"
                    R"(<key time="1" value="1,1,0" control_point_0="-0.2,0,0"/></time_bezier></curve></channel></anim>)");
  std::string body;
  // An input of four bytes or fewer is spent by the seed and gives an empty node. Otherwise
  // elements are added until the bytes run out or there are 40.
  for (int line = 1; line <= 40 && !in.done(); ++line) body += element(in, line);
  std::shared_ptr<ScenarioCommand> root =
      player.scriptEngine->loadScript("demo/scr/fuzz.xml", ("<node>" + body + "</node>").c_str());
  if (!root) return 0;

  // The factory makes the lanes timelines, the type checkLane looks inside.
  AdvHolder<AdvLaneResolver> resolver(
      new AdvLaneResolver(&player, [](const AdvLaneArgs& args) { return makeAdvTimeline(args); }));
  resolver->reset();
  AdvFrameCommands batch;
  // Commands gather in the batch until a resolve takes them. With bg, camera, resolve, chara, one
  // record is queued with bg and camera; the chara after the last resolve is never queued.
  for (ScenarioCommand* node = root->getFirstChild(); node; node = node->getNextSibling()) {
    node->readParameters();
    if (auto* resolve = dynamic_cast<ResolveCommand*>(node)) {
      resolver->enqueue(player.frameRecordOf(*resolve, false), batch);
      // Without this the next resolve would be queued with the earlier commands again.
      batch.clear();
    } else {
      batch.add(node);
    }
  }
  // 300 steps of 1/60 make 5 seconds of play. Every resolve is already queued before the first
  // step.
  for (int frame = 0; frame < 300; ++frame) {
    // The clock moves before the resolver does, so animations evaluated in this frame see the new
    // time.
    player.scriptEngine->scriptTime += 1.0f / 60.0f;  // the animations' clock
    resolver->advance(1.0f / 60.0f);
    resolver->update(1.0f / 60.0f, true);
    checkCompositor(resolver->compositor());
    checkLane(resolver->lane(0));
    checkLane(resolver->lane(1));
    // These are the two non-empty names element() can give a resolve; a name the script never used
    // may have no lane, which checkLane accepts.
    for (const char* name : {"over", "side"}) checkLane(resolver->extLane(name));
  }
  // Lets the resolver go while the player it points to, the script tree and the batch still exist.
  resolver.reset();
  return 0;
}
