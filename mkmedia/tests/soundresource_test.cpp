/*
 * Checks how sound data reaches the library: counted loads, the choice among providers, generated
 * ids, path cleaning, file and memory providers, and waiting for a load. Where the resource
 * manager is driven directly, requests are posted first and the result is looked up after
 * handlePending(). Two tests change settings that reach beyond their own objects, the file read
 * hook and the debug sink, and put them back before they end.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mkmedia/src/sound/resource/soundfile.h"
#include "mkmedia/src/sound/resource/soundresourcemanager.h"
#include "mkmedia/src/sound/util/debuglog.h"
#include "mkmedia/tests/soundtest_support.h"

namespace {

using namespace mk::sound;

// Knows one name, with a fixed size and content byte.
class OneName : public ISoundResourceProvider {
public:
  OneName(std::string name, int size, uint8_t fill) : name_(std::move(name)), size_(size), fill_(fill) {}
  int getSize(const SoundResourceId& id) override { return id == name_ ? size_ : 0; }
  // Ignores the id and offset and always fills the whole request, so the caller sees a complete
  // read.
  int readData(const SoundResourceId&, int, unsigned char* buffer, int size) override {
    std::memset(buffer, fill_, size_t(size));
    return size;
  }

private:
  std::string name_;
  int size_;
  uint8_t fill_;
};

TEST(SoundResources, LoadsCountAndTheLastProviderWins) {
  SoundResourceManager resources;
  resources.addProvider(std::make_shared<OneName>("a", 10, 1));
  resources.addProvider(std::make_shared<OneName>("a", 20, 2));
  // Two loads less one unload leave a count of one when the requests are handled, so "a" must
  // still be found.
  resources.requestLoad("a");
  resources.requestLoad("a");
  resources.requestUnload("a");
  resources.handlePending();
  auto a = resources.find("a");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->size, 20);
  EXPECT_EQ(a->data[19], 2);
  resources.requestUnload("a");
  // An unload for a name without a load must still be counted as handled, or the two counters
  // compared at the end would differ.
  resources.requestUnload("never loaded");
  resources.handlePending();
  EXPECT_FALSE(resources.find("a"));
  EXPECT_EQ(a->data[0], 2);  // a holder keeps the data
  EXPECT_EQ(resources.handledCount(), resources.postedCount());
}

TEST(SoundResources, GeneratedIdsCountUp) {
  const SoundResourceId first = nextGeneratedId();
  ASSERT_EQ(first.rfind("sndid_", 0), 0u);
  // The prefix is six characters long; the rest is read as hexadecimal, so sndid_0000000f must be
  // followed by sndid_00000010.
  const unsigned n = unsigned(std::stoul(first.substr(6), nullptr, 16));
  char next[24];
  std::snprintf(next, sizeof next, "sndid_%08x", n + 1);
  EXPECT_EQ(nextGeneratedId(), next);
}

struct PathCase {
  const char* in;
  const char* out;
};

class SoundFilePaths : public ::testing::TestWithParam<PathCase> {};

TEST_P(SoundFilePaths, SeparatorRunsBecomeOneSlash) {
  EXPECT_EQ(file::normalizePath(GetParam().in), GetParam().out);
}

// In the first row the literal holds two slashes and two backslashes, and each run shrinks to one
// slash. A leading run shrinks too, while a trailing slash stays.
INSTANTIATE_TEST_SUITE_P(Rows, SoundFilePaths,
                         ::testing::Values(PathCase{"a//b\\\\c", "a/b/c"}, PathCase{"\\\\server\\x", "/server/x"},
                                           PathCase{"/data/sound/x.kwd", "/data/sound/x.kwd"},
                                           PathCase{"sound/tr/", "sound/tr/"}));

// The limit is 512 characters: that length passes whole, one more gives an empty path and a
// negative open result.
TEST(SoundFiles, OverlongPathIsRefusedNotCut) {
  const std::string longPath(513, 'a');
  EXPECT_EQ(file::normalizePath(longPath.c_str()), "");
  EXPECT_LT(file::openSoundFile(longPath.c_str()), 0);
  EXPECT_EQ(file::normalizePath(std::string(512, 'a').c_str()).size(), 512u);
}

// A read hook that gives 100 bytes once, then nothing (a file shorter than its size).
int shortRead(int, void* buffer, unsigned int size) {
  static int calls = 0;
  if (calls++ > 0) return 0;
  std::memset(buffer, 7, std::min(size, 100u));
  return int(std::min(size, 100u));
}

TEST(SoundFiles, ProviderReadEndsOnAnEmptyRead) {
  SoundResourceProviderFile provider(mk_test::fixturePath("dc_mono.wav").c_str());
  const int size = provider.getSize("any");
  // The file must be longer than the 100 bytes the hook gives, or the hooked read would not come
  // up short.
  ASSERT_GT(size, 1000);
  std::vector<unsigned char> buffer(static_cast<size_t>(size));
  EXPECT_EQ(provider.readData("any", 0, buffer.data(), size), size);
  file::setReadHook(shortRead);
  EXPECT_LT(provider.readData("any", 0, buffer.data(), size), 0);
  file::setReadHook(nullptr);
  SoundResourceProviderFile missing("/no/such/file.kwd");
  EXPECT_LT(missing.getSize("any"), 0);
}

TEST(SoundResources, MemoryProviderCopiesWhenAsked) {
  std::vector<uint8_t> bytes = {1, 2, 3, 4};
  // The second provider reads straight from the vector, so the vector has to outlive it; the
  // changed first byte tells the two apart.
  SoundResourceProviderMemory copy(bytes.data(), 4, true), shared(bytes.data(), 4, false);
  bytes[0] = 9;
  unsigned char out[4];
  // Eight bytes are asked for but four exist, and the result is cut to four, which also keeps the
  // write inside out.
  EXPECT_EQ(copy.readData("x", 2, out, 8), 4);
  EXPECT_EQ(out[0], 1);  // the offset is not used
  EXPECT_EQ(shared.readData("x", 0, out, 2), 2);
  EXPECT_EQ(out[0], 9);
}

TEST(SoundResources, WaitForANameNoProviderHasReturns) {
  mk_test::ManualSound sound;
  std::vector<std::string> lines;
  debug::setEnabled(true);
  // A lambda without captures can serve as a plain function pointer, so the vector travels through
  // the context argument. The sink is removed before the vector goes out of scope, since the
  // manager is torn down after it.
  debug::setSink([](void* l, const char* t) { static_cast<std::vector<std::string>*>(l)->push_back(t); }, &lines);
  sound.manager->loadRequest("nobody-has-this.kwd");
  sound.manager->waitUntilLoaded("nobody-has-this.kwd");
  sound.manager->loadRequest("dc_mono.wav");
  sound.manager->waitUntilLoaded("dc_mono.wav");
  debug::setSink(nullptr, nullptr);
  debug::setEnabled(false);
  EXPECT_TRUE(sound.manager->isLoaded("dc_mono.wav"));
  EXPECT_FALSE(sound.manager->isLoaded("nobody-has-this.kwd"));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "waitUntilLoaded: <nobody-has-this.kwd> is not loaded\n");
}

}  // namespace
