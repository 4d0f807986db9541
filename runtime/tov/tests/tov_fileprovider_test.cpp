// A host's file functions under the engine's file primitives. Both builds take records 1000 and
// 1001; the TOV_RODUVA build names 1001 as its current one.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "engine/foundation/tests/captured_log.h"
#include "zu/fs/file.h"
#include "zu/tov/fileprovider.h"

namespace {

// A host file system in memory: path to contents; directories by name.
struct HostFiles {
  std::map<std::string, std::string> files;
  std::string directory;
  int sizeCalls = 0;
  struct Stream {
    // Points at the string inside the map, so the entry must stay in place while a stream on it is
    // open. Adding other entries does not move it.
    const std::string* text;
    size_t at;
  };
};

void* openFile(void* u, const char* path) {
  auto* h = static_cast<HostFiles*>(u);
  auto it = h->files.find(path);
  // Null reports a missing file. Otherwise the stream is allocated here and belongs to the caller
  // until closeFile deletes it.
  return it == h->files.end() ? nullptr : new HostFiles::Stream{&it->second, 0};
}
void closeFile(void*, void* s) { delete static_cast<HostFiles::Stream*>(s); }
int64_t readFile(void*, void* s, void* buffer, uint32_t length) {
  auto* st = static_cast<HostFiles::Stream*>(s);
  // The count is cut to what is left: with "hello" at position 3, a request for 10 bytes gives 2,
  // and the next one gives 0 as the end of the file.
  const size_t n = std::min<size_t>(length, st->text->size() - st->at);
  st->text->copy(static_cast<char*>(buffer), n, st->at);
  st->at += n;
  return int64_t(n);
}
// The offset counts from the start of the file; the last argument is ignored.
void seekFile(void*, void* s, uint64_t offset, int32_t) { static_cast<HostFiles::Stream*>(s)->at = size_t(offset); }
// Answers 0 for a missing file, so the engine must ask whether it exists.
int32_t sizeOf(void* u, const char* path) {
  auto* h = static_cast<HostFiles*>(u);
  ++h->sizeCalls;
  auto it = h->files.find(path);
  return it == h->files.end() ? 0 : int32_t(it->second.size());
}
bool exists(void* u, const char* path) { return static_cast<HostFiles*>(u)->files.count(path) != 0; }
// Matches one exact path; there is no prefix or parent matching.
bool isDirectory(void* u, const char* path) { return static_cast<HostFiles*>(u)->directory == path; }

tovFileProviderOverrideArgs table(HostFiles* host, uint32_t version = 1000) {
  // The entries are positional and must follow the record's order. The host pointer comes back as
  // the first argument of every callback, which is how they find their files.
  return tovFileProviderOverrideArgs{version, host, openFile, closeFile, readFile, seekFile, sizeOf, exists,
                                     isDirectory};
}

std::string readWhole(const char* path) {
  zuMemoryBuffer::Handle out;
  zuFile::readImmediate_(out, path, 0, 16);
  // The marker keeps a read that gave no buffer apart from an empty file, which gives an empty
  // string.
  if (!out.get()) return "(none)";
  return std::string(static_cast<const char*>(out->data()), out->size());
}

class FileOverride : public ::testing::Test {
protected:
  // The hooks are global and hold a pointer to host_, so they are removed while the fixture is
  // still alive and before the next test starts.
  void TearDown() override { zuFileHooks::uninstall(); }
  HostFiles host_;
};

TEST_F(FileOverride, TheHostServesEveryPrimitive) {
  host_.files["/pak/a.txt"] = "hello";
  host_.files["/pak/empty"] = "";
  host_.directory = "/pak/dir";
  tovFileProviderOverrideArgs1001 args{table(&host_, 1001), &host_};   // the further field is not used
  ASSERT_EQ(tovSetFileProviderOverrideFunctions(&args.base), 0);
  EXPECT_EQ(readWhole("/pak/a.txt"), "hello");
  EXPECT_EQ(zuFileGetSize("/pak/a.txt"), 5);
  EXPECT_EQ(zuFileGetSize("/pak/empty"), 0);    // size 0, and it exists
  EXPECT_EQ(zuFileGetSize("/pak/none"), -1);    // size 0, and it does not
  EXPECT_TRUE(zuFileIsDirectory("/pak/dir"));
  EXPECT_FALSE(zuFileExistsAsFile("/pak/none"));
  auto stream = zuFile::openStream("/pak/a.txt");
  ASSERT_NE(stream, nullptr);
  char two[2];
  stream->seek(3);
  // From position 3 of the 5 bytes, two are left. The array has no terminator, so the string below
  // is built with an explicit length.
  EXPECT_EQ(stream->read(two, 2), 2);
  EXPECT_EQ(std::string(two, 2), "lo");
}

TEST_F(FileOverride, AnIncompleteTableKeepsTheEarlierOne) {
  host_.files["/pak/a.txt"] = "first";
  tovFileProviderOverrideArgs args = table(&host_);
  ASSERT_EQ(tovSetFileProviderOverrideFunctions(&args), 0);
  HostFiles other;
  other.files["/pak/a.txt"] = "second";
  tovFileProviderOverrideArgs incomplete = table(&other);
  // One missing function is enough to have the whole table turned down; its other entries are not
  // merged into the installed one.
  incomplete.seek = nullptr;
  CapturedLog log;
  // The status is 0 even though the table is refused, so only the log line and the contents read
  // afterwards show which host is in use.
  EXPECT_EQ(tovSetFileProviderOverrideFunctions(&incomplete), 0);
  EXPECT_EQ(log.count(zuLOG_ERROR, "ファイルAPI設定が不正です"), 1);
  EXPECT_EQ(readWhole("/pak/a.txt"), "first");
}

TEST_F(FileOverride, UnknownVersionsInstallNothing) {
  host_.files["/pak/a.txt"] = "x";
  CapturedLog log;
  tovFileProviderOverrideArgs args = table(&host_, 999);
  EXPECT_EQ(tovSetFileProviderOverrideFunctions(&args), -96);
  // The expected version is taken from the constant because it differs between the two builds.
  EXPECT_EQ(log.count(zuLOG_ERROR, "tovERROR_VERSION_MISMATCH except:" +
                                       std::to_string(tovFILE_PROVIDER_OVERRIDE_ARGS_VERSION) + " != args:999"),
            1);
  // Nothing was installed earlier in this test, so a refused version must leave the hooks off.
  EXPECT_FALSE(zuFileHooks::installed());
  EXPECT_EQ(tovSetFileProviderOverrideFunctions(nullptr), -100);
}

}  // namespace
