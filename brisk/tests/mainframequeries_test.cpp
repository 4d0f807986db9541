// What the main frame answers for others: sound files by resource name, the per-user folder, the
// content client's questions.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <optional>

#include "brisk/fw/frame/startupdata.h"
#include "gui/core/guisystem.h"
#include "platform/os/open_url.h"
#include "mkmedia/src/sound/util/soundclock.h"
#include "brisk/fw/platform/tov/programfolders.h"
#include "brisk/fw/util/keysettings.h"
#include "brisk/fw/util/packwriter.h"
#include "brisk/hiscore/hiscore.h"
#include "brisk/tests/fake_main_frame.h"
#include "brisk/tests/mainframe_test_support.h"
#include "brisk/tests/pack_fixture.h"

namespace brisk::fw {
namespace {

using frame::MainFrame;
using testing::MainFrameFixture;
using testing::ProgramFolderWithLabel;

// An output stream does not create missing folders, so these are made first. An existing file is
// replaced, not added to.
void writeFile(const std::string& path, const std::string& bytes) {
  util::FileUtil::makeParentDirectories(path.c_str(), 0700);
  std::ofstream(path, std::ios::binary) << bytes;
}

// The platform behind the hi-score service: its service name and the player's id.
class PlatformUser final : public hiscore::IHiScore {
public:
  // Static because the service creates the back end itself and the tests never hold the object;
  // this way they can still change the id while it runs.
  static inline std::string playerId;
  int initialize(bool) override { return 1; }
  int finalize() override { return 1; }
  void setLogEnabled(bool) override {}
  bool isLogEnabled() const override { return false; }
  int signIn() override { return 1; }
  int unlockAchievement(const char*) override { return 1; }
  int submitScore(const char*, int32_t) override { return 1; }
  void platformHook(const char*) override {}
  void showAchievements(const char*) override {}
  std::string getPlayerId() const override { return playerId; }
  // This name becomes a part of the user directory's path in the tests below.
  const char* getPlatformName() const override { return "steam"; }
  bool saveToCloud(const char*, const void*, int32_t) override { return false; }
  int32_t loadFromCloud(const char*, void*, int32_t) override { return 0; }
  int64_t getCloudSize() override { return 0; }
};

// The hi-score service running over PlatformUser while the object lives.
class SignedInPlatform {
public:
  // The id and the factory have to be in place before the service starts, because starting it
  // creates the back end.
  explicit SignedInPlatform(std::string id) {
    PlatformUser::playerId = std::move(id);
    hiscore::setBackEndFactory([](uint32_t) { return std::make_unique<PlatformUser>(); });
    // Zero means "not finished yet", so the call is repeated until it answers something else.
    while (hiscore::initialize(false, {}) == 0) {
    }
  }
  ~SignedInPlatform() {
    // Finalising may take several calls too, and the factory is removed only once the service has
    // ended.
    while (hiscore::finalize() == 0) {
    }
    hiscore::setBackEndFactory(nullptr);
  }
};

// The key is the text after the last "/" and before its first ".", in lower case. The first twelve
// hex digits of its MD5 make four folders of three. For "se/ABC.wav" the key is "abc", its MD5
// begins 900150983cd2, and the file is 900/150/983/cd2/abc.kwd whatever the extension was.
TEST(MainFrameSounds, HashedPathsNameTheFileByTheDigestOfTheNamesFirstPart) {
  MainFrameFixture fixture;
  const MainFrame& frame = fixture.frame();
  const std::string root = frame.dataRoot();
  const struct {
    const char* name;
    const char* hashed;
  } rows[] = {
      {"se/ABC.wav", "/sound/tr/900/150/983/cd2/abc.kwd"},
      {"Jump", "/sound/tr/ba5/35e/f5a/9f7/jump.kwd"},            // no "/" and no "."
      {"voice/sub/A.b.c.kwd", "/sound/tr/0cc/175/b9c/0f1/a.kwd"},  // several dots: the text before the first
  };
  for (const auto& row : rows) {
    EXPECT_EQ(frame.soundPathFor(row.name, true), root + row.hashed) << row.name;
    // With false the name is appended to the root as it is, with its case and extension kept.
    EXPECT_EQ(frame.soundPathFor(row.name, false), root + "/" + row.name) << row.name;
  }
  EXPECT_EQ(frame.errorSoundPath(), root + "/.brisk/sound/se/03_error.kwd");
}

TEST(MainFrameSounds, ProviderTriesHashedThenPlainThenTheErrorSound) {
  MainFrameFixture fixture;
  MainFrame& frame = fixture.frame();
  const std::string root = frame.dataRoot();
  const std::string id = "se/ABC.wav";
  unsigned char buffer[16] = {};

  // A negative size says that there is no file, not even the error sound to fall back on.
  EXPECT_LT(frame.getSize(id), 0);  // nothing at all
  EXPECT_LT(frame.readData(id, 0, buffer, sizeof buffer), 0);

  const struct {
    const char* path;
    const char* bytes;
  } steps[] = {
      {"/.brisk/sound/se/03_error.kwd", "error sound"},
      {"/se/ABC.wav", "plain file"},
      {"/sound/tr/900/150/983/cd2/abc.kwd", "hashed"},
  };
  // The files are added from the last choice to the first and none is removed, so every step also
  // shows that the new file wins over those already there. The sizes 11, 10 and 6 tell which file
  // answered.
  for (const auto& step : steps) {
    writeFile(root + step.path, step.bytes);
    EXPECT_EQ(frame.getSize(id), int(std::strlen(step.bytes))) << step.path;
    // Cleared so that bytes left from the step before cannot pass for this one's.
    std::memset(buffer, 0, sizeof buffer);
    // Reads four bytes from offset 1, which gives "rror", "lain" and "ashe"; an ignored offset
    // would show at once.
    EXPECT_EQ(frame.readData(id, 1, buffer, 4), 4) << step.path;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 4), std::string(step.bytes + 1, 4)) << step.path;
  }
}

