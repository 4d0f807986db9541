// The main frame's construction and its initialise step machine: directories, environment, build
// string and machine at construction; then every framework service in a fixed order.

#include <cstring>

#include "brisk/game/applicationinfo.h"
#include "brisk/fw/db/database.h"
#include "brisk/fw/debug/debugwindow.h"
#include "brisk/fw/debug/vadelmanager.h"
#include "brisk/fw/frame/customefileaccess.h"
#include "brisk/fw/frame/embeddedarchive.h"
#include "brisk/fw/frame/logoutput.h"
#include "brisk/fw/frame/mainframe.h"
#include "brisk/fw/frame/memorylevel.h"
#include "brisk/fw/frame/startupdata.h"
#include "brisk/fw/gameengine.h"
#include "brisk/fw/io/hid/hidsys.h"
#include "brisk/fw/net/servicelibraries.h"
#include "brisk/fw/platform/tov/joysticks.h"
#include "brisk/fw/platform/tov/programfolders.h"
#include "brisk/fw/time/time.h"
#include "brisk/fw/util/fileutil.h"
#include "brisk/fw/util/keysettings.h"
#include "brisk/fw/util/packfile.h"
#include "brisk/fw/util/stringutil.h"
#include "brisk/fw/util/systemconfig.h"
#include "gui/core/guimanager.h"
#include "gui/core/guisystem.h"
#include "mkmedia/soundmanager.h"
#include "platform/os/clock.h"
#include "platform/os/system.h"

