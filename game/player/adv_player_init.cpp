// Initialisation: random source, data roots, shaders, built-in images, the script engine with its
// sinks and callbacks, the handlers, the script list, the render target and the memory budget.

#include <cstring>

#include "game/menus/player_support.h"
#include "game/player/adv_player.h"
#include "game/script/adv_script_engine.h"
#include "zu/tov/instance.h"
#include "zu/tov/tov.h"
#include "zu/zvk/zvk.h"

namespace brisk::game {

namespace {

// The compositor pixel shaders by id (1 to 59).
constexpr const char* kCompositorShaders[] = {
    "sys/compositor_convolution_horizontal",
    "sys/compositor_convolution_vertical",
    "sys/compositor_crossfade",
    "sys/compositor_curtain_from_left",
    "sys/compositor_curtain_from_right",
    "sys/compositor_curtain_from_top",
    "sys/compositor_curtain_from_bottom",
    "sys/compositor_dizzy",
    "sys/compositor_dizzy_blur",
    "sys/compositor_dizzy_fade",
    "sys/compositor_fadeout",
    "sys/compositor_invert_color",
    "sys/compositor_look_left",
    "sys/compositor_look_right",
    "sys/compositor_look_up",
    "sys/compositor_look_down",
    "sys/compositor_mosaicin",
    "sys/compositor_mosaicout",
    "sys/compositor_pattern",
    "sys/compositor_radial_blur_zoomin",
    "sys/compositor_radial_blur_zoomin_end",
    "sys/compositor_radial_blur_zoomout",
    "sys/compositor_radial_blur_zoominout",
    "sys/compositor_retrospective",
    "sys/compositor_retrospective_flashback",
    "sys/compositor_shake_rotate",
    "sys/compositor_stretch_bottom",
    "sys/compositor_stretch_horizontal",
    "sys/compositor_stretch_vertical",
    "sys/compositor_stretchout_horizontal",
    "sys/compositor_stretchout_horizontal_end",
    "sys/compositor_stretchout_vertical",
    "sys/compositor_swirl_left",
    "sys/compositor_swirl_right",
    "sys/compositor_whitein",
    "sys/compositor_zoomin",
    "sys/compositor_zoomout",
    "sys/compositor_zoomout_no_blur",
    "sys/compositor_zoominout_no_blur",
    "sys/compositor_mosaicinout",
    "sys/compositor_shake_shift",
    "sys/compositor_flash",
    "sys/compositor_tears1",
    "sys/compositor_tears2",
    "sys/compositor_tears3",
    "sys/compositor_tears4",
    "sys/compositor_tears5",
    "sys/compositor_tears6",
    "sys/compositor_tears7",
    "sys/compositor_tears8",
    "sys/compositor_tears9",
    "sys/compositor_tears10",
    "sys/compositor_contrast",
    "sys/compositor_fade",
    "sys/compositor_invert_shake_rotate",
    "sys/compositor_invert_end",
    "sys/compositor_ripple",
    "sys/compositor_wave_horizontal",
    "sys/compositor_battered",
};
// The loader in initialize walks ids 1 to 59 without a further check, so a table of another size
// must not compile.
static_assert(sizeof(kCompositorShaders) / sizeof(kCompositorShaders[0]) == 59);

// The name is both the key in builtinImages and the name given to the image source; the file is a
// path below the system root.
struct BuiltinImage {
  const char* name;
  const char* file;
};
// The loading code runs over exactly three entries and pairs images with handles by index, so a
// new entry also needs those loops and the handle array enlarged.
constexpr BuiltinImage kBuiltinImages[] = {
    {"__error__", "sys/error.png"},
    {"__error_bg__", "sys/bgnotfound.png"},
    {"__white__", "sys/white.png"},
};

// The engine's sinks write the text as it is, cut to 1023 bytes.
void writeSinkText(int32_t level, const char* text) {
  char buffer[1024];
  // Null text counts as length 0 and still writes an empty line. A text of 2000 bytes is copied up
  // to 1023, which leaves the last byte of the buffer for the terminator.
  const size_t length = text ? std::min(std::strlen(text), sizeof buffer - 1) : 0;
  if (length) std::memcpy(buffer, text, length);
  buffer[length] = '\0';
  advLogWrite(level, buffer);
}

}  // namespace

std::vector<std::string> AdvPlayer::listDirectory(const std::string& folder) { return listDirectoryNames(folder); }

// The order matters. The roots come first because shader and image paths are built from them, and
// the script engine must exist before its callbacks and sinks are set.
void AdvPlayer::initialize() {
  // 1. Random source.
  std::random_device device;
  // The generator is seeded once from the system's random device. Its range runs from -1 up to,
  // but not including, 1.
  random = std::make_unique<std::mt19937>(device());
  randomRange = std::make_unique<std::uniform_real_distribution<float>>(-1.0f, 1.0f);

  // 2. Roots.
  systemRoot = "ws://data/adv/";
  specRoot = "ws://data_spec/adv/";
  // The script list below walks this absolute form, then turns each path back into a relative one.
  absoluteSpecRoot = absolutePath(specRoot);

  // 3. Sprite shaders.
  spriteVertexShader = AdvShader(loadShader(systemPath("sys/sprite"), 0));
  spriteShaders[0] = AdvShader(loadShader(systemPath("sys/sprite"), 4));
  spriteShaders[1] = AdvShader(loadShader(systemPath("sys/sprite_mask"), 4));
  // The slots are fixed numbers and are not filled in order: the luminance threshold belongs in 4,
  // the two flash shaders in 2 and 3. Changing an index would swap effects.
  spriteShaders[4] = AdvShader(loadShader(systemPath("sys/sprite_lum_threshold"), 4));
  spriteShaders[2] = AdvShader(loadShader(systemPath("sys/sprite_flash"), 4));
  spriteShaders[3] = AdvShader(loadShader(systemPath("sys/sprite_wave_flash"), 4));
  spriteShaders[5] = AdvShader(loadShader(systemPath("sys/sprite_gaussian"), 4));

  // 4. Compositor shaders.
  compositorVertexShader = AdvShader(loadShader(systemPath("sys/compositor"), 0));
  // Ids start at 1 and the table at 0, so id 8 loads entry 7, the dizzy shader. These ids match
  // the way numbers tested in usesPattern, so inserting a name in the middle would shift them.
  for (int32_t id = 1; id <= 59; ++id) {
    fragmentShaders[id] = AdvShader(loadShader(systemPath(kCompositorShaders[id - 1]), 4));
  }
  // Kept in a member of its own, outside the numbered table.
  crossFadeLaterShader = AdvShader(loadShader(systemPath("sys/compositor_crossfade_later"), 4));

  // 5. Built-in images.
  tovHandleData* handles[3] = {};
  for (int i = 0; i < 3; ++i) {
    // The path needs a local of its own because the arguments hold just a pointer to its
    // characters, which must last through the load call.
    const std::string path = systemPath(kBuiltinImages[i].file);
    tovResourceArgs args{};
    args.version = tovRESOURCE_ARGS_VERSION;
    args.path = path.c_str();
    args.kind = 7;
    // A failed load leaves a null handle and does not stop the start-up. The loop below still
    // creates a source for it, so all three names are present in builtinImages.
    if (tovLoadResource(engineInstance(), &args, &handles[i]) != tovSUCCESS) handles[i] = nullptr;
  }
  for (int i = 0; i < 3; ++i) {
    auto* source = new AdvImageSource(nullptr, std::vector<tovHandleData*>{handles[i]});
    source->setName(kBuiltinImages[i].name);
    builtinImages[kBuiltinImages[i].name] = AdvRef<AdvImageSource>(source);
  }

  // 6. Script engine (a previous one goes with the pointers into its trees).
  forgetNodes();
  scriptEngine = std::make_unique<AdvScriptEngine>();

  // 7. Engine callables.
  scriptEngine->backgroundCallback = [this](const std::string& image) {
    if (backgroundHook) backgroundHook(image);
  };
  scriptEngine->characterCallback = [this](const std::string& image) {
    if (characterHook) characterHook(image);
  };
  // The three sinks differ only in level: debug writes at 100, info at 200 and errors at 300.
  scriptEngine->setDebugSink([](const char* text) { writeSinkText(100, text); });
  scriptEngine->setInfoSink([](const char* text) { writeSinkText(200, text); });
  scriptEngine->setErrorSink([](const char* text) { writeSinkText(300, text); });

  // 8. Handlers.
  registerHandlers();

  // 9. Script list.
  scriptFiles.clear();
  for (const std::string& entry : listDirectory(absoluteSpecRoot)) {
    // Scripts are expected one level down: an entry "ep1" is searched in "ep1/scr" below the root.
    // Entries whose folder does not resolve are passed over.
    std::string folder = absoluteSpecRoot + entry + "/scr";
    if (!resolveLocalizedPath(folder, false)) continue;
    for (const std::string& name : listDirectory(folder + "/")) {
      // The length test must come before the suffix test, because size() - 4 would wrap round for
      // a shorter name. Names that begin with two underscores are left out.
      if (name.size() < 4 || name.compare(0, 2, "__") == 0) continue;
      // The suffix is compared by case, so "a.xml" is listed and "a.XML" is not.
      if (name.compare(name.size() - 4, 4, ".xml") != 0) continue;
      scriptFiles.push_back(toSpecRelative(folder + "/" + name));
    }
  }

  // 10. Render target and textures.
  setRenderTarget(nullptr);
  createSharedTextures(1280.0f, 720.0f);
  clearScene(true);

  // 11. Flags.
  lowResolution = false;
  textureFailures = 0;

  // 12. Video-memory budget.
  zvkDeviceCaps caps{};
  // The structure starts zeroed, so a query that fills nothing in gives a memory budget of 0.
  caps.code = 5803;
  zvkGetDeviceCaps(tovGetDrawHandle(engineInstance()), &caps);
  memoryBudget = static_cast<int64_t>(caps.dedicatedMemoryBytes);
}

// Can be polled after initialize. A failed image counts as settled, since waiting for it would
// hold the caller for ever; an empty map also answers true.
bool AdvPlayer::areBuiltinImagesReady() {
  for (auto& [name, source] : builtinImages) {
    if (source && !source->isReady() && !source->hasFailed()) return false;
  }
  return true;
}

}  // namespace brisk::game