// Slashes and backslashes both separate components, and a leading one makes the name absolute.
// Such names and those with a ".." component are refused, though the file they aim at may exist.
TEST(MainFrameSounds, NamesLeadingOutOfTheDataRootAnswerWithTheErrorSound) {
  MainFrameFixture fixture;
  MainFrame& frame = fixture.frame();
  const std::string root = frame.dataRoot();
  // A file beside the data root that a plain path of "../outside.wav" would reach.
  writeFile(root + "/../outside.wav", "outside");
  writeFile(root + "/se/ok.wav", "inside");
  writeFile(root + "/se/..hidden.wav", "hidden");
  const struct {
    const char* name;
    int size;  // without the error sound
  } rows[] = {
      {"../outside.wav", -1}, {"se/../../outside.wav", -1}, {"se\\..\\..\\outside.wav", -1},
      {"/etc/hostname", -1},  {"\\outside.wav", -1},        {"se/ok.wav", 6},
      {"se/..hidden.wav", 6},  // only a whole ".." component leads out
  };
  // Only the sign of a failure matters here, so every negative size is brought to -1 before
  // comparing. "inside" and "hidden" are both six bytes long.
  for (const auto& row : rows) EXPECT_EQ(std::max(frame.getSize(row.name), -1), row.size) << row.name;
  writeFile(root + "/.brisk/sound/se/03_error.kwd", "error sound");
  for (const auto& row : rows) {
    // Names that stay inside the root have files of their own and do not fall back.
    if (row.size >= 0) continue;
    EXPECT_EQ(frame.getSize(row.name), int(std::strlen("error sound"))) << row.name;
    unsigned char buffer[8] = {};
    EXPECT_EQ(frame.readData(row.name, 0, buffer, 5), 5) << row.name;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 5), "error") << row.name;
  }
}

TEST(MainFrameUserDirectory, WithoutTheStoreBuildItIsTheDataRoot) {
  MainFrameFixture fixture;
  // A player is signed in, so only the build's label can be the reason why the data root is the
  // answer.
  SignedInPlatform platform("76561197960287930");
  EXPECT_FALSE(fixture.frame().storeBuild());
  EXPECT_EQ(fixture.frame().userDirectory(), fixture.frame().dataRoot());
  EXPECT_EQ(fixture.frame().getPlayerFolder(), fixture.frame().dataRoot());
}

