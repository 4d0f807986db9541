// The HUD description reader on arbitrary text, read after a good description under the same key and
// once under a key of its own: a text that does not parse stores nothing and leaves the record as it
// was; one that parses overwrites the record in place, and its holder walks the new contents whole.
#include <cstdint>
#include <string>

#include "game/dataspec/adv_hud_specs.h"
#include "game/script/adv_script_engine.h"

using namespace brisk::game;

namespace {

constexpr const char* kGood = R"(<hud><statuses><status id="s"><part id="base" image="b"/></status></statuses>
<armors><armor id="a"><part id="body" image="c"/></armor></armors>
<os id="main" width="1280" height="720"><part id="p" image="i" pos="1,2,3"/><style id="w" color="1,2,3,4"/>
<weapons><weapon id="36mm" max_ammo="100" l_val="l" r_val="r" l_emp="le" r_emp="re"/></weapons></os></hud>)";

// Every id, image and number of the record, in table order.
std::string summary(const AdvHudSpec& hud) {
  std::string text;
  const auto part = [&](const AdvHudPart& p) {
    text += p.id + "|" + p.image + "|" + std::to_string(p.pos.x + p.pos.y + p.pos.z) + "|" +
            std::to_string(p.scissor.x + p.scissor.w) + "|" + std::to_string(p.scale) + "|" +
            std::to_string(p.font_size) + ";";
  };
  for (const auto& [id, status] : hud.statuses) {
    text += "S" + id + ":" + status.id;
    for (const AdvHudPart& p : status.parts) part(p);
  }
  for (const auto& [id, armor] : hud.armors) {
    text += "A" + id + ":" + armor.id;
    for (const AdvHudPart& p : armor.parts) part(p);
  }
  for (const auto& [id, os] : hud.layouts) {
    text += "O" + id + ":" + os.id + std::to_string(os.width + os.height);
    for (const auto& [partId, p] : os.parts) part(p);
    for (const auto& [styleId, style] : os.styles) text += style.id + std::to_string(style.color.x + style.color.w);
    for (const auto& [weaponId, w] : os.weapons) {
      text += w.id + std::to_string(w.max_ammo) + w.l_val + w.r_val + w.l_emp + w.r_emp;
    }
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  AdvScriptEngine engine;
  engine.setErrorSink([](const char*) {});
  if (!readMechSpec(engine, "game/hud/hud.xml", kGood)) __builtin_trap();
  const auto held = engine.findHudSpec("game/hud/hud.xml");
  const std::string before = summary(*held);

  const bool read = readMechSpec(engine, "game/hud/hud.xml", text.c_str());
  if (engine.findHudSpec("game/hud/hud.xml") != held) __builtin_trap();
  if (!read && summary(*held) != before) __builtin_trap();
  summary(*held);

  const bool own = readMechSpec(engine, "other", text.c_str());
  if (own != read || (engine.findHudSpec("other") != nullptr) != own) __builtin_trap();
  if (own && summary(*engine.findHudSpec("other")) != summary(*held)) __builtin_trap();
  return 0;
}