namespace brisk::fw::frame {
namespace {

using util::FileUtil;

// The sound library reads and writes through the framework's file functions.
void installSoundFileHooks() {
  using mk::sound::SoundManager;
  // These callbacks are static, so they serve whichever sound manager is created later. The
  // constructor installs them, which puts them in place before step 0 creates the movie player.
  SoundManager::setCallback_lseek64_l(&FileUtil::seek);
  SoundManager::setCallback_open_l(&FileUtil::open);
  SoundManager::setCallback_read_l([](int handle, void* buffer, unsigned int size) {
    return FileUtil::read(handle, buffer, int(size));
  });
  SoundManager::setCallback_write_l([](int handle, const void* data, unsigned int size) {
    return FileUtil::write(handle, data, int(size));
  });
  // The library expects a result from its close function, so the wrapper reports 0 for every
  // handle.
  SoundManager::setCallback_close_l([](int handle) {
    FileUtil::close(handle);
    return 0;
  });
  SoundManager::setCallback_chmod_l(&FileUtil::changeMode);
  SoundManager::setCallback_rename_l(&FileUtil::rename);
  SoundManager::setCallback_unlink_l(&FileUtil::remove);
}

std::string normalized(std::string path) {
  util::StringUtil::normalizeSeparators(path);
  return path;
}

// The whole file up to its first NUL byte; empty when it cannot be read.
std::string firstString(const std::string& path) {
  const auto file = FileUtil::readFile(path.c_str());
  if (!file || file->size() <= 0) return {};
  const char* text = reinterpret_cast<const char*>(file->data());
  // File data need not end in a NUL byte, so the search is bounded by the size: "1.2" followed by
  // NUL and more bytes gives "1.2", and a file without NUL is taken whole. A line feed at the end
  // is kept.
  return std::string(text, strnlen(text, size_t(file->size())));
}

// The pad manager gets input only while the main frame takes it.
bool padInputOpen() {
  const auto frame = MainFrame::getInstance();
  // Before an instance is published, and after it is released, the gate counts as open.
  return !frame || frame->acceptsMouseInput();
}

}  // namespace

MainFrame::MainFrame(int width, int height, int flags, MainFrameServices services)
    : width_(width), height_(height), flags_(flags), services_(std::move(services)) {
  for (int kind = 0; kind < kSubFrameKindCount; ++kind) factories_[kind] = defaultSubFrameFactory(SubFrameKind(kind), *this);
  configFile_ = std::make_unique<util::SystemConfig>("brisk.config");
  input_ = std::make_unique<MainFrameInput>(*this, config_, *configFile_);
  input_->setTickMode(windowlessMode() ? 2 : 0);
  timeZoneBias_ = Time::getTimeZoneBias();
  installSoundFileHooks();

  // Read once here, so a later setWorkingFolder() does not move these paths. With the folder
  // "D:/app" the data root is "D:/app/data" in the normalised form.
  dataRoot_ = normalized(workingFolder() + "/data");
  programDirectory_ = getProgramDirectory();
  patchDirectory_ = dataRoot_ + "/.patch/";
  patchRoot_ = normalized(dataRoot_ + "/mosk/patch/root");
  FileUtil::setUserRoot(dataRoot_.c_str());
  FileUtil::setPackRoot(dataRoot_.c_str());

  const EnvironmentChoice choice = environmentFromInfDat(programDirectory_, game::getApplicationIdRef());
  environment_ = choice.environment;
  projectName_ = choice.projectName;
  storeBuild_ = choice.storeBuild;
  // Fixed here from the environment found beside the program. loadConfig() may change environment_
  // later, but this flag stays as it is.
  release_ = environment_ == "rel";

  // The label below includes this string outside release, so it must be read first.
  buildString_ = firstString(programDirectory_ + "/ver.dat");
  buildVersionLabel();
  platformName_ = "win";
  patchPlatform_ = game::getPlatformDataName("win");
  elapsedStamp_ = platform::os::performanceCounter();

  getDeviceInfo(deviceInfo_);
  applicationVersion_ = getDeployText();
  applicationId_ = game::getApplicationId();
  memoryLevel_ = memoryLevelFromDevice(deviceInfo_.memorySize, deviceInfo_.machineModel);
  resident_ = std::make_unique<ResidentFile>();
  // Attached last, when the directories, environment and device data it may ask for are filled in.
  if (services_.versionCheck) services_.versionCheck->attach(*this);
}

MainFrame::~MainFrame() {
  // Input stops first, so no event is delivered to the GUI or sub-frames while they are taken
  // down.
  input_->stop();
  // Without a finalise the GUI goes here.
  tearDownGui();
  // Without a finalise the sound and movie managers go here, while the main frame still answers
  // the sound library's file thread.
  if (services_.moviePlayer) services_.moviePlayer->destroy();
  // The main frame owns its sub-frames and deletes them while its services still exist.
  delete child;
  child = nullptr;
}

int64_t MainFrame::freeDiskSpace() const {
  const auto bytes = platform::os::freeDiskSpace(workingFolder());
  // A failed query gives 0, which a caller cannot tell from a full disk.
  return bytes ? int64_t(*bytes) : 0;
}

void MainFrame::applyHardwareClass() {
  // A non-zero first value from the server settings overrides the local estimate: 3072 means low
  // end, 4096 does not. With zero there, memory levels 1 and 2 are low end and the level itself
  // becomes the movie quality.
  if (serverSettings_.hardwareClass[0] != 0) {
    lowEnd_ = serverSettings_.hardwareClass[0] < 4096;
    movieQuality_ = serverSettings_.hardwareClass[1];
  } else {
    lowEnd_ = memoryLevel_ == 1 || memoryLevel_ == 2;
    movieQuality_ = memoryLevel_;
  }
}

// Environment "dev", deploy text "1.2" and build string "77" give "dev Ver 1.2 ( 77 )"; in release
// the label is just "Ver 1.2". The constructor's call sees the environment from before
// loadConfig().
void MainFrame::buildVersionLabel() {
  versionLabel_.clear();
  if (!release_) versionLabel_ = environment_ + " ";
  versionLabel_ += "Ver " + getDeployText();
  if (!release_) versionLabel_ += " ( " + buildString_ + " )";
}

// A configured index other than -1 replaces the system language. The supported list must end with
// a value of 11 or more, which stops the search.
void MainFrame::chooseLanguage(int systemLanguage, int configured, const int* supported, int& inUse, int& requested) {
  inUse = requested = systemLanguage;
  if (configured != -1) inUse = requested = configured;
  const int* entry = supported;
  while (*entry < 11 && *entry != inUse) ++entry;
  if (*entry >= 11) {
    if (*supported < 11) {
      // The first supported language is used, but the requested one is kept: system language 2
      // with the list 0, 1, 11 gives 0 in use and 2 requested. If nothing valid was requested
      // (-1), both become 0.
      inUse = *supported;
      if (requested == -1) requested = inUse;
    } else {
      inUse = *supported;  // an empty list: its end mark
    }
  }
}

// The file formats' tables: the "brisk_keys" section of the configuration file replaces the built-in
// constants (in every environment: they must match the data shipped beside the program, as they do
// for the tools that wrote it), then the pack files' keystream is descrambled with the application key.
void MainFrame::prepareKeyTables() {
  // The tree is loaded in release too, because the key section applies in every environment.
  // loadMainConfig() releases it afterwards, so this must run before loadConfig().
  if (!configFile_->hasTree()) configFile_->loadTree();
  if (configFile_->hasTree()) util::applyKeySettingOverrides(*configFile_);
  // Follows the overrides, so that the descrambling works on the final constants.
  util::descramblePackKeystream(game::getApplicationKey().c_str());
}

void MainFrame::loadConfig() {
  // Seeds the config with the values found at construction, so a file without "server_env" or
  // "debug_projectname" hands the same values back below.
  config_.serverEnvironment = environment_;
  config_.projectName = projectName_;
  loadMainConfig(*configFile_, release_, environment_, config_);
  environment_ = config_.serverEnvironment;
  projectName_ = config_.projectName;
  patchPlatform_ = config_.patchPlatform;
  mousePad_ = config_.mousePad;
  autoSwitch_ = config_.autoSwitchMousePad;
}

int MainFrame::onInitialize(float /*frameTime*/) {
  // Each call runs one step and returns 0; the caller repeats until step 14 returns 1. A step that
  // must wait leaves initStep_ unchanged and is tried again on the next call. The gaps in the
  // numbering are never entered. Completion resets the step to 0, so a further call would start
  // over.
  switch (initStep_) {
    case 0: {
      prepareKeyTables();
      userDirectory_.clear();
      resultCode_ = 0;
      services_.contentClient->initializeJson();
      applicationId_ = game::getApplicationId();
      const size_t dot = applicationId_.rfind('.');
      // "com.example.game" gives "game"; an id without a dot is used whole.
      projectShortName_ = dot == std::string::npos ? applicationId_ : applicationId_.substr(dot + 1);
      services_.contentClient->createAllocator();
      // Crypto pool, OpenSSL's memory hooks, libcurl and its share handle: before any transfer, and
      // before OpenSSL allocates anything.
      net::ServiceLibraries::initialize();
      // Menus supplied with the services are kept. Just the DebugMenuManager type is attached to
      // the frame; another implementation is left as it came.
      if (!services_.debugMenus) services_.debugMenus = std::make_unique<debug::DebugMenuManager>();
      if (auto* menus = dynamic_cast<debug::DebugMenuManager*>(services_.debugMenus.get())) {
        // The lambdas read the size and the port when called, so the menus see later changes.
        menus->attachFrame({[this] { return debug::DebugScreen{0, 0, width_, height_}; }, [this] {
                              auto* link = dynamic_cast<debug::VadelManager*>(services_.vadel.get());
                              return link ? link->directPort() : 0;
                            }});
      }
      input_->setDebugMenus(services_.debugMenus.get());
      if (services_.vadel) {
        RemoteLinkFrame link;
        link.release = release_;
        link.config = configFile_.get();
        link.configurationChanged = [this] { onNotify(); };
        link.queueKey = [this](int32_t action, int32_t key, int32_t modifiers) {
          input_->queueRemoteKey(action, key, modifiers);
        };
        services_.vadel->attachFrame(std::move(link));
        // Lines reach this link through logSink(), so nothing is sent while the sink is disabled.
        setLogSinkLink(&debug::VadelManager::sendLogLine);
      }
      if (!db::Database::instance()) db::Database::create();
      services_.vfx->setScreenSize(width_, height_);
      services_.vfx->fadeToBlack(0.0f);
      // The main frame answers the sound library's resource names. It outlives the sound manager (its
      // finalise, or else its destructor, releases the movie player), so the pointer owns nothing.
      services_.moviePlayer->create(std::shared_ptr<mk::sound::ISoundResourceProvider>(std::shared_ptr<void>(), this));
      loadConfig();
      // Needs the language index that loadConfig() has just read, and must come before the GUI
      // setup in step 2, which uses the language chosen here.
      chooseLanguage(getUserLanguage(), config_.languageIndex,
                     game::getSupportedLanguages(), languageInUse_, languageRequested_);
      languageCode_ = languageCode(languageInUse_);
      logPrintf("workdir <%s>\n", dataRoot_.c_str());
      logPrintf("bootdat <%s>\n", programDirectory_.c_str());
      // Unpacking comes before the resident table, overlays and score configuration are read,
      // since they load from the data root it fills. Shaders are copied just when the boot archive
      // was present and had changed.
      unpackBootDat(programDirectory_, dataRoot_);
      if (services_.bootArchive &&
          unpackIfChanged(dataRoot_, kBriskBootArchiveName, services_.bootArchive, services_.bootArchiveSize))
        copyShader(dataRoot_);
      resident_->load(dataRoot_);
      // Without overlays the mouse pad modes are switched off for this run, although config_ keeps
      // the configured values.
      if (!services_.overlays->load(dataRoot_, width_, height_, config_.networkingMark))
        mousePad_ = autoSwitch_ = false;
      dialogState_ = 0;
      services_.commonDialog->clearPending();
      hiScoreConfig_ = firstString(dataRoot_ + "/root/data/hiscore.conf");
      initStep_ = 2;
      return 0;
    }
    case 2: {
      mk::sound::SoundManager* sound = mk::sound::SoundManager::getInstance();
      // Zero means the sound manager is still starting, so the step repeats. A positive result
      // connects the movie manager. A negative one, or no sound manager at all (-1), skips that
      // but still sets up the GUI and goes on without blocking the start.
      const int ready = sound ? sound->doInitialize(44100) : -1;
      if (ready > 0) services_.moviePlayer->connectMovieManager();
      if (ready != 0) {
        setUpGui();
        services_.systemSounds->load(dataRoot_);
        initStep_ = 3;
      }
      return 0;
    }
    case 3:
      // Zero keeps the machine in this step until the score service reports a result.
      if (services_.hiScore->start(config_.debugLogPrintf, hiScoreConfig_) != 0) initStep_ = 4;
      return 0;
    case 4:
      gamePad_ = io::GamePadManager::create();
      // The input object needs both the HID system and the pad manager before step 14 starts it.
      input_->attach(io::hid::HidSys::create(), gamePad_);
      gamePad_->setHost(this);
      // A plain function without captures, so it looks up the instance on each call and holds no
      // reference to this frame.
      setPadInputGate(&padInputOpen);
      // Depends on the overlays loaded in step 0; without a configured cursor the pad manager
      // stays inactive.
      if (services_.overlays->cursorConfigured()) {
        gamePad_->activate();
        gamePad_->setMousePadMode(mousePad_);
        gamePad_->setAutoSwitch(autoSwitch_);
      }
      initStep_ = 5;
      return 0;
    case 5:
      initStep_ = 6;
      return 0;
    case 6:
      // The debug font is skipped in a windowless run, as the GUI is in setUpGui().
      if (!windowlessMode()) {
        services_.debugFont->create();
        services_.debugFont->setScreenSize(width_, height_);
      }
      initStep_ = 9;
      return 0;
    case 9:
      gameEngine_ = services_.gameEngine.bind();
      initStep_ = 10;
      return 0;
    case 10: {
      const std::string path = dataRoot_ + "/" + gameEngine_->getName();
      // Zero means not ready yet, and the next call tries again with the same path. The viewport,
      // the world and the file callbacks are set up after the engine has initialised.
      if (gameEngine_->initialize(path.c_str()) == 0) return 0;
      gameEngine_->setViewport(GameEngineRect{0.0f, 0.0f, float(width_), float(height_)});
      world_ = services_.gameEngine.createWorld(gameEngine_);
      gameEngine_->setFileCallbacks(&FileUtil::seek, &FileUtil::open, &FileUtil::close, &FileUtil::read);
      initStep_ = 11;
      return 0;
    }
    case 11:
      // The world reaches the effects service once it has initialised, so effects never get a
      // half-built world from here.
      if (world_->initialize() != 0) {
        services_.vfx->setWorld(world_.get());
        initStep_ = 12;
      }
      return 0;
    case 12:
      initStep_ = 14;
      return 0;
    case 14:
      // Input starts last, when the pad, engine and world that handle events exist.
      input_->start();
      initStep_ = 0;
      initialized_ = true;
      return 1;
    default:
      return 0;
  }
}

void MainFrame::setUpGui() {
  // Runs once: a second call returns here until tearDownGui() clears the flag.
  if (windowlessMode() || guiSetUp_) return;
  gui_ = mk::gui::GuiSystem::instance();
  if (!gui_) {
    // An existing GuiSystem is reused without being initialised again; a new one comes from the
    // supplied factory if there is one.
    gui_ = services_.makeGui ? services_.makeGui() : new mk::gui::GuiSystem;
    gui_->initialize();
  }
  gui_->setFileAccess(&CustomeFileAccess::instance());
  gui_->setLanguage(languageInUse_);
  gui_->setRootPath((dataRoot_ + "/.brisk/gui").c_str());
  // Needs gui_ to be set, and reads the cursor from the overlays loaded in step 0.
  setGuiCursor(true);
  guiManager_ = gui_->createManager();
  guiManager_->setInstantOrientationSwitch(1);
  guiManager_->setLetterboxCheck(1);
  guiManager_->setAspectLimits(720, 960, 720, 960);
  applyQuality();
  // Set last, since applyGuiViewportOffset() takes it as the sign that the GUI is complete.
  guiSetUp_ = true;
}

void MainFrame::tearDownGui() {
  // Makes a second call harmless, so the destructor can run this even after an earlier teardown.
  if (!gui_) return;
  // The manager was created by the GUI system, so it goes before that system is finalised.
  gui_->destroyManager(&guiManager_);
  gui_->finalize();
  gui_ = nullptr;
  guiSetUp_ = false;
}

void MainFrame::setGuiCursor(bool enable) {
  if (!gui_) return;
  // Asking for a cursor is not enough: without a configured one the cursor is turned off and null
  // is passed.
  const bool on = enable && services_.overlays->cursorConfigured();
  gui_->setCursor(on ? 1 : 0, on ? services_.overlays->cursor() : nullptr);
}

void MainFrame::applyGuiViewportOffset() {
  if (!guiSetUp_ || !gui_) return;
  const std::array<int32_t, 2> offset = services_.vfx->viewportOffset();
  gui_->setViewportOffset(offset[0], offset[1]);
}

void MainFrame::applyQuality() {
  int count = 0, level = 0;
  services_.commonDialog->qualityOverride(count, level);
  // A non-zero count from the dialog wins and brings its own level: 4095 selects low textures,
  // 4096 does not. Zero falls back to the memory level from construction, where 1 and 2 select low
  // textures.
  if (count != 0) {
    lowTexture_ = count < 4096;
    services_.moviePlayer->setQualityLevel(level);
  } else {
    lowTexture_ = memoryLevel_ == 1 || memoryLevel_ == 2;
    services_.moviePlayer->setQualityLevel(memoryLevel_);
  }
}

}  // namespace brisk::fw::frame