TEST(MainFrameUserDirectory, StoreBuildNamesItByServiceAndTheSaltedDigestOfTheId) {
  // Lives around all three blocks, so every main frame built in them finds the store label.
  ProgramFolderWithLabel program("relsteam");
  const std::string salted = "35a127542e4aaeebebfc666e7ffdf525";  // MD5 of the salt alone
  {
    MainFrameFixture fixture;  // no platform
    ASSERT_TRUE(fixture.frame().storeBuild());
    // The path is the data root, "user", the service's name and the digest. Without a platform the
    // service is "unknown" and the id is empty, which leaves the salt alone to be digested.
    EXPECT_EQ(fixture.frame().userDirectory(), fixture.frame().dataRoot() + "/user/unknown/" + salted);
  }
  {
    MainFrameFixture fixture;
    SignedInPlatform platform("");
    // The service is known but the id is empty, so only the service part differs from the block
    // above.
    EXPECT_EQ(fixture.frame().userDirectory(), fixture.frame().dataRoot() + "/user/steam/" + salted);
  }
  {
    MainFrameFixture fixture;
    SignedInPlatform platform("76561197960287930");
    const std::string first = fixture.frame().dataRoot() + "/user/steam/4d6d01aa487abce00208706c1586ee16";
    EXPECT_EQ(fixture.frame().userDirectory(), first);
    // Another player later: the folder stays until the next initialise.
    PlatformUser::playerId = "other";
    // The first question fixed the folder. Asking the platform again each time would move the
    // player's files when the id changes in mid-run.
    EXPECT_EQ(fixture.frame().userDirectory(), first);
    char buffer[256];
    fixture.frame().getUserDirectory(buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer), first);
    // One step is enough to have the folder named anew; the frame need not finish initialising, so
    // the answer is not looked at.
    fixture.frame().onInitialize(0.0f);
    EXPECT_EQ(fixture.frame().userDirectory(),
              fixture.frame().dataRoot() + "/user/steam/c4aacf8324c8d4b421181fe3be33386d");
  }
}

TEST(MainFrameUserDirectory, SaltIsASetting) {
  ProgramFolderWithLabel program("relsteam");
  MainFrameFixture fixture;
  util::KeySettings settings = util::defaultKeySettings();
  // Exactly 32 characters are copied, without the closing zero of the literal.
  std::memcpy(settings.userDirectorySalt.data(), "00000000000000000000000000000000", 32);
  util::setKeySettings(settings);
  const std::string path = fixture.frame().makeUserDirectory("steam", "");
  // The key settings hold for the whole process. They are put back before the check, so the
  // changed salt is gone however the comparison ends.
  util::resetKeySettings();
  EXPECT_EQ(path, fixture.frame().dataRoot() + "/user/steam/cd9e459ea708a948d5c2f5a6ca8838cf");
}

TEST(MainFrameContentClient, AnswersAreCopiedWholeOrCutWithTheirZero) {
  MainFrameFixture fixture;
  MainFrame& frame = fixture.frame();
  frame.setContentServerAddress("content.example", 8443);
  char wide[64];
  // Filled with x first, so that the zeros found later must have been written by the call.
  std::memset(wide, 'x', sizeof wide);
  frame.getServerAddress(wide, sizeof wide);
  EXPECT_STREQ(wide, "content.example:8443");
  EXPECT_EQ(wide[63], '\0');  // the rest of the buffer is zeros

  const struct {
    int length;
    const char* expected;
  } rows[] = {{16, "bs_999.999.9999"}, {15, "bs_999.999.999"}, {5, "bs_9"}, {1, ""}};
  // The length counts the closing zero. The version has 15 characters, so 16 holds it whole, 15
  // loses the last digit, 5 keeps "bs_9" and 1 leaves room for the zero alone.
  for (const auto& row : rows) {
    char buffer[20];
    std::memset(buffer, 'x', sizeof buffer);
    frame.getAppVersion(buffer, row.length);
    EXPECT_STREQ(buffer, row.expected) << row.length;
    // The buffer is four bytes longer than the largest length, so this index stays inside it for
    // every row.
    EXPECT_EQ(buffer[row.length], 'x') << "nothing written past the buffer of " << row.length;
  }
  char untouched = 'x';
  // A length of zero leaves no room even for the closing zero, so nothing may be written.
  frame.getAppVersion(&untouched, 0);
  EXPECT_EQ(untouched, 'x');

  char work[512];
  frame.getWorkDirectory(work, sizeof work);
  EXPECT_EQ(std::string(work), frame.dataRoot() + "/pw_rel/");
  EXPECT_EQ(frame.getFileMode(), 0700);
  EXPECT_EQ(frame.getOptionValue(), 0);
  EXPECT_FALSE(frame.isLegacyMode());
  EXPECT_STREQ(frame.getServerEnvironment(), "rel");
}

