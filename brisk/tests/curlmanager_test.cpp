/*
 * Checks how the network layer starts, runs and stops its use of libcurl, with no transfer over a
 * network. ServiceLibraries picks the SSL mode from the settings and from the CA files on disk and
 * hands it to CurlManager, which also owns the tracked allocation hooks and the share locks.
 * TransUtil maps a curl handle to its listeners and pooled strings, and turns result codes and
 * captured text into error reports. These classes keep process-wide state, so the tests pair
 * start-up with shut-down and compare block counts with a count taken beforehand.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "brisk/fw/net/servicelibraries.h"
#include "brisk/fw/net/trans/curlmanager.h"
#include "brisk/fw/net/trans/transhandle.h"
#include "brisk/fw/net/trans/transutil.h"
#include "brisk/tests/fake_main_frame.h"

namespace brisk::fw::net {
namespace {

using trans::CurlManager;
using trans::SslUsing;
using trans::TransUtil;

// A working folder whose data folder has, or lacks, the CA folder and file.
class ServiceStartUp : public ::testing::Test {
protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() / ("services_" + std::to_string(getpid()));
    // A folder left by an earlier process with the same id would make the CA folder or file seem
    // present.
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_ / "data");
  }
  void TearDown() override {
    // The setting is shared by the whole process, so a mode left here would decide the next test's
    // start-up.
    serviceSettings().sslUsing.reset();
    std::filesystem::remove_all(folder_);
  }
  std::string data() const { return (folder_ / "data").string(); }
  void makeCaFolder() { std::filesystem::create_directories(ServiceLibraries::caPathFor(data())); }
  void makeCaFile() {
    makeCaFolder();
    // The contents are no certificate. These tests depend only on the file being there.
    std::ofstream(ServiceLibraries::caFileFor(data())) << "-\n";
  }
  std::filesystem::path folder_;
};

TEST_F(ServiceStartUp, CaLocationsChooseTheSslMode) {
  // The first three fields are the input: what exists on disk and which mode is configured, if one
  // is. The rest is what start-up must make of it.
  struct Row {
    bool folder, file;
    std::optional<SslUsing> configured;
    SslUsing mode;
    bool pathSet, fileSet;
    bool refusedLine;
  };
  // With nothing configured, the disk decides: folder and file together give CaFileAndPath. A
  // configured CaFile is kept, yet both locations are still set. NoVerify ends in the same mode as
  // no setting at all, plus a log line.
  const Row rows[] = {
      {false, false, {}, SslUsing::CaFile, false, false, false},  // libcurl's own CA locations
      {true, false, {}, SslUsing::CaPath, true, false, false},
      {true, true, {}, SslUsing::CaFileAndPath, true, true, false},
      {true, true, SslUsing::CaFile, SslUsing::CaFile, true, true, false},
      {true, true, SslUsing::NoVerify, SslUsing::CaFileAndPath, true, true, true},  // refused
      {false, false, SslUsing::Disabled, SslUsing::Disabled, false, false, false},
  };
  for (const Row& row : rows) {
    // The rows share one folder, so what the row before created has to go, or a row without a CA
    // folder would find one.
    std::filesystem::remove_all(folder_ / "data" / "root");
    if (row.folder) makeCaFolder();
    if (row.file) makeCaFile();
    // Has to be in place before initialize(), which is where the mode is chosen.
    serviceSettings().sslUsing = row.configured;
    testing::ScopedMainFrame frame(folder_.string());
    testing::CapturedLog log;
    ServiceLibraries::initialize();
    EXPECT_EQ(CurlManager::getSslUsing(), row.mode);
    EXPECT_EQ(CurlManager::getCaPath(), row.pathSet ? ServiceLibraries::caPathFor(data()) : "");
    EXPECT_EQ(CurlManager::getCaFile(), row.fileSet ? ServiceLibraries::caFileFor(data()) : "");
    // SSL sessions are shared in every mode but Disabled.
    EXPECT_EQ(CurlManager::sharesSslSessions(), row.mode != SslUsing::Disabled);
    EXPECT_EQ(log.contains("SSL without verification is refused"), row.refusedLine);
    ServiceLibraries::finalize();
  }
}

TEST_F(ServiceStartUp, SecondStartUpChangesNothingAndShutDownRunsOnce) {
  makeCaFile();
  testing::ScopedMainFrame frame(folder_.string(), true);
  ServiceLibraries::initialize();
  CURLSH* share = CurlManager::getShare();
  ASSERT_NE(share, nullptr);
  ServiceLibraries::initialize();
  // The same pointer shows that the second start-up kept the share handle, on which handles
  // already in use may depend.
  EXPECT_EQ(CurlManager::getShare(), share);
  EXPECT_TRUE(CurlManager::isInitialized());
  ::testing::internal::CaptureStderr();
  ServiceLibraries::finalize();
  ServiceLibraries::finalize();  // nothing left to stop: no assertion
  // A failed assertion prints to stderr, so empty output shows that the second finalize() raised
  // none.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(CurlManager::isInitialized());
  EXPECT_FALSE(ServiceLibraries::isInitialized());
}

TEST(CurlManagerSsl, SetSslUsingClearsBothLocations) {
  CurlManager::setCaPath("/old/ssl");
  CurlManager::setCaFile("/old/ssl/cacert.pem");
  // Choosing a mode drops both locations, so a caller has to set the mode first and the paths
  // after it.
  CurlManager::setSslUsing(SslUsing::CaFileAndPath);
  EXPECT_EQ(CurlManager::getCaPath(), "");
  EXPECT_EQ(CurlManager::getCaFile(), "");
}

// Starts CurlManager alone, so that its hooks can be called directly, as libcurl would call them.
class CurlManagerHooks : public ::testing::Test {
protected:
  void SetUp() override { CurlManager::initialize(); }
  void TearDown() override {
    // The leak test shuts the manager down itself, and a second shut-down here would be one too
    // many.
    if (CurlManager::isInitialized()) CurlManager::finalize();
  }
  // As a member, the frame is built before SetUp and destroyed after TearDown, so start-up and
  // shut-down both run while it exists.
  testing::ScopedMainFrame frame_{"/tmp", true};
};

TEST_F(CurlManagerHooks, ReallocateKeepsSmallerAndCopiesLarger) {
  // libcurl may hold blocks of its own after start-up, so later counts are compared with this one
  // and not with zero.
  const size_t before = CurlManager::liveBlockCount();
  auto* block = static_cast<char*>(CurlManager::allocate(64));
  ASSERT_NE(block, nullptr);
  // Eleven bytes: the ten digits and the terminating zero, which the string comparison after the
  // move relies on.
  std::memcpy(block, "0123456789", 11);
  EXPECT_EQ(CurlManager::reallocate(block, 16), block);
  // Going to 16 and back to 64 returns the same block, so shrinking does not give up the room the
  // block was allocated with.
  EXPECT_EQ(CurlManager::reallocate(block, 64), block);
  auto* grown = static_cast<char*>(CurlManager::reallocate(block, 4096));
  ASSERT_NE(grown, nullptr);
  EXPECT_NE(grown, block);
  EXPECT_STREQ(grown, "0123456789");
  // One more than before, not two: the move to 4096 bytes added an entry and removed the old one.
  EXPECT_EQ(CurlManager::liveBlockCount(), before + 1);  // the old block's entry is gone
  char* text = CurlManager::duplicateString("abc");
  EXPECT_STREQ(text, "abc");
  EXPECT_EQ(CurlManager::duplicateString(nullptr), nullptr);
  auto* zeros = static_cast<unsigned char*>(CurlManager::allocateZeroed(4, 8));
  for (int i = 0; i < 32; ++i) ASSERT_EQ(zeros[i], 0);
  // The product does not fit in size_t. The answer has to be null, not a block of the wrapped size
  // that the caller would take for the full one.
  EXPECT_EQ(CurlManager::allocateZeroed(SIZE_MAX / 2, 4), nullptr);
  CurlManager::release(grown);
  CurlManager::release(text);
  CurlManager::release(zeros);
  // Releasing null does nothing, as with free(): the count below is exactly back at its start.
  CurlManager::release(nullptr);
  EXPECT_EQ(CurlManager::liveBlockCount(), before);
}

TEST_F(CurlManagerHooks, UnknownBlocksAreReportedAndLeftAlone) {
  const size_t before = CurlManager::liveBlockCount();
  int local = 0;
  ::testing::internal::CaptureStderr();
  // A stack address has no entry in the block table. Passing it on to the C library's free would
  // corrupt the heap, so the hook reports it and stops there.
  CurlManager::release(&local);
  // With no entry the old size is unknown, so nothing can be copied, and the result is null.
  EXPECT_EQ(CurlManager::reallocate(&local, 100), nullptr);
  const std::string report = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(report.find("expr: false\nfw/net/trans/CurlManager"), std::string::npos) << report;
  EXPECT_EQ(CurlManager::liveBlockCount(), before);
}

TEST_F(CurlManagerHooks, LeakAtShutDownGivesOneLineAndIsFreed) {
  CurlManager::allocate(10);
  // Neither block is released, which leaves two entries for the shut-down to find.
  CurlManager::allocate(20);
  testing::CapturedLog log;
  ::testing::internal::CaptureStderr();
  CurlManager::finalize();
  ::testing::internal::GetCapturedStderr();
  int leakLines = 0;
  for (const auto& line : log.lines())
    if (line.text.find("Memory leak detected") != std::string::npos) {
      ++leakLines;
      // One line carries the count for both blocks. It is exactly 2, so no block of libcurl's own
      // is counted as a leak.
      EXPECT_EQ(line.text, "[ERROR] fw::net::CurlManager: Memory leak detected(2)");
    }
  EXPECT_EQ(leakLines, 1);
  EXPECT_EQ(CurlManager::liveBlockCount(), 0u);
}

TEST_F(CurlManagerHooks, LockKindsOutsideTheShareAreReported) {
  for (const int kind : {0, 6}) {
    ::testing::internal::CaptureStderr();
    // The hooks are called without a curl handle or user pointer. The lock kind alone selects the
    // mutex, so it has to be checked before it is used.
    CurlManager::lockShare(nullptr, curl_lock_data(kind), CURL_LOCK_ACCESS_SINGLE, nullptr);
    CurlManager::unlockShare(nullptr, curl_lock_data(kind), nullptr);
    const std::string report = ::testing::internal::GetCapturedStderr();
    size_t count = 0;
    for (size_t at = report.find("data > CURL_LOCK_DATA_NONE && data < CURL_LOCK_DATA_LAST"); at != std::string::npos;
         at = report.find("data > CURL_LOCK_DATA_NONE", at + 1))
      ++count;
    // One report comes from the lock and one from the unlock, so both calls check the kind for
    // themselves.
    EXPECT_EQ(count, 2u) << kind;
  }
  // A valid kind locks and unlocks its own mutex.
  CurlManager::lockShare(nullptr, CURL_LOCK_DATA_DNS, CURL_LOCK_ACCESS_SHARED, nullptr);
  CurlManager::unlockShare(nullptr, CURL_LOCK_DATA_DNS, nullptr);
}

// One object serves as all four listeners. The four results differ (7, 1, 2, 3), so a test can
// tell which method was reached and that its result came back unchanged.
struct NullListener final : trans::IOnProgressTrans, trans::IOnHeaderTrans, trans::IOnWriteTrans, trans::IOnReadTrans {
  int32_t onProgress(int64_t, int64_t, int64_t, int64_t) override { return 7; }
  size_t onHeader(const char*, size_t, size_t) override { return 1; }
  size_t onWrite(const char*, size_t, size_t) override { return 2; }
  size_t onRead(char*, size_t, size_t) override { return 3; }
};

TEST_F(CurlManagerHooks, TransUtilLeakLinesComeInTableOrder) {
  TransUtil::initialize();
  auto listener = std::make_shared<NullListener>();
  // Not a real curl handle. The tables use the address only as a key, so it must not reach
  // libcurl.
  auto* handle = reinterpret_cast<CURL*>(0x1000);
  // The listeners are added in another order than the report lists them, so the expected order can
  // only come from the tables, not from these calls.
  TransUtil::addReadListener(handle, listener);
  TransUtil::addProgressListener(handle, listener);
  TransUtil::addWriteListener(handle, listener);
  TransUtil::addHeaderListener(handle, listener);
  TransUtil::poolString(handle, "x");
  testing::CapturedLog log;
  ::testing::internal::CaptureStderr();
  TransUtil::finalize();
  ::testing::internal::GetCapturedStderr();
  const char* expected[] = {
      "[ERROR] orv::net::CurlManager: sCurlonProgressListeners leak detected (1)",
      "[ERROR] orv::net::CurlManager: sCurlOnHeaderListeners leak detected (1)",
      "[ERROR] orv::net::CurlManager: sCurlOnWriteListeners leak detected (1)",
      "[ERROR] orv::net::CurlManager: sCurlOnReadListeners leak detected (1)",
      "[ERROR] orv::net::CurlManager: sStringPool leak detected (1)",
  };
  // Exactly five lines: no table reports twice, and the size has to match before the lines are
  // indexed.
  ASSERT_EQ(log.lines().size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(log.lines()[i].text, expected[i]);
  // The string pool is emptied by the shut-down itself, unlike the table of read listeners checked
  // next.
  EXPECT_EQ(TransUtil::pooledHandleCount(), 0u);
  EXPECT_EQ(TransUtil::readListenerCount(), 1u);  // kept until the next start-up
  TransUtil::initialize();
  EXPECT_EQ(TransUtil::readListenerCount(), 0u);
}

TEST_F(CurlManagerHooks, CallbacksReachLiveListenersOnly) {
  TransUtil::initialize();
  auto* handle = reinterpret_cast<CURL*>(0x2000);
  auto listener = std::make_shared<NullListener>();
  TransUtil::addProgressListener(handle, listener);
  TransUtil::addHeaderListener(handle, listener);
  TransUtil::addWriteListener(handle, listener);
  TransUtil::addReadListener(handle, listener);
  ::testing::internal::CaptureStderr();
  // The temporary listener dies with this statement. Had it replaced the first, the read callback
  // below would find no live listener and return 0 instead of 3.
  TransUtil::addReadListener(handle, std::make_shared<NullListener>());  // the first stays
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("iter == sCurlOnReadListeners.end()"), std::string::npos);
  char buffer[8];
  EXPECT_EQ(TransUtil::onCurlProgress(handle, 0, 0, 0, 0), 7);
  EXPECT_EQ(TransUtil::onCurlHeader(buffer, 4, 5, handle), 1u);
  EXPECT_EQ(TransUtil::onCurlWrite(buffer, 4, 5, handle), 2u);
  EXPECT_EQ(TransUtil::onCurlRead(buffer, 4, 2, handle), 3u);
  // This was the only owner: the tables hold the listener without keeping it alive, and look on
  // each call whether it still exists.
  listener.reset();  // gone: progress goes on, data is taken and dropped, an upload ends
  EXPECT_EQ(TransUtil::onCurlProgress(handle, 0, 0, 0, 0), 0);
  // 4 times 5 bytes is 20. libcurl takes any smaller result as a write error and would abort the
  // transfer, so the dropped data is reported as fully taken.
  EXPECT_EQ(TransUtil::onCurlHeader(buffer, 4, 5, handle), 20u);
  EXPECT_EQ(TransUtil::onCurlWrite(buffer, 4, 5, handle), 20u);
  EXPECT_EQ(TransUtil::onCurlRead(buffer, 4, 2, handle), 0u);
  TransUtil::removeProgressListener(handle);
  TransUtil::removeHeaderListener(handle);
  TransUtil::removeWriteListener(handle);
  TransUtil::removeReadListener(handle);
  TransUtil::finalize();
}

// The connected flag matters for the timeout: -20008 once a connection stands, -20002 before that.
// The last three rows show codes without an error of their own, which share -29999.
TEST(TransUtilCodes, CurlCodesMapToTransportErrors) {
  struct Row {
    CURLcode code;
    bool connected;
    int32_t error;
  };
  const Row rows[] = {
      {CURLE_OK, false, 0},
      {CURLE_COULDNT_RESOLVE_PROXY, false, -20004},
      {CURLE_COULDNT_RESOLVE_HOST, false, -20003},
      {CURLE_COULDNT_CONNECT, true, -20005},
      {CURLE_OPERATION_TIMEDOUT, true, -20008},
      {CURLE_OPERATION_TIMEDOUT, false, -20002},
      {CURLE_PEER_FAILED_VERIFICATION, false, -20006},  // CURLE_SSL_CACERT's number
      {CURLE_SSL_CACERT_BADFILE, false, -20006},
      {CURLE_SSL_INVALIDCERTSTATUS, true, -20007},
      {CURLE_HTTP_RETURNED_ERROR, true, -29999},
      {CURLE_ABORTED_BY_CALLBACK, true, -29999},
      {CURLE_TOO_MANY_REDIRECTS, true, -29999},
  };
  for (const Row& row : rows)
    EXPECT_EQ(TransUtil::curlCodeToError(row.code, row.connected), row.error) << row.code << " " << row.connected;
}

TEST(TransUtilRedaction, CredentialValuesAreHidden) {
  struct Row {
    const char* text;
    const char* redacted;
  };
  // A field counts only at the start of a line, after an optional direction mark, whatever its
  // letter case, and it needs the colon. The name is kept as written and so is the line ending,
  // while one space follows the colon even where the input had none. A longer name such as
  // X-Authorization is another field and stays.
  const Row rows[] = {
      {"> GET / HTTP/1.1\r\nHost: a\r\nAuthorization: Basic dXNlcjpwdw==\r\n\r\n",
       "> GET / HTTP/1.1\r\nHost: a\r\nAuthorization: [redacted]\r\n\r\n"},
      {"< Set-Cookie: id=42; Path=/\r\n", "< Set-Cookie: [redacted]\r\n"},
      {"> cookie: a=b\n", "> cookie: [redacted]\n"},
      {"PROXY-AUTHORIZATION: Digest x\r\n", "PROXY-AUTHORIZATION: [redacted]\r\n"},
      {"Authorization:Bearer t", "Authorization: [redacted]"},
      {"* Authorization is not a field here\n", "* Authorization is not a field here\n"},
      {"X-Authorization: keep\r\n", "X-Authorization: keep\r\n"},
      {"", ""},
  };
  for (const Row& row : rows) EXPECT_EQ(TransUtil::redactCapturedText(row.text), row.redacted) << row.text;
}

class TransObjects : public ::testing::Test {
protected:
  // CurlManager goes up first and down last, so its hooks are in place for whatever TransUtil does
  // at either end.
  void SetUp() override {
    CurlManager::initialize();
    TransUtil::initialize();
  }
  void TearDown() override {
    TransUtil::finalize();
    CurlManager::finalize();
  }
  testing::ScopedMainFrame frame_{"/tmp", true};
};

TEST_F(TransObjects, HeaderLinesJoinNameAndValue) {
  struct Row {
    const char* name;
    const char* value;
    const char* line;
  };
  // An empty value gives the bare name without a colon. Values are not trimmed: " a " keeps its
  // own space after the separator's, hence two spaces after "X:".
  const Row rows[] = {{"Pragma", "", "Pragma"}, {"Pragma", "no-cache", "Pragma: no-cache"}, {"X", " a ", "X:  a "}};
  for (const Row& row : rows) {
    auto list = trans::TransStringListHandle::create();
    EXPECT_TRUE(list->append(row.name, row.value));
    ASSERT_NE(list->list(), nullptr);
    EXPECT_STREQ(list->list()->data, row.line);
  }
  auto applied = trans::TransStringListHandle::create();
  applied->append("A", "1");
  // Handing the list to a handle marks it as applied, and the mark outlasts the temporary handle,
  // which is gone after this statement.
  trans::TransHandle::create()->setHeaderList(applied);
  EXPECT_TRUE(applied->isAlready());
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(applied->append("B", "2"));  // reported, still appended
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("!isAlready()"), std::string::npos);
}

TEST_F(TransObjects, CaptureKeepsTheNewestBytesWithoutACutLine) {
  auto stream = trans::TransMessageStream::create(16);
  FILE* file = stream->open();
  ASSERT_NE(file, nullptr);
  std::fputs("first\n", file);
  // The text can be read while the file is still open, without an explicit flush by the caller.
  EXPECT_EQ(stream->capturedText(), "first\n");
  std::fputs("Cookie: secret\nok\n", file);  // 24 bytes written; the newest 15 stay
  // Of the 16 bytes of capacity one is for the terminator. "first\n" is 6 bytes and the second
  // write 18, so of 24 bytes the oldest 9 go: the first line and "Coo".
  EXPECT_STREQ(stream->text(), "kie: secret\nok\n");
  // A line that lost its beginning also lost the field name by which a credential is recognised,
  // so its rest could not be redacted and has to be dropped.
  EXPECT_EQ(stream->capturedText(), "ok\n");  // the cut line goes
  stream->close();
  stream->clear();
  EXPECT_EQ(stream->capturedText(), "");
}

TEST_F(TransObjects, ErrorReportJoinsCodeBufferAndCapture) {
  auto buffer = trans::TransErrorBuff::create();
  auto stream = trans::TransMessageStream::create(256);
  // A success gives no report at all, whatever the buffer and the capture hold.
  EXPECT_EQ(TransUtil::makeErrorReport(CURLE_OK, buffer.get(), stream.get()), "");
  std::strcpy(buffer->data(), "The requested URL returned error: 404");
  FILE* file = stream->open();
  std::fputs("> GET / HTTP/1.1\r\nAuthorization: Basic abc\r\n", file);
  stream->close();
  // Three parts in order: the code with its text, the error buffer on an indented line, then the
  // capture. Nothing separates the last two, so the capture starts right after "404". Credentials
  // are hidden on the way into the report.
  EXPECT_EQ(TransUtil::makeErrorReport(CURLE_HTTP_RETURNED_ERROR, buffer.get(), stream.get()),
            "[ERROR] Curl error(22): HTTP response code said error\n"
            "           The requested URL returned error: 404"
            "> GET / HTTP/1.1\r\nAuthorization: [redacted]\r\n");
}

}  // namespace
}  // namespace brisk::fw::net

namespace brisk::fw::net::trans {
// Builds a handle around a null easy handle, the state that a failed curl_easy_init would lead to.
// The object comes from plain new because std::make_shared would need access to the constructor
// itself.
struct TransHandleTestAccess {
  static std::shared_ptr<TransHandle> withoutEasyHandle() { return std::shared_ptr<TransHandle>(new TransHandle(nullptr)); }
};

namespace {
TEST(TransHandleWithoutEasy, PerformsNothingAndGivesEmptyValues) {
  auto handle = TransHandleTestAccess::withoutEasyHandle();
  // The setters can still be chained, so callers need no check after creating a handle. The
  // failure shows only in perform().
  handle->setDefaultOptions().setUrl("http://127.0.0.1:1/").setUserAgent("x").setTimeout(1, 1);
  EXPECT_EQ(handle->perform(), CURLE_OUT_OF_MEMORY);
  EXPECT_EQ(handle->getResponseCode(), -1);
  EXPECT_FALSE(handle->isConnected());
  EXPECT_EQ(handle->getEffectiveUrl(), "");
  EXPECT_FALSE(handle->getFileTime().isValid());
  EXPECT_EQ(handle->getRedirectCount(), 0);
  // The largest value stands for an unknown length, since 0 would be the length of an empty body.
  EXPECT_EQ(handle->getContentLength(), UINT64_MAX);
  EXPECT_EQ(handle->getContentType(), "");
  EXPECT_EQ(handle->getTotalTimeMs(), 0u);
  // Setting the URL and user agent put no string into the pool, so nothing is left behind under a
  // null key.
  EXPECT_EQ(TransUtil::pooledHandleCount(), 0u);
}
}  // namespace
}  // namespace brisk::fw::net::trans
