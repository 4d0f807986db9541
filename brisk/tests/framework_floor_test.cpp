// End to end: a boot archive unpacks into a fresh working folder; the main configuration is found
// and read there; the file layer serves the archive's pack, a real file shadowing an entry, and a
// merged listing.
#include <gtest/gtest.h>

#include <vector>

#include "brisk/common/filearchiver.h"
#include "brisk/fw/client/clientfile.h"
#include "brisk/fw/util/fileutil.h"
#include "brisk/fw/util/packwriter.h"
#include "brisk/fw/util/systemconfig.h"
#include "brisk/tests/fake_main_frame.h"
#include "brisk/tests/pack_fixture.h"

namespace brisk::fw {
namespace {

TEST(FrameworkFloor, BootArchiveConfigurationAndPack) {
  testing::PackFolder work;
  // The pack travels inside the archive as data/pack.bin, so its entries become readable only
  // after unpacking and registration.
  const std::string pack = util::buildPackFile({{"text/hello.txt", "from the pack"},
                                                {"text/shadowed.txt", "pack copy"},
                                                {"sound/se/01.kwd", "kwd"}});
  const std::string archive = common::buildArchive({
      {"data/brisk.config", "brisk {\n  debug_mode: on\n  target_framerate: 30\n}\n"},
      {"data/pack.bin", pack},
  });
  // The hooks are shared state handed out by reference; this copy lets the end of the test put
  // them back for whatever runs next in the process.
  const client::ClientFileHooks saved = client::clientFileHooks();
  client::clientFileHooks() = util::FileUtil::clientHooks();

  common::FileArchiver archiver;
  ASSERT_EQ(archiver.unpackFromMemory(archive.data(), archive.size(), work.path().c_str(), 0700), 0);

  testing::ScopedMainFrame frame(work.path());
  const std::string data = frame.frame().getWorkDirectoryCStr();
  // Entry names are relative to this root: with the root at the data folder, "text/hello.txt" is
  // read as data + "/text/hello.txt".
  util::FileUtil::setPackRoot(data.c_str());
  util::FileUtil::registerPackFile((data + "/pack.bin").c_str());

  util::SystemConfig config("brisk.config");
  ASSERT_TRUE(config.loadTree());
  // The fallbacks, false here and 60 below, differ from the stored values, so a key that is not
  // found cannot pass.
  EXPECT_TRUE(config.getBool("brisk", "debug_mode", false));
  EXPECT_EQ(config.getInt("brisk", "target_framerate", 60), 30);

  // Written after the pack was registered: a real file takes precedence without registering again.
  work.write("data/text/shadowed.txt", "real file");
  work.write("data/text/local.txt", "local");
  auto read = [](const std::string& path) {
    auto buffer = util::FileUtil::readFile(path.c_str());
    // The marker tells a failed read from an empty file.
    return buffer ? std::string(reinterpret_cast<char*>(buffer->data()), size_t(buffer->size())) : "<none>";
  };
  EXPECT_EQ(read(data + "/text/hello.txt"), "from the pack");
  EXPECT_EQ(read(data + "/text/shadowed.txt"), "real file");
  std::vector<std::string> names;
  EXPECT_EQ(util::FileUtil::listDirectory((data + "/text").c_str(), [&](const char* name) {
    names.push_back(name);
    return true;
  }), 0);
  // "shadowed.txt" exists in both places but is listed once, and names from pack and disk come in
  // one sorted order.
  EXPECT_EQ(names, (std::vector<std::string>{".", "..", "hello.txt", "local.txt", "shadowed.txt"}));

  // The pack and its root are shared state too, so both are undone before the hooks are restored.
  util::FileUtil::unregisterPackFile((data + "/pack.bin").c_str());
  util::FileUtil::setPackRoot("");
  client::clientFileHooks() = saved;
}

}  // namespace
}  // namespace brisk::fw