TEST(MainFrameContentClient, ServerOverrideNeedsDebugModeAndBothKeys) {
  ProgramFolderWithLabel program("dev");
  const struct {
    const char* config;
    const char* expected;
  } rows[] = {
      {"brisk {\ndebug_mode: true\noverride_purchase_host: 10.0.0.5\noverride_purchase_port: 9000\n}\n",
       "10.0.0.5:9000"},
      {"brisk {\ndebug_mode: false\noverride_purchase_host: 10.0.0.5\noverride_purchase_port: 9000\n}\n",
       "content.example:443"},
      {"brisk {\ndebug_mode: true\noverride_purchase_host: 10.0.0.5\n}\n", "content.example:443"},
      {"brisk {\ndebug_mode: true\noverride_purchase_port: 9000\n}\n", "content.example:443"},
  };
  for (const auto& row : rows) {
    // A new frame and folder for each row, so no setting from the row before carries over.
    MainFrameFixture fixture;
    // Written before onInitialize, which has to find it. The folder is the working folder's data
    // folder, not the working folder itself.
    writeFile(fixture.folder() / "data/brisk.config", row.config);
    fixture.frame().onInitialize(0.0f);
    // The regular address is set after the configuration was read, and in the first row the
    // override still wins.
    fixture.frame().setContentServerAddress("content.example", 443);
    EXPECT_EQ(fixture.frame().serverAddress(), row.expected) << row.config;
  }
}

TEST(MainFrameContentClient, LogLinesGoToTheFrameworkLog) {
  MainFrameFixture fixture;
  testing::CapturedLog log;
  fixture.frame().printLog("client %s %d\n", "step", 3);
  EXPECT_TRUE(log.contains("client step 3"));
}

TEST(MainFrameExpansion, PackInTheExpansionFolderServesItsFilesWhileMounted) {
  MainFrameFixture fixture;
  testing::PackFolder folder;
  const std::string root = fixture.frame().dataRoot();
  // Files in a pack are found by their path below the pack root, so "extra/voice.kwd" in the pack
  // answers for that path under the data root.
  util::FileUtil::setPackRoot(root.c_str());
  folder.write("expansion/pack.bin", util::buildPackFile({{"extra/voice.kwd", "voice"}}));
  // Given with a backslash to show that the stored path uses forward slashes.
  fixture.frame().setExpansionDirectory(folder.path() + "\\expansion");
  EXPECT_EQ(fixture.frame().expansionDirectory(), folder.path() + "/expansion");
  const std::string inPack = root + "/extra/voice.kwd";
  EXPECT_FALSE(util::FileUtil::exists(inPack.c_str()));
  fixture.frame().mountExpansionPack();
  // Five is the length of "voice". No such file exists on disk, so the size can only come from the
  // pack.
  EXPECT_EQ(util::FileUtil::getSize(inPack.c_str()), 5);
  fixture.frame().unmountExpansionPack();
  EXPECT_FALSE(util::FileUtil::exists(inPack.c_str()));
  util::FileUtil::setPackRoot("");
}

// A GUI that keeps the web views it is asked to open.
class WebViewGui final : public mk::gui::GuiSystem {
public:
  // Opens nothing and does not call the base class. It keeps the completions so that the test can
  // send a view's events by hand, in the order it wants.
  void openWebView(const char* url, mk::gui::GuiWebViewCallback completion) override {
    urls.push_back(url);
    completions.push_back(std::move(completion));
  }
  std::vector<std::string> urls;
  std::vector<mk::gui::GuiWebViewCallback> completions;
};

