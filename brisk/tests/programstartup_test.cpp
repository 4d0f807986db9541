// The program's start-up as a run goes through it: the real main frame under runMain on an offscreen
// window, with the application's sub-frame doing one piece of work once everything is up.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "brisk/game/applicationinfo.h"
#include "brisk/tests/bounded_run.h"
#include "brisk/fw/frame/mainframe.h"
#include "brisk/fw/frame/runnablemainframe.h"
#include "brisk/fw/net/http.h"
#include "brisk/fw/net/servicelibraries.h"
#include "brisk/fw/platform/tov/programentry.h"
#include "brisk/fw/platform/tov/programfolders.h"
#include "brisk/fw/util/fileutil.h"
#include "brisk/fw/util/keysettings.h"
#include "brisk/tests/net_standin.h"
#include "gui/nutmeg/nmmemory.h"
#include "brisk/tests/pack_fixture.h"
#include "platform/os/process.h"

namespace brisk::fw {
namespace {

namespace fs = std::filesystem;

// The folder of this test program, where the build puts the tools too.
fs::path buildFolder() { return fs::read_symlink("/proc/self/exe").parent_path(); }

// The application's sub-frame: runs its work once, at its first update, then idles until closed.
class WorkingSubFrame final : public frame::FrameBase {
public:
  WorkingSubFrame(const std::function<void()>& work, std::atomic<bool>& done) : work_(work), done_(done) {}
  int onInitialize(float) override { return 1; }
  int onUpdate(float) override {
    if (!done_.load()) {
      work_();
      done_.store(true);
    }
    return 0;
  }
  int onFinalize(float) override { return 1; }

private:
  const std::function<void()>& work_;
  std::atomic<bool>& done_;
};

// One run of the program with `folder` as its program and working folder, closed once `work` has run
// in the application's sub-frame; the run's exit status.
int runProgramWith(const std::string& folder, const std::function<void()>& work) {
  EXPECT_TRUE(useProgramFolders(chooseProgramFolders(folder, brisk::game::getApplicationId(), folder + "/local")));
  std::atomic<bool> done{false};
  setMainFrameMaker({[&](int width, int height, int flags) {
                       std::shared_ptr<frame::IRunnableMainFrame> made = frame::createRunnableMainFrame(width, height, flags);
                       frame::MainFrame::getInstance()->setSubFrameFactory(
                           frame::SubFrameKind::Application, [&] { return std::make_unique<WorkingSubFrame>(work, done); });
                       return made;
                     },
                     &frame::MainFrame::releaseInstance});
  const int status = testing::runMainUntil([&] { return done.load(); }, "after the work ran",
                                           "before the application's sub-frame ran its work");
  setMainFrameMaker({});
  nutmeg::NmOsMemorySpace::instance()->setTracking(false);
  return status;
}

std::string textOf(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// brisk_pack writes the pack with the key tables of the configuration it is given; the program must
// read it with the tables it prepares at start-up from the same configuration and its application key.
TEST(ProgramStartUp, APackWrittenByTheToolReadsBackInTheProgram) {
  const std::string entry = "sound/voice/greeting.bin";
  std::string bytes;
  for (int i = 0; i < 3000; ++i) bytes += char(i * 7 + 3);
  const struct {
    const char* name;
    bool overrides;  // a "brisk_keys" section replaces the keystream table and the seed
  } cases[] = {{"built-in key tables", false}, {"key tables from brisk.config", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::PackFolder folder;
    folder.write("content/" + entry, bytes);
    fs::create_directories(folder.path() + "/expansion");
    std::vector<std::string> arguments{folder.path() + "/expansion/pack.bin", folder.path() + "/content",
                                       brisk::game::getApplicationKey()};
    if (c.overrides) {
      std::string table(util::KeySettings::kPackKeystreamSize, '\0');
      for (size_t i = 0; i < table.size(); ++i) table[i] = char((i * 131 + 17) >> 3);
      const std::string tablePath = folder.write("keystream.bin", table);
      arguments.push_back(folder.write("data/brisk.config", "brisk_keys {\npack_crc_seed: 0badf00d\npack_keystream: " +
                                                                tablePath + "\n}\n"));
    }
    std::optional<platform::os::Process> tool = platform::os::Process::start((buildFolder() / "brisk_pack").string(), arguments);
    ASSERT_TRUE(tool);
    ASSERT_EQ(tool->wait(), 0);

    std::optional<std::string> read;
    const int status = runProgramWith(folder.path(), [&] {
      const std::shared_ptr<frame::MainFrame> main = frame::MainFrame::getInstance();
      main->setExpansionDirectory(folder.path() + "/expansion");
      main->mountExpansionPack();
      const std::string path = main->dataRoot() + "/" + entry;
      if (const auto file = util::FileUtil::readFile(path.c_str()))
        read = std::string(reinterpret_cast<const char*>(file->data()), size_t(file->size()));
      main->unmountExpansionPack();
    });
    util::resetKeySettings();
    EXPECT_EQ(status, kExitOk);
    ASSERT_TRUE(read) << "the entry did not open";
    EXPECT_EQ(*read, bytes);
  }
}

// Two transfers on two easy handles, one after the other: the second connection resumes the first
// one's TLS session only when both handles share libcurl's share handle, which the main frame's
// network start-up makes; the peer is verified against the CA the start-up found in the data folder.
TEST(ProgramStartUp, FirstHttpsRequestsGoThroughTheSharedHandle) {
  testing::PackFolder folder;
  testing::NetStandin standin(net::ServiceLibraries::caFileFor(folder.path() + "/data"));
  ASSERT_TRUE(standin.ready());
  bool startedForTheRun = false;
  std::vector<std::string> sessions;
  const int status = runProgramWith(folder.path(), [&] {
    startedForTheRun = net::ServiceLibraries::isInitialized();
    for (int i = 0; i < 2; ++i) {
      net::Http request;
      request.url_ = standin.https("/tls-session");
      const int32_t result = request.request(net::Http::RequestLogType::None);
      sessions.push_back(result == 0 ? textOf(request.responseBody_) : "error " + std::to_string(result));
    }
  });
  EXPECT_EQ(status, kExitOk);
  EXPECT_TRUE(startedForTheRun);
  EXPECT_EQ(sessions, (std::vector<std::string>{"new", "resumed"}));
  EXPECT_FALSE(net::ServiceLibraries::isInitialized()) << "the finalise stops them again";
}

}  // namespace
}  // namespace brisk::fw
