// Resource handlers: the requests a command's preparation raises for its images and descriptions,
// the readiness questions it asks before it runs, and the image paths each kind of command uses,
// which the look-ahead pass keeps loaded.

#include <algorithm>
#include <array>
#include <set>

#include "game/dataspec/adv_scene_specs.h"
#include "game/dataspec/adv_sound_specs.h"
#include "game/player/adv_player.h"
#include "game/script/adv_handler_call.h"
#include "game/script/adv_script_engine.h"
#include "game/script/image_commands.h"

namespace brisk::game {

namespace {

// The records carry C strings that may be null, and a std::string must not be built from a null
// pointer.
const char* text(const char* name) { return name ? name : ""; }

// The character images of a `chara`, in the order they are asked for.
std::array<const std::string*, 10> charaImages(const CharaCommand& chara) {
  // The pointers lead into the command, so the array is valid only as long as the command is.
  // img_base has to stay first, because collectImagePaths treats the first entry differently.
  return {&chara.img_base,        &chara.img_face,        &chara.img_mouth,  &chara.img_eye_base, &chara.img_eye_left,
          &chara.img_eye_right,   &chara.img_eye_outline, &chara.img_eyebrow, &chara.img_cheek,    &chara.img_ex0};
}

std::string attribute(ScenarioCommand* command, const char* name, const char* fallback = "") {
  // The value starts as the fallback, so a null command is answered with it.
  std::string value = fallback;
  if (command) command->read(name, value);
  return value;
}

// The command of a query record (17, 19-22) or of a command record (31, 33-35).
ScenarioCommand* queried(ScenarioCommand* node, void* record) {
  // The cast trusts the caller to pass a record of this kind, so handlers given a name record must
  // not use this helper. The command in the record takes precedence over the node.
  auto* call = static_cast<adv_call::CommandQuery*>(record);
  return call->command ? call->command : node;
}
ScenarioCommand* commanded(ScenarioCommand* node, void* record) {
  auto* call = static_cast<adv_call::Command*>(record);
  return call->command ? call->command : node;
}

// The eight weapon slots of a `hud_weapon_setup`, each name once, empty ones left out.
std::set<std::string> weaponSlots(ScenarioCommand* command) {
  // The set removes repeats and sorts: with "gun" in both r0 and l0 its images are visited once,
  // and the walk follows the names and not the slots.
  std::set<std::string> slots;
  for (const char* slot : {"r0", "r1", "r2", "r3", "l0", "l1", "l2", "l3"}) {
    std::string name = attribute(command, slot);
    if (!name.empty()) slots.insert(std::move(name));
  }
  return slots;
}

// The image names of HUD entries, in the order they are asked for; empty names are left out.
// visit answers false to stop the walk, which then answers false too.
template <typename Visit>
bool visitImages(const AdvHudOs& os, Visit&& visit) {
  // The same walk serves two uses: a readiness question returns false at the first image still
  // loading and ends it, while a request returns true to reach the rest. An entry without images
  // gives true.
  for (const auto& [id, part] : os.parts) {
    if (!part.image.empty() && !visit(part.image)) return false;
  }
  return true;
}
template <typename Entry, typename Visit>
bool visitPartImages(const Entry& entry, Visit&& visit) {
  for (const AdvHudPart& part : entry.parts) {
    if (!part.image.empty() && !visit(part.image)) return false;
  }
  return true;
}
template <typename Visit>
bool visitImages(const AdvHudWeapon& weapon, Visit&& visit) {
  for (const std::string* image : {&weapon.l_val, &weapon.r_val, &weapon.l_emp, &weapon.r_emp}) {
    if (!image->empty() && !visit(*image)) return false;
  }
  return true;
}

// The weapon entries that the slots of a `hud_weapon_setup` name in the layout (absent ones skipped).
template <typename Visit>
bool visitWeapons(const AdvHudOs& os, ScenarioCommand* command, Visit&& visit) {
  // A slot that the layout does not know is passed over and does not stop the walk, so an unknown
  // weapon name cannot keep a command waiting.
  for (const std::string& slot : weaponSlots(command)) {
    auto it = os.weapons.find(slot);
    if (it != os.weapons.end() && !visitImages(it->second, visit)) return false;
  }
  return true;
}

}  // namespace

// ---- readiness of one image

bool AdvPlayer::isImageReady(const std::string& path) {
  // A movie that has not started yet waits for every other load, so it starts alone.
  for (auto& [name, source] : loadedImages) {
    // While such a movie exists and other loads are queued or running, the answer is no for
    // whatever path is asked about, even an image that is already loaded.
    if (source && source->isMovie() && !source->isReady() && (!pendingLoads.empty() || !imageRequests.empty())) {
      return false;
    }
  }
  // An image goes from imageRequests to pendingLoads to loadedImages, and the tests follow that
  // order. Looking in loadedImages first would report an image that is still queued as not found.
  if (std::find(imageRequests.begin(), imageRequests.end(), path) != imageRequests.end()) return false;
  if (pendingLoads.count(path)) return false;
  auto it = loadedImages.find(path);
  // Nothing is on its way for this path. Answering ready after the log line lets the script go on
  // without the image, where a no would hold it up for good.
  if (it == loadedImages.end() || !it->second) {
    advLog(400, "TEXTURE NOT FOUND: %s", path.c_str());
    return true;
  }
  if (!it->second->hasFailed()) return it->second->isReady();
  advLog(400, "FAILED TO LOAD TEXTURE: %s", path.c_str());
  // The failed source is put in the release list before its place is taken, so a reference remains
  // until that list is handled. The error image then sits under this path, and later questions
  // find it there and do not repeat the failure line. Without an error image the place is left
  // empty and the next question reports it as not found.
  releaseList.emplace(path, it->second);
  auto error = builtinImages.find("__error__");
  it->second = error != builtinImages.end() ? error->second : AdvRef<AdvImageSource>();
  return true;
}

// ---- readiness handlers

void AdvPlayer::is_loaded_bg(ScenarioCommand* node, void* record) {
  auto* call = static_cast<adv_call::NameQuery*>(record);
  // The path is built again from the name and not remembered from load_bg, so both handlers must
  // use the same builder.
  call->ready = isImageReady(buildBackgroundPath(node, text(call->name)));
}

void AdvPlayer::is_loaded_chara(ScenarioCommand* node, void* record) {
  auto* call = static_cast<adv_call::CommandQuery*>(record);
  auto* chara = dynamic_cast<CharaCommand*>(queried(node, record));
  // Ready is the starting answer, so a command that is not a character, or one without images,
  // holds nothing up.
  call->ready = true;
  if (!chara) return;
  for (const std::string* name : charaImages(*chara)) {
    if (name->empty()) continue;
    // The camera is null here as it is in requestCharaImage. A real camera could select another
    // level, and with it a path that was never requested.
    if (!isImageReady(buildCharaPath(chara, *name, nullptr))) {
      call->ready = false;
      return;
    }
  }
}

// A HUD image is ready when its path is; a name refused as a path (logged there) is missing and
// holds nothing up.
bool AdvPlayer::isHudImageReady(ScenarioCommand* command, const std::string& name) {
  const std::string path = buildHudImagePath(command, name);
  return path.empty() || isImageReady(path);
}

void AdvPlayer::is_loaded_hud_os(ScenarioCommand* node, void* record) {
  auto* call = static_cast<adv_call::NameQuery*>(record);
  // Uses findHud, which reads no file, so load_hud_os has to run earlier; without a layout the
  // answer is ready after the log line. The local pointer keeps the spec alive while os is walked.
  std::shared_ptr<AdvHudSpec> hud = findHud(node);
  const AdvHudOs* os = hud ? findHudOs(node, text(call->name), hud.get()) : nullptr;
  call->ready = !os || visitImages(*os, [&](const std::string& image) { return isHudImageReady(node, image); });
}

void AdvPlayer::is_loaded_hud_radar(ScenarioCommand* node, void* record) {
  auto* call = static_cast<adv_call::CommandQuery*>(record);
  ScenarioCommand* command = queried(node, record);
  // The shadow is optional, and without one there is nothing to wait for.
  const std::string shadow = attribute(command, "shadow");
  call->ready = shadow.empty() || isImageReady(buildHudImagePath(command, shadow));
}

void AdvPlayer::is_loaded_hud_status(ScenarioCommand* node, void* record) {
  auto* call = static_cast<adv_call::CommandQuery*>(record);
  ScenarioCommand* command = queried(node, record);
  const auto ready = [&](const std::string& image) { return isHudImageReady(command, image); };
  // The answer starts as no and becomes yes at the end, so both early returns mean that an image
  // is still loading. With an unknown status the armor is not looked at and the answer is ready.
  call->ready = false;
  if (const AdvHudStatus* status = findHudStatus(command, attribute(command, "regi"), nullptr)) {
    if (!visitPartImages(*status, ready)) return;
    const AdvHudArmor* armor = findHudArmor(command, attribute(command, "armor"), nullptr);
    if (armor && !visitPartImages(*armor, ready)) return;
  }
  call->ready = true;
}

void AdvPlayer::is_loaded_hud_weapon(ScenarioCommand* node, void* record) {
  auto* call = static_cast<adv_call::CommandQuery*>(record);
  ScenarioCommand* command = queried(node, record);
  // Just the weapons named by the command's slots are asked about, not the layout's other weapons
  // or its part images. An unknown OS counts as ready.
  const AdvHudOs* os = findHudOs(command, attribute(command, "os"), nullptr);
  call->ready =
      !os || visitWeapons(*os, command, [&](const std::string& image) { return isHudImageReady(command, image); });
}

void AdvPlayer::is_loaded_particle(ScenarioCommand* node, void* record) {
  auto* call = static_cast<adv_call::NameQuery*>(record);
  call->ready = isImageReady(buildParticlePath(node, text(call->name)));
}

void AdvPlayer::is_loaded_pattern(ScenarioCommand* node, void* record) {
  auto* call = static_cast<adv_call::NameQuery*>(record);
  call->ready = isImageReady(buildPatternPath(node, text(call->name)));
}

void AdvPlayer::is_loaded_staffroll(ScenarioCommand* node, void* record) {
  auto* call = static_cast<adv_call::NameQuery*>(record);
  const std::string name = text(call->name);
  // Looks the roll up without loading it. One that is missing is logged and counts as ready, so
  // the script goes on without it.
  std::shared_ptr<AdvStaffrollSpec> roll = findStaffroll(node, name);
  call->ready = true;
  if (!roll) {
    advLog(400, "STAFFROLL NOT FOUND: %s", name.c_str());
    return;
  }
  for (const std::string& image : roll->images) {
    if (!isImageReady(buildStaffrollImagePath(node, image))) {
      call->ready = false;
      return;
    }
  }
}

// ---- requests

std::string AdvPlayer::requestCharaImage(CharaCommand* command, const std::string& name) {
  // The name is tested here as well as in buildCharaPath because the descriptions below are loaded
  // from a path put together in this method, before that builder is called. Empty names are
  // ordinary for character parts and pass without a log line.
  if (name.empty() || !isSafeResourceName(name)) return {};
  const std::string charaBase =
      specPath(parentDirectory(command && command->script ? command->script->name : std::string()) + "/../chr/" + name);
  // Descriptions are keyed by the ".png" name even when the image chosen is a ".webp". For "a"
  // this looks for "a.xml" and, unless mipmaps are ignored, for "a!1.xml", "a!2.xml" and
  // "a!3.xml", because the level to be drawn can change after the request.
  loadImageDescription(charaBase + ".png");
  if (!command || !command->ignore_mipmap) {
    for (const char* variant : {"!1.png", "!2.png", "!3.png"}) loadImageDescription(charaBase + variant);
  }
  const std::string path = buildCharaPath(command, name, nullptr);
  requestImage(path);
  return path;
}

void AdvPlayer::load_bg(ScenarioCommand* node, void* record) {
  // The request and the later question in is_loaded_bg meet through this path alone.
  requestImage(buildBackgroundPath(node, text(static_cast<adv_call::Name*>(record)->name)));
}

void AdvPlayer::load_chara(ScenarioCommand* node, void* record) {
  auto* chara = dynamic_cast<CharaCommand*>(commanded(node, record));
  if (!chara) return;
  // Empty names need no test in the loop, since requestCharaImage turns them away.
  for (const std::string* name : charaImages(*chara)) requestCharaImage(chara, *name);
  // The model description is read at once and not queued like the images, and again on each call,
  // as nothing here checks for one already stored. It is registered under its full path.
  if (!chara->model.empty() && scriptEngine) {
    const std::string path = buildModelPath(chara, chara->model);
    readModelSpec(*scriptEngine, path, readFileText(path).c_str());
  }
}

void AdvPlayer::load_hud_os(ScenarioCommand* node, void* record) {
  // loadHud reads the layout if it is not held yet, which is what later lets is_loaded_hud_os find
  // it.
  std::shared_ptr<AdvHudSpec> hud = loadHud(buildHudLayoutPath(node));
  if (!hud) return;
  if (const AdvHudOs* os = findHudOs(node, text(static_cast<adv_call::Name*>(record)->name), hud.get())) {
    visitImages(*os, [&](const std::string& image) { return requestHudImage(node, image); });
  }
}

void AdvPlayer::load_hud_radar(ScenarioCommand* node, void* record) {
  ScenarioCommand* command = commanded(node, record);
  // The same attribute and builder as in is_loaded_hud_radar, so the path requested is the path
  // asked about.
  const std::string shadow = attribute(command, "shadow");
  if (!shadow.empty()) requestImage(buildHudImagePath(command, shadow));
}

void AdvPlayer::load_hud_status(ScenarioCommand* node, void* record) {
  ScenarioCommand* command = commanded(node, record);
  // The loaded HUD is handed to both lookups, which spares them a search. When loading failed the
  // pointer is null and each lookup falls back to findHud, which logs the missing layout.
  std::shared_ptr<AdvHudSpec> hud = loadHud(buildHudLayoutPath(command));
  const auto request = [&](const std::string& image) { return requestHudImage(command, image); };
  if (const AdvHudStatus* status = findHudStatus(command, attribute(command, "regi"), hud.get())) {
    visitPartImages(*status, request);
  }
  // The armor is requested even when the status was not found; an empty armor name gives null
  // without a line.
  if (const AdvHudArmor* armor = findHudArmor(command, attribute(command, "armor"), hud.get())) {
    visitPartImages(*armor, request);
  }
}

void AdvPlayer::load_hud_weapon(ScenarioCommand* node, void* record) {
  ScenarioCommand* command = commanded(node, record);
  std::shared_ptr<AdvHudSpec> hud = loadHud(buildHudLayoutPath(command));
  if (const AdvHudOs* os = findHudOs(command, attribute(command, "os"), hud.get())) {
    // Requests the images of the named slots only, the same set that is_loaded_hud_weapon waits
    // for.
    visitWeapons(*os, command, [&](const std::string& image) { return requestHudImage(command, image); });
  }
}

bool AdvPlayer::requestHudImage(ScenarioCommand* command, const std::string& name) {
  requestImage(buildHudImagePath(command, name));
  // The constant true lets this serve as a visitor for the image walks, where false would end the
  // walk after the first request.
  return true;
}

void AdvPlayer::load_particle(ScenarioCommand* node, void* record) {
  requestImage(buildParticlePath(node, text(static_cast<adv_call::Name*>(record)->name)));
}

void AdvPlayer::load_pattern(ScenarioCommand* node, void* record) {
  requestImage(buildPatternPath(node, text(static_cast<adv_call::Name*>(record)->name)));
}

void AdvPlayer::load_staffroll(ScenarioCommand* node, void* record) {
  const std::string name = text(static_cast<adv_call::Name*>(record)->name);
  // The images come from the roll itself, so it has to be read before the requests can be made.
  // findStaffroll later finds it under the same path.
  std::shared_ptr<AdvStaffrollSpec> roll = loadStaffroll(buildStaffrollPath(node, name));
  if (!roll) return;
  for (const std::string& image : roll->images) requestImage(buildStaffrollImagePath(node, image));
}

void AdvPlayer::load_animation(ScenarioCommand* node, void* record) {
  const std::string name = text(static_cast<adv_call::Name*>(record)->name);
  // Animations are stored by bare name and not by path. One already held under the name is kept,
  // even if this command's folder has a file of its own with that name.
  if (!scriptEngine || scriptEngine->findAnimation(name)) return;
  const std::string path = buildAnimationPath(node, name);
  // readFileText opens the path as built, without the localised lookup. A missing file or a
  // refused name arrives as empty text.
  if (!readAnimationSpec(*scriptEngine, name, readFileText(path).c_str())) {
    advLog(400, "FAILED TO LOAD ANIMATION: %s", path.c_str());
  }
}

void AdvPlayer::load_light(ScenarioCommand* node, void* record) {
  const std::string name = text(static_cast<adv_call::Name*>(record)->name);
  // Lights follow the same rule as animations: the bare name is the key and the first one read
  // stays.
  if (!scriptEngine || scriptEngine->findLight(name)) return;
  const std::string path = buildLightPath(node, name);
  if (!readLightSpec(*scriptEngine, name, readFileText(path).c_str())) {
    advLog(400, "FAILED TO LOAD LIGHT: %s", path.c_str());
  }
}

void AdvPlayer::load_voice_info(ScenarioCommand* node, void* record) {
  const std::string name = text(static_cast<adv_call::Name*>(record)->name);
  // The key is the bare name here, while createVoice stores what it reads under the sound's path,
  // so an entry made by one is not found under the key of the other.
  if (!scriptEngine || scriptEngine->findVoiceInfo(name)) return;
  const std::string path = buildVoiceInfoPath(node, name);
  if (!readVoiceInfo(*scriptEngine, name, readFileText(path).c_str())) {
    advLog(400, "FAILED TO LOAD VOICE INFO: %s", path.c_str());
  }
}

// ---- image paths of live commands

void AdvPlayer::collectImagePaths(std::set<std::string>& paths, ScenarioCommand* command) {
  // Adds the paths of one command to the caller's set, which drops repeats. They must come from
  // the same builders as the load handlers use, with the same null camera, or the set would name
  // other files than the ones requested.
  if (!command) return;
  const std::string name = command->getName();
  const auto add = [&paths](const std::string& path) {
    // An empty path comes from a refused name and must not enter the set as an image.
    if (!path.empty()) paths.insert(path);
  };
  if (name == "bg") {
    add(buildBackgroundPath(command));
  } else if (name == "chara") {
    auto* chara = dynamic_cast<CharaCommand*>(command);
    if (!chara) return;
    bool first = true;
    for (const std::string* image : charaImages(*chara)) {
      // The base image is added even when its name is empty; the other parts need a name.
      if (first || !image->empty()) add(buildCharaPath(chara, *image, nullptr));
      first = false;
    }
  } else if (name == "particle") {
    add(buildParticlePath(command, attribute(command, "img_particle")));
  } else if (name == "effect_breath") {
    // This command has no image attribute; its picture has a fixed name.
    add(buildParticlePath(command, "breath"));
  } else if (name == "shooting_env") {
    // The second name is the fallback for a command that does not set its image.
    add(buildParticlePath(command, attribute(command, "image", "glarebullet")));
  } else if (name == "staffroll") {
    // A roll that is not loaded yet adds nothing and is not logged; a later pass picks up its
    // images once load_staffroll has read it.
    if (auto roll = findStaffroll(command, attribute(command, "id"))) {
      for (const std::string& image : roll->images) add(buildStaffrollImagePath(command, image));
    }
  } else if (name == "hud_radar_setup") {
    const std::string shadow = attribute(command, "shadow");
    if (!shadow.empty()) add(buildHudImagePath(command, shadow));
  } else if (name == "hud_gauge_setup" || name == "hud_option_setup" || name == "hud_status_setup" ||
             name == "hud_weapon_setup") {
    // Looked up without a line: the pass runs again and again, and the commands' own questions say
    // what is missing.
    std::shared_ptr<AdvHudSpec> hud = loadHud(buildHudLayoutPath(command));
    // The layout is loaded here if it is not held, so this pass does not depend on a load handler
    // having run. The local pointer also keeps the spec alive for the references used below.
    if (!hud) return;
    const auto addImage = [&](const std::string& image) {
      add(buildHudImagePath(command, image));
      return true;
    };
    // Searches the tables directly, since findHudOs and its relatives would write a line for each
    // missing entry on each pass.
    const auto os = hud->layouts.find(attribute(command, "os"));
    const AdvHudOs* layout = os == hud->layouts.end() ? nullptr : &os->second;
    if (name == "hud_status_setup") {
      // Status and armor images do not depend on the OS, so they are added before the test that
      // leaves when the layout is unknown.
      if (auto status = hud->statuses.find(attribute(command, "regi")); status != hud->statuses.end()) {
        visitPartImages(status->second, addImage);
      }
      const std::string armorName = attribute(command, "armor");
      if (auto armor = hud->armors.find(armorName); !armorName.empty() && armor != hud->armors.end()) {
        visitPartImages(armor->second, addImage);
      }
    }
    if (!layout) return;
    // A weapon setup adds the images of its own slots; the gauge, option and status setups add the
    // part images of the whole layout.
    if (name == "hud_weapon_setup") {
      visitWeapons(*layout, command, addImage);
    } else {
      visitImages(*layout, addImage);
    }
  }
}

}  // namespace brisk::game