TEST(MainFrameWebView, OnlyTheLatestCallbackHearsTheViewsEvents) {
  // Declared before the fixture, so the sound clock stays manual until the fixture has been torn
  // down.
  const struct ManualClock {
    ManualClock() { mk::sound::clock::setManual(true); }
    ~ManualClock() { mk::sound::clock::setManual(false); }
  } manualSound;
  frame::MainFrameServices services = frame::programServices();
  WebViewGui* made = nullptr;
  // Runs during initialisation, not here, so made is null until then. The main frame takes the
  // object; the test only keeps a pointer to look at it and never deletes it.
  services.makeGui = [&made] { return made = new WebViewGui; };
  MainFrameFixture fixture(std::move(services));
  int r = 0;
  // Zero means that initialising goes on. The limit of 100 steps turns a start that never ends
  // into a failed check instead of a hanging test.
  for (int i = 0; i < 100 && r == 0; ++i) r = fixture.frame().onInitialize(0.016f);
  ASSERT_EQ(r, 1);
  ASSERT_NE(made, nullptr) << "the GUI is set up while the main frame initialises";
  WebViewGui& views = *made;
  std::vector<std::string> heard;
  const auto recorder = [&heard](const char* name) {
    return [&heard, name](int32_t type, const std::string& text) {
      heard.push_back(std::string(name) + " " + std::to_string(type) + " " + text);
    };
  };
  EXPECT_EQ(fixture.frame().openWebView("https://account.example/login", recorder("first")), 0);
  EXPECT_EQ(fixture.frame().openWebView("https://account.example/link", recorder("second")), 0);
  EXPECT_EQ(views.urls, (std::vector<std::string>{"https://account.example/login", "https://account.example/link"}));
  // This is the completion of the first view, yet the second callback hears it: opening again
  // replaced the callback, whichever view the event comes from.
  views.completions.front()(mk::gui::kGuiWebViewLoaded, "https://account.example/link");
  views.completions.back()(mk::gui::kGuiWebViewScriptResult, "result");
  EXPECT_FALSE(fixture.frame().webViewDone()) << "open until the view reports itself closed";
  views.completions.back()(mk::gui::kGuiWebViewClosed, "");
  EXPECT_TRUE(fixture.frame().webViewDone());
  // Each line is the callback's name, the event's number and its text. The closing event, number
  // 4, has no text, so its line ends with a space.
  EXPECT_EQ(heard, (std::vector<std::string>{"second 0 https://account.example/link", "second 5 result", "second 4 "}))
      << "every event of the view reaches the latest callback only";
}

TEST(MainFrameWebView, TheCompletionRunsOnceWhenTheBrowserHasThePage) {
  const struct ManualClock {
    ManualClock() { mk::sound::clock::setManual(true); }
    ~ManualClock() { mk::sound::clock::setManual(false); }
  } manualSound;
  std::vector<std::string> browser;
  // Takes the place of the system's browser and answers true, as if the page had been opened.
  platform::os::setOpenUrlHook([&browser](const std::string& url) {
    browser.push_back(url);
    return true;
  });
  MainFrameFixture fixture(frame::programServices());
  int r = 0;
  for (int i = 0; i < 100 && r == 0; ++i) r = fixture.frame().onInitialize(0.016f);
  ASSERT_EQ(r, 1);
  mk::gui::GuiSystem* gui = mk::gui::GuiSystem::instance();
  ASSERT_NE(gui, nullptr);
  int finished = 0;
  // A closing event (type 4) adds 1 and any other adds 100, so a final 1 means exactly one closing
  // event and nothing else.
  EXPECT_EQ(fixture.frame().openWebView("https://account.example/id/login?mode_token=1",
                                        [&](int32_t type, const std::string&) { finished += type == 4 ? 1 : 100; }),
            0);
  // The browser gets the address within the call itself, before any frame is presented.
  EXPECT_EQ(browser, (std::vector<std::string>{"https://account.example/id/login?mode_token=1"}));
  EXPECT_FALSE(fixture.frame().webViewDone());
  // The view counts as open right after the call and reports itself closed only as the GUI
  // presents its frames.
  gui->present();
  gui->present();
  EXPECT_TRUE(fixture.frame().webViewDone());
  EXPECT_EQ(finished, 1);
  // The hook refers to the local list of addresses, so it must not stay set after the test.
  platform::os::setOpenUrlHook({});
}

}  // namespace
}  // namespace brisk::fw
