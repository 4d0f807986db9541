/*
 * Runs URL loads through a live FL instance and checks which events arrive, in what order, and
 * what data and counters the loader holds afterwards. The loads read files below a temporary work
 * folder or talk to a Python server process that the suite starts once and shares, while folder,
 * main frame and instance are new for each test of that fixture. The usual path is makeLoader(),
 * then run(), which attaches listeners, queues the loader in the local or HTTP pool and updates
 * the instance until the load is over, then checks on the returned record. Tests that dispose the
 * instance in mid-load drive the updates themselves.
 */
#include "brisk/src/fl/flash/net/FLURLLoader_impl.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "brisk/src/fl/fl_error_messages.h"
#include "brisk/src/fl/flash/display/FLDisplayObjectContainer_impl.h"
#include "brisk/src/fl/flash/events/FLEventTypes.h"
#include "brisk/src/fl/flash/events/FLFunction.h"
#include "brisk/src/fl/flash/events/FLStatusEvents.h"
#include "brisk/src/flcore/fl_manager.h"
#include "brisk/src/flcore/fl_timer_manager.h"
#include "brisk/tests/fake_main_frame.h"
#include "brisk/tests/fl_test_support.h"
#include "brisk/tests/pack_fixture.h"
#include "platform/net/socket.h"
#include "platform/os/process.h"
#include "qel_build_paths.h"

namespace brisk::fl::flash::net {
namespace {

namespace events = flash::events;
using events::FLEvent_impl;
using utils::FLByteArray_impl;
using Pool = flcore::fl_url_loader_manager_impl::Pool;

// run() attaches one listener for each entry, so an event type missing here would be missing from
// every LoadRecord and from the sequences the tests compare.
const FLString* const kLoaderEventTypes[] = {
    &events::event_type::open,
    &events::http_status_event_type::httpResponseStatus,
    &events::progress_event_type::progress,
    &events::http_status_event_type::httpStatus,
    &events::event_type::complete,
    &events::io_error_event_type::ioError,
    &events::security_error_event_type::securityError,
};

// Byte i is i % 251, so index 250 holds 250, index 251 holds 0 and index 256 holds 5. Because 251
// does not divide the usual power-of-two buffer sizes, a block that is lost, doubled or swapped
// shows up as a mismatch. HTTP bodies are compared with this too, so the server has to produce the
// same pattern.
std::string patternBytes(size_t count) {
  std::string bytes(count, '\0');
  for (size_t i = 0; i < count; ++i) bytes[i] = char(i % 251);
  return bytes;
}

std::string bytesOf(const fl_shared_ptr<FLByteArray_impl>& array) {
  return array ? std::string(array->data(), array->length()) : std::string("<none>");
}

// The test server and its certificates (a test CA, a server certificate for 127.0.0.1 and one for
// another name), made once for the whole suite.
class UrlServer {
public:
  // A constructor cannot use the fatal gtest assertions, so each failed step just returns and
  // leaves the ports at 0, which ready() then reports.
  UrlServer() {
    // The process id keeps test processes that run at the same time out of each other's folder.
    folder_ = std::filesystem::temp_directory_path() / ("fl_url_server_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder_);
    const std::string f = folder_.string();
    const std::string script =
        "set -e; cd \"$1\"; key='-newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes'\n"
        "openssl req -x509 $key -keyout ca.key -out ca.pem -days 2 -subj '/CN=FL Test CA' 2>/dev/null\n"
        "for name in ip:IP:127.0.0.1 other:DNS:other.invalid; do\n"
        "  n=${name%%:*}; san=${name#*:}\n"
        "  openssl req $key -keyout $n.key -out $n.csr -subj \"/CN=$n\" 2>/dev/null\n"
        "  printf 'subjectAltName=%s\\n' \"$san\" > $n.ext\n"
        "  openssl x509 -req -in $n.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile $n.ext "
        "-out $n.pem 2>/dev/null\n"
        "done\n";
    // The server is handed these files on its command line, so the script has to finish first.
    auto maker = platform::os::Process::startShell(script, {f});
    if (!maker || maker->wait() != 0) return;
    process_ = platform::os::Process::start(
        "python3", {FL_URL_SERVER_PATH, f + "/ip.pem", f + "/ip.key", f + "/other.pem", f + "/other.key"});
    if (!process_) return;
    std::string text;
    char byte;
    // Reads single bytes and stops at the third newline. The server keeps running, so waiting for
    // the end of its output would block; if it exits early, readOutput() stops giving a byte and
    // the loop ends as well.
    for (int lines = 0; lines < 3 && process_->readOutput(&byte, 1) == 1;) {
      text += byte;
      if (byte == '\n') ++lines;
    }
    // Each line is a label and a port, in the order HTTP, HTTPS, wrong host. The labels are read
    // into word and dropped. When the text is cut short, the ports not reached stay 0.
    std::istringstream stream(text);
    std::string word;
    stream >> word >> httpPort_ >> word >> httpsPort_ >> word >> wrongHostPort_;
  }
  // The process is ended and waited for before its folder goes. The error_code overload keeps a
  // failed removal from throwing out of the destructor.
  ~UrlServer() {
    if (process_) {
      process_->killTree();
      process_->wait();
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  bool ready() const { return httpPort_ > 0 && httpsPort_ > 0 && wrongHostPort_ > 0; }
  std::string http(const std::string& path) const { return url("http", httpPort_, path); }
  std::string https(const std::string& path) const { return url("https", httpsPort_, path); }
  std::string wrongHost(const std::string& path) const { return url("https", wrongHostPort_, path); }
  // Tests write this text to data/root/ssl/cacert.pem before an HTTPS load, so that the server's
  // certificates have a known issuer.
  std::string caCertificate() const {
    std::ifstream in(folder_ / "ca.pem");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

private:
  static std::string url(const char* scheme, int port, const std::string& path) {
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(port) + path;
  }
  std::filesystem::path folder_;
  std::optional<platform::os::Process> process_;
  int httpPort_ = 0, httpsPort_ = 0, wrongHostPort_ = 0;
};

// What one load reported: its events in order, with the update each arrived in.
struct LoadRecord {
  std::vector<fl_shared_ptr<FLEvent_impl>> events;
  // Runs parallel to events: updates[i] is the number of the update in which events[i] arrived,
  // counted from 1.
  std::vector<int> updates;
  // Worked out by run() after the last update; it stays 0 if no progress event came.
  int maxProgressPerUpdate = 0;

  // The event types in order, "progress" left out.
  std::string sequence() const {
    // Joins the types with single spaces, as in "open HttpStatus complete". Progress is left out
    // because the number of such events depends on timing.
    std::string text;
    for (const auto& event : events)
      if (event->type != events::progress_event_type::progress) text += (text.empty() ? "" : " ") + event->type.text;
    return text;
  }
  template <class E>
  const E* first(const FLString& type) const {
    // The cast is unchecked, so E must be the class that events of this type really have. The
    // result is null if there was no such event; otherwise it points into the record and is valid
    // only while an owner of the event lives.
    for (const auto& event : events)
      if (event->type == type) return static_cast<const E*>(event.get());
    return nullptr;
  }
  int count(const FLString& type) const {
    int n = 0;
    for (const auto& event : events) n += event->type == type;
    return n;
  }
};

// A running FL instance over a temporary work folder ("<folder>/data").
class FlUrlLoaderTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { server_ = new UrlServer(); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  void SetUp() override {
    // The main frame is put up over the folder before the instance is created, and TearDown()
    // takes it down after the instance is disposed.
    frame_ = std::make_unique<fw::testing::ScopedMainFrame>(folder_.path());
    ASSERT_EQ(flcore::fl_manager::createInstance(1280, 720), 1);
    instance_ = flcore::fl_manager::current();
  }
  void TearDown() override {
    flcore::fl_application_hook = nullptr;  // a hook of a test that stopped early is gone by now
    // disposeInstance() is polled because it returns 0 while loads are still winding down. The
    // loop allows about 10 seconds (5000 times 2 ms) before the frame is removed.
    for (int i = 0; i < 5000 && flcore::fl_manager::disposeInstance() == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    frame_.reset();
  }

  // Returns a reference, so it cannot use a fatal assertion. If the server is not ready, the
  // failure is noted and the test goes on with port 0 in its URLs.
  const UrlServer& server() {
    EXPECT_TRUE(server_->ready()) << "the test server did not start";
    return *server_;
  }
  // Puts the file where relative URLs are looked up: name "dir/in.txt" is written to
  // data/dir/in.txt and loaded as "dir/in.txt".
  std::string workFile(const std::string& name, const std::string& bytes) {
    return folder_.write("data/" + name, bytes);
  }

  // Gives the load a total limit of 20 s and a connect limit of 5 s, so a stuck transfer ends by
  // itself. Tests overwrite single fields before they queue the loader.
  fl_shared_ptr<FLURLLoader_impl> makeLoader(const std::string& url, const FLString& format = FLString()) {
    auto loader = fl_make_shared<FLURLLoader_impl>();
    loader->request = fl_make_shared<FLURLRequest_impl>();
    loader->request->url = FLString(url);
    loader->request->userAgent = FLString("fl-test");
    loader->dataFormat = format;
    loader->timeoutMs = 20000;
    loader->connectTimeoutMs = 5000;
    return loader;
  }

  // Queues the loader where its URL belongs and updates until it is retired.
  LoadRecord run(const fl_shared_ptr<FLURLLoader_impl>& loader) {
    LoadRecord record;
    int update = 0;
    for (const FLString* type : kLoaderEventTypes) {
      bool weak = false;
      // The callback holds record and update, locals of this call, by reference. A loader is
      // therefore passed to run() once and must send no events after run() has returned.
      loader->addListener(*type, fl_make_shared<events::FLFunction>([&](const fl_shared_ptr<FLEvent_impl>& event) {
                            record.events.push_back(event);
                            record.updates.push_back(update);
                          }),
                          false, 0, weak);
    }
    instance_->urlLoaderManager_->enqueue(loader, loader->isLocalURL() ? Pool::kLocal : Pool::kHttp);
    // Up to 20000 rounds with a pause of 1 ms give a load at least 20 seconds. If they run out,
    // the check after the loop reports a load that has not ended.
    for (int i = 0; i < 20000; ++i) {
      ++update;
      instance_->update();
      // The ended state alone is not enough: the loop also waits for both active lists to empty,
      // so that the manager has let go of the loader before its results are read.
      if (loader->loadState == FLURLLoader_impl::kLoadEnded && instance_->urlLoaderManager_->localActive().empty() &&
          instance_->urlLoaderManager_->httpActive().empty())
        break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(loader->loadState.load(), FLURLLoader_impl::kLoadEnded);
    // Counts progress events by update number. With progress in updates 4, 4 and 5 the counts are
    // 2 and 1, and the maximum kept is 2.
    std::map<int, int> progressPerUpdate;
    for (size_t i = 0; i < record.events.size(); ++i)
      if (record.events[i]->type == events::progress_event_type::progress)
        record.maxProgressPerUpdate = std::max(record.maxProgressPerUpdate, ++progressPerUpdate[record.updates[i]]);
    return record;
  }

  static UrlServer* server_;
  fw::testing::PackFolder folder_;
  std::unique_ptr<fw::testing::ScopedMainFrame> frame_;
  flcore::fl_manager_impl* instance_ = nullptr;
};

UrlServer* FlUrlLoaderTest::server_ = nullptr;

using FlUrlLoaderUrl = fltest::FlRuntimeTest;

TEST_F(FlUrlLoaderUrl, SchemeLocalityAndPathOfEachUrlForm) {
  const struct {
    const char* url;
    const char* scheme;  // null: none
    bool local;
    const char* path;  // null: a null path
  } rows[] = {
      {"file:///data/a.bin", "file", true, "data/a.bin"},
      {"file://host/data/a.bin", "file", true, "data/a.bin"},
      {"data/a.bin", nullptr, true, "data/a.bin"},
      {"/data/a.bin", nullptr, true, "data/a.bin"},
      {"file:///a.txt?v=1", "file", true, "a.txt"},
      {"://x/y", "", true, "y"},
      {"http://host/dir/f.txt?q", "http", false, "dir/f.txt"},
      {"https://host", "https", false, nullptr},
      {"https://host/", "https", false, nullptr},
      {"file://", "file", true, "file://"},
  };
  for (const auto& row : rows) {
    auto made = fl_make_shared<FLURLLoader_impl>();
    FLURLLoader_impl& loader = *made;
    loader.request = fl_make_shared<FLURLRequest_impl>();
    loader.request->url = FLString(row.url);
    EXPECT_EQ(loader.urlScheme(), FLString::fromCString(row.scheme)) << row.url;
    EXPECT_EQ(loader.isLocalURL(), row.local) << row.url;
    EXPECT_EQ(loader.localPath(), FLString::fromCString(row.path)) << row.url;
  }
}

// The rows are libcurl result codes, for instance 60 for a certificate that cannot be verified and
// 28 for a timeout. Neighbours differ, such as 91 (true) and 92 (false), so the function cannot be
// reduced to a range check. The wrong-name load in the HTTPS test shows the event that a
// certificate failure leads to.
TEST_F(FlUrlLoaderUrl, OnlyTlsAndCertificateCodesAreSecurityFailures) {
  const struct {
    int code;
    bool security;
  } rows[] = {{35, true}, {51, false}, {53, true}, {58, true}, {60, true}, {77, true},  {83, true},
              {91, true}, {92, false}, {28, false}, {22, false}, {7, false}, {34, false}, {99, false}};
  for (const auto& row : rows)
    EXPECT_EQ(fl_url_loader_is_security_failure(CURLcode(row.code)), row.security) << row.code;
}

// This loader is never queued, so its loadingInfo is unset. Without it lockedCall() must not run
// its function and pollOnFrame() must not post.
TEST_F(FlUrlLoaderTest, WithoutALoadRecordNothingIsPostedOrStored) {
  auto loader = makeLoader("data/a.txt", url_loader_data_format::text);
  int ran = 0;
  loader->lockedCall([&] { ++ran; });
  // A moved count and the receiving state would otherwise be grounds for a progress event, which
  // leaves the missing record as the reason for silence.
  loader->receivedBytes = 5;
  loader->loadState = FLURLLoader_impl::kReceiving;
  loader->pollOnFrame();
  EXPECT_EQ(ran, 0);
  LoadRecord record;
  bool weak = false;
  loader->addListener(events::progress_event_type::progress,
                      fl_make_shared<events::FLFunction>([&](const auto& event) { record.events.push_back(event); }),
                      false, 0, weak);
  // Gives an event that was posted after all the chance to be delivered before the record is
  // checked.
  instance_->update();
  EXPECT_TRUE(record.events.empty());
}

TEST_F(FlUrlLoaderTest, ProgressIsPostedOnlyWhileReceivingAndOnlyWhenTheCountMoved) {
  auto loader = makeLoader("data/a.txt");
  // Sets the load record by hand instead of queuing the loader, so the test alone controls state
  // and counts. Loader and record now hold each other, which is why the record must be reset at
  // the end; otherwise neither would be freed.
  loader->loadingInfo = fl_shared_ptr<flcore::__fl_loading_info>(boost::allocate_shared<flcore::__fl_loading_info>(
      flcore::fl_allocator<flcore::__fl_loading_info>(), loader));
  std::vector<double> loaded;
  bool weak = false;
  loader->addListener(events::progress_event_type::progress, fl_make_shared<events::FLFunction>([&](const auto& event) {
                        loaded.push_back(static_cast<const events::FLProgressEvent_impl&>(*event).bytesLoaded);
                      }),
                      false, 0, weak);
  loader->bytesTotal = 100;
  // Traced: {5, 10} posts nothing and does not use up the count, so the first {6, 10} posts 10 and
  // the second is silent. {7, 20} posts nothing, the next {6, 30} posts 30, and its repeat is
  // silent. The 20 is never reported.
  const struct {
    int32_t state;
    uint64_t received;
  } frames[] = {{5, 10}, {6, 10}, {6, 10}, {7, 20}, {6, 30}, {6, 30}};
  for (const auto& frame : frames) {
    loader->loadState = frame.state;
    loader->receivedBytes = frame.received;
    loader->pollOnFrame();
    instance_->update();
  }
  EXPECT_EQ(loaded, (std::vector<double>{10, 30}));
  loader->loadingInfo.reset();  // the record holds the loader
}

// A row expects its result in one of text, bytes or variables and requires the other two to be
// unset. An unknown format ("other") and a missing one both give bytes.
TEST_F(FlUrlLoaderTest, LocalLoadsByFormat) {
  // The mark is dropped from text but kept in binary data, so bom.txt yields "with mark" in one
  // row and three more bytes in the other.
  const std::string bom = "\xEF\xBB\xBF";
  workFile("text.txt", "hello world");
  workFile("bom.txt", bom + "with mark");
  workFile("empty.txt", "");
  workFile("vars.txt", "b=x%20y&a=1");
  workFile("dir/sub/f.bin", "nested");
  // An empty file still gives a result of the wanted kind: an empty array, an empty text or a
  // variables object that prints as "". The variables in "b=x%20y&a=1" print decoded and with a
  // first: "a=1&b=x y".
  const struct {
    const char* url;
    const char* format;  // null: no format
    const char* text;    // expected text, or null
    const char* bytes;   // expected bytes, or null
    const char* vars;    // expected variables' text, or null
  } rows[] = {
      {"text.txt", "text", "hello world", nullptr, nullptr},
      {"/bom.txt", "text", "with mark", nullptr, nullptr},
      {"file:///bom.txt", "binary", nullptr, "\xEF\xBB\xBFwith mark", nullptr},
      {"empty.txt", "binary", nullptr, "", nullptr},
      {"empty.txt", "text", "", nullptr, nullptr},
      {"empty.txt", "variables", nullptr, nullptr, ""},
      {"vars.txt", "variables", nullptr, nullptr, "a=1&b=x y"},
      {"vars.txt", "other", nullptr, "b=x%20y&a=1", nullptr},
      {"vars.txt", nullptr, nullptr, "b=x%20y&a=1", nullptr},
      {"file://host/dir/sub/f.bin", "binary", nullptr, "nested", nullptr},
      {"/dir/sub/f.bin", "binary", nullptr, "nested", nullptr},
  };
  for (const auto& row : rows) {
    auto loader = makeLoader(row.url, FLString::fromCString(row.format));
    const LoadRecord record = run(loader);
    // A local load reports HttpStatus but no HttpResponseStatus, which is how its sequence differs
    // from that of an HTTP load.
    EXPECT_EQ(record.sequence(), "open HttpStatus complete") << row.url << " " << (row.format ? row.format : "-");
    EXPECT_EQ(loader->data.text, FLString::fromCString(row.text)) << row.url;
    EXPECT_EQ(bytesOf(loader->data.bytes), row.bytes ? std::string(row.bytes) : "<none>") << row.url;
    if (row.vars) {
      ASSERT_TRUE(loader->data.variables) << row.url;
      EXPECT_EQ(loader->data.variables->toString().text, row.vars) << row.url;
    } else {
      EXPECT_FALSE(loader->data.variables) << row.url;
    }
  }
}

TEST_F(FlUrlLoaderTest, ALargeLocalFileArrivesWholeWithAtMostOneProgressPerUpdate) {
  // The size is 5 * 524288 = 2621440 bytes. More than one read is needed so that progress can fall
  // between them.
  const std::string content = patternBytes(5 * 512 * 1024);  // 2.5 MiB: three reads
  workFile("big/large.bin", content);
  auto loader = makeLoader("file:///big/large.bin", url_loader_data_format::binary);
  const LoadRecord record = run(loader);
  EXPECT_EQ(record.sequence(), "open HttpStatus complete");
  EXPECT_LE(record.maxProgressPerUpdate, 1);
  EXPECT_EQ(bytesOf(loader->data.bytes), content);
  EXPECT_EQ(loader->bytesTotal.load(), content.size());
  EXPECT_EQ(loader->bytesLoaded.load(), content.size());
  // A fast load can finish without a progress event being seen, so these checks run only if there
  // was one.
  if (const auto* progress = record.first<events::FLProgressEvent_impl>(events::progress_event_type::progress)) {
    EXPECT_EQ(progress->bytesTotal, double(content.size()));
    // rfind() with position 0 can match only at the very start, which makes this a prefix test.
    EXPECT_EQ(progress->toString().text.rfind("[ProgressEvent", 0), 0u) << progress->toString().text;
  }
}

// Each of these loads must end with ioError alone: no "open" comes first and the text stays null.
TEST_F(FlUrlLoaderTest, LocalPathsOutsideTheWorkDirectoryOrMissingFilesGiveIoError) {
  folder_.write("secret.txt", "outside");  // beside the work directory
  workFile("dir/in.txt", "inside");
  // The first two paths lead to the file that really exists beside the work folder, so their
  // failure is not due to a missing file. "dir\\in.txt" fails although dir/in.txt exists, "dir" is
  // a folder, and "http-less/none.txt" has no scheme and is therefore looked up as a local file.
  for (const char* url : {"../secret.txt", "dir/../../secret.txt", "file://h/dir/..", "dir\\in.txt",
                          "missing.txt", "dir", "http-less/none.txt"}) {
    auto loader = makeLoader(url, url_loader_data_format::text);
    const LoadRecord record = run(loader);
    EXPECT_EQ(record.sequence(), "ioError") << url;
    EXPECT_TRUE(loader->data.text.isNull) << url;
  }
  // The length 12 covers the ten characters of "dir/in.txt", the zero byte and the x. Without it
  // the string would end at the zero byte and name a file that exists, and the load would
  // complete.
  auto withNul = makeLoader(std::string("dir/in.txt\0x", 12), url_loader_data_format::text);
  EXPECT_EQ(run(withNul).sequence(), "ioError");
}

// The body can be parsed only after it has arrived, so the opening and status events still come
// and ioError takes the place of complete.
TEST_F(FlUrlLoaderTest, AVariablesBodyThatIsNoQueryEndsInIoError2101) {
  workFile("bad.txt", "no pairs here");
  for (const std::string& url : {std::string("bad.txt"), server().http("/badquery")}) {
    auto loader = makeLoader(url, url_loader_data_format::variables);
    const LoadRecord record = run(loader);
    const bool http = url.rfind("http", 0) == 0;
    EXPECT_EQ(record.sequence(), http ? "open HttpResponseStatus HttpStatus ioError" : "open HttpStatus ioError");
    const auto* error = record.first<events::FLIOErrorEvent_impl>(events::io_error_event_type::ioError);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->id, 2101);
    EXPECT_EQ(error->text.text, fl_error_2101.text);
    EXPECT_FALSE(loader->data.variables);
  }
}

TEST_F(FlUrlLoaderTest, HttpLoadsReportTheirResponse) {
  const UrlServer& web = server();
  const struct {
    std::string path;
    bool failOnError;
    const char* sequence;
    int32_t status;
    std::string body;
  } rows[] = {
      {"/bytes/70000", false, "open HttpResponseStatus HttpStatus complete", 200, patternBytes(70000)},
      {"/chunked/20000", false, "open HttpResponseStatus HttpStatus complete", 200, patternBytes(20000)},
      {"/status/404", false, "open HttpResponseStatus HttpStatus complete", 404, "status 404"},
      // libcurl fails the transfer once the headers are in.
      {"/status/404", true, "open HttpResponseStatus ioError", 404, "<none>"},
      {"/redirect", false, "open HttpResponseStatus HttpStatus complete", 302, "moved"},
      {"/bytes/0", false, "open HttpResponseStatus HttpStatus complete", 200, "<none>"},
  };
  for (const auto& row : rows) {
    auto loader = makeLoader(web.http(row.path), url_loader_data_format::binary);
    loader->failOnError = row.failOnError;
    const LoadRecord record = run(loader);
    EXPECT_EQ(record.sequence(), row.sequence) << row.path;
    EXPECT_LE(record.maxProgressPerUpdate, 1) << row.path;
    EXPECT_EQ(bytesOf(loader->data.bytes), row.body) << row.path;
    // The row with failOnError ends before HttpStatus is sent, so this event is checked only where
    // it exists.
    if (const auto* done = record.first<events::FLHTTPStatusEvent_impl>(events::http_status_event_type::httpStatus)) {
      EXPECT_EQ(done->status, row.status) << row.path;
      // The text is compared character by character; the spelling "eventPhae" is part of what
      // toString() prints.
      EXPECT_EQ(done->toString().text, "[HttpStatusEvent type=\"HttpStatus\" bubbles=false cancelable=false "
                                       "eventPhae=2 status=" + std::to_string(row.status) + " redirected=false]");
    }
    const auto* response =
        record.first<events::FLHTTPStatusEvent_impl>(events::http_status_event_type::httpResponseStatus);
    ASSERT_NE(response, nullptr) << row.path;
    EXPECT_EQ(response->status, row.status);
    EXPECT_EQ(response->responseURL.text, web.http(row.path));
    EXPECT_FALSE(response->redirected) << "redirects are not followed";
    // After a completed load the total has to equal the body's size, for the chunked row as well.
    if (!row.failOnError) {
      EXPECT_EQ(loader->bytesTotal.load(), row.body == "<none>" ? 0u : row.body.size()) << row.path;
    }
  }
}

// The loader's bounds: a server that says nothing or stops sending is given up by the low-speed
// limit, one that keeps sending slowly by the total limit, a body over the cap (announced or not)
// fails the load; each ends with "ioError", and a body at the cap completes.
TEST_F(FlUrlLoaderTest, BoundsEndHostileLoadsWithIoError) {
  // The system completes TCP connections for a listening socket even if nobody accepts them. The
  // loader therefore connects, and the connect limit does not apply; the low-speed limit has to
  // end the wait. Port 0 asks for a free port, which is read back for the URL.
  std::optional<platform::net::Socket> silent =
      platform::net::listenTcp(platform::net::SocketAddress::loopback(0), 4);  // never accepted, never answered
  ASSERT_TRUE(silent);
  const std::string silentUrl = "http://127.0.0.1:" + std::to_string(platform::net::localAddress(*silent)->port()) + "/";
  const UrlServer& web = server();
  constexpr uint64_t kCap = 65536;
  // A 0 for a limit or the cap means that the row sets none: the stalling row takes in 1024 bytes
  // with a cap of 0. The received range shows when a load was stopped. An announced length of
  // 200000 is refused before any body byte counts, an unannounced one after at most 65536 bytes,
  // and a body of exactly 65536 completes, so the cap itself is allowed.
  const struct {
    const char* name;
    std::string url;
    uint64_t lowSpeedMs;
    int32_t totalMs;
    uint64_t cap;
    const char* last;  // the last event
    uint64_t receivedAtLeast, receivedAtMost;
  } rows[] = {
      {"silent server", silentUrl, 1000, 0, 0, "ioError", 0, 0},
      {"stalls after a kilobyte", web.http("/slow/2/30000"), 1000, 0, 0, "ioError", 1024, 1024},
      // 1 KiB every 250 ms: only the total limit stops it.
      {"drips", web.http("/slow/100000/250"), 0, 1500, 0, "ioError", 1024, 100000u * 1024u},
      {"announces more than the cap", web.http("/bytes/200000"), 0, 0, kCap, "ioError", 0, 0},
      {"sends more than the cap", web.http("/chunked/200000"), 0, 0, kCap, "ioError", 1, kCap},
      {"sends the cap", web.http("/bytes/65536"), 0, 0, kCap, "complete", kCap, kCap},
  };
  for (const auto& row : rows) {
    auto loader = makeLoader(row.url, url_loader_data_format::binary);
    loader->lowSpeedTimeoutMs = row.lowSpeedMs;
    // Replaces the 20 s from makeLoader(), also with 0, so that the total limit cannot end a row
    // meant for another bound.
    loader->timeoutMs = row.totalMs;
    loader->maxBodyBytes = row.cap;
    const LoadRecord record = run(loader);
    ASSERT_FALSE(record.events.empty()) << row.name;
    EXPECT_EQ(record.events.back()->type.text, row.last) << row.name;
    // A bound that is hit must be reported once, not again when the transfer is wound up.
    EXPECT_EQ(record.count(events::io_error_event_type::ioError), std::string(row.last) == "ioError" ? 1 : 0)
        << row.name;
    EXPECT_GE(loader->receivedBytes.load(), row.receivedAtLeast) << row.name;
    EXPECT_LE(loader->receivedBytes.load(), row.receivedAtMost) << row.name;
    if (std::string(row.last) == "complete") {
      EXPECT_EQ(bytesOf(loader->data.bytes), patternBytes(kCap));
    }
  }
}

// A trailer follows the body, long after HttpResponseStatus was sent. It is added to the loader's
// list, while the event keeps the list as it stood when the headers ended.
TEST_F(FlUrlLoaderTest, AChunkedBodysTrailerNeverReachesTheListenersHeaderList) {
  auto loader = makeLoader(server().http("/chunked/9000"), url_loader_data_format::binary);
  const LoadRecord record = run(loader);
  EXPECT_EQ(record.count(events::http_status_event_type::httpResponseStatus), 1);
  const auto* response = record.first<events::FLHTTPStatusEvent_impl>(events::http_status_event_type::httpResponseStatus);
  ASSERT_NE(response, nullptr);
  ASSERT_TRUE(response->responseHeaders);
  ASSERT_TRUE(loader->responseHeaders);
  // Compares the pointers: the event needs a list of its own. With a shared one the trailer would
  // turn up in the event, which is examined after the load.
  EXPECT_NE(response->responseHeaders, loader->responseHeaders);
  for (const auto& line : *response->responseHeaders) EXPECT_NE(line->name.text, "X-Trailer");
  EXPECT_EQ(loader->responseHeaders->back()->name.text, "X-Trailer");
}

TEST_F(FlUrlLoaderTest, ResponseHeaderLinesAndNoCache) {
  auto loader = makeLoader(server().http("/headers"), url_loader_data_format::text);
  run(loader);
  ASSERT_TRUE(loader->responseHeaders);
  std::vector<std::string> lines;
  // The brackets make blanks visible: X-Spaced keeps the space at its end, while X-Empty and
  // X-Blank both come out with an empty value.
  for (const auto& line : *loader->responseHeaders) lines.push_back(line->name.text + "=[" + line->value.text + "]");
  EXPECT_EQ(lines, (std::vector<std::string>{"X-Empty=[]", "X-Blank=[]", "X-Spaced=[a b ]", "Content-Length=[2]"}));
  EXPECT_EQ(loader->data.text, FLString("ok"));

  // The two requests differ only in their path, so the flag has to come from the server's answer.
  for (const auto& [kind, expected] : {std::pair{"plain", true}, std::pair{"store", false}}) {
    auto cached = makeLoader(server().http(std::string("/nocache/") + kind));
    run(cached);
    EXPECT_EQ(cached->noCache.load(), expected) << kind;
  }
}

// The request's first line, header lines and body as the server saw them.
struct Echo {
  std::string line, headers, body;
};
// Splits "POST /echo\nA: 1\n\na=1" into the line "POST /echo", the headers "A: 1\n" and the body
// "a=1". The last header keeps its newline, so a search for "Name: value\n" works for any header
// line. The text must contain the blank line.
Echo parseEcho(const FLString& text) {
  Echo echo;
  const size_t lineEnd = text.text.find('\n');
  const size_t headersEnd = text.text.find("\n\n");
  echo.line = text.text.substr(0, lineEnd);
  echo.headers = text.text.substr(lineEnd + 1, headersEnd - lineEnd);
  echo.body = text.text.substr(headersEnd + 2);
  return echo;
}

TEST_F(FlUrlLoaderTest, RequestDataBecomesAQueryOrABodyByMethod) {
  // Decoded, a is "x y" and b is "1&2". In the query the inner ampersand must be written as %26
  // again, or it would start a new pair.
  auto variables = fl_make_shared<FLURLVariables_impl>(FLString("b=1%262&a=x%20y"));
  // Variables become encoded pairs, joined with & if the URL already has a query. Plain text in a
  // GET is encoded as one piece, so "a=1&b=2" turns into a%3D1%26b%3D2. A POST with empty text
  // goes out as GET, and so do the del, options and put rows, without their data.
  const struct {
    const FLString* method;
    std::string path;
    const char* text;  // null: the variables
    const char* line;
    const char* body;
  } rows[] = {
      {&url_request_method::get, "/echo", nullptr, "GET /echo?a=x%20y&b=1%262", ""},
      {&url_request_method::get, "/echo?k=v", nullptr, "GET /echo?k=v&a=x%20y&b=1%262", ""},
      {&url_request_method::get, "/echo", "a=1&b=2", "GET /echo?a%3D1%26b%3D2", ""},
      {&url_request_method::post, "/echo", "a=1&b=2", "POST /echo", "a=1&b=2"},
      {&url_request_method::post, "/echo", "", "GET /echo", ""},
      {&url_request_method::del, "/echo", "a=1", "GET /echo", ""},
      {&url_request_method::options, "/echo", "a=1", "GET /echo", ""},
      {&url_request_method::put, "/echo", "a=1", "GET /echo", ""},
  };
  for (const auto& row : rows) {
    auto loader = makeLoader(server().http(row.path), url_loader_data_format::text);
    loader->request->method = *row.method;
    if (row.text)
      loader->request->data.text = FLString(row.text);
    else
      loader->request->data.setVariables(variables);
    const LoadRecord record = run(loader);
    // Fatal, because parseEcho() needs a complete echo to take apart.
    ASSERT_EQ(record.sequence(), "open HttpResponseStatus HttpStatus complete") << row.line;
    const Echo echo = parseEcho(loader->data.text);
    EXPECT_EQ(echo.line, row.line);
    EXPECT_EQ(echo.body, row.body) << row.line;
  }
}

TEST_F(FlUrlLoaderTest, HeadAndHeadersFirstRequests) {
  auto head = makeLoader(server().http("/echo"), url_loader_data_format::text);
  head->request->method = url_request_method::head;
  // HEAD brings no body, so text that was there before the load must still be there after it.
  head->data.text = FLString("kept");
  EXPECT_EQ(run(head).sequence(), "open HttpResponseStatus HttpStatus complete");
  EXPECT_EQ(head->data.text, FLString("kept"));
  EXPECT_EQ(head->status, 200);

  auto split = makeLoader(server().http("/echo"), url_loader_data_format::text);
  // headerFirst makes the load run in two passes, one for the headers and one for the body.
  // Listeners still see one sequence, with a single "open" and a single HttpResponseStatus.
  split->request->headerFirst = true;
  split->request->requestHeaders = fl_make_shared<FLHeaderVector>();
  split->request->requestHeaders->push(fl_make_shared<FLURLRequestHeader_impl>(FLString("X-Extra"), FLString("one two")));
  EXPECT_EQ(run(split).sequence(), "open HttpResponseStatus HttpStatus complete");
  const Echo echo = parseEcho(split->data.text);
  EXPECT_EQ(echo.line, "GET /echo");
  EXPECT_NE(echo.headers.find("X-Extra: one two\n"), std::string::npos) << echo.headers;
  EXPECT_NE(echo.headers.find("User-Agent: fl-test\n"), std::string::npos) << echo.headers;
  EXPECT_NE(echo.headers.find("Accept: text/xml, application/xml"), std::string::npos) << echo.headers;
  EXPECT_EQ(echo.headers.find("Pragma"), std::string::npos) << "a two-pass load sends no Pragma";

  auto single = makeLoader(server().http("/echo"), url_loader_data_format::text);
  run(single);
  EXPECT_NE(parseEcho(single->data.text).headers.find("Pragma: no-cache\n"), std::string::npos);

  // With failOnError the status 500 already fails the header pass, so the load ends there.
  auto failedFirstPass = makeLoader(server().http("/status/500"), url_loader_data_format::text);
  failedFirstPass->request->headerFirst = true;
  failedFirstPass->failOnError = true;
  EXPECT_EQ(run(failedFirstPass).sequence(), "open HttpResponseStatus ioError");
  EXPECT_EQ(failedFirstPass->receivedBytes.load(), 0u) << "no body pass runs";
}

TEST_F(FlUrlLoaderTest, HeaderLinesThatWouldSplitTheRequestFailBeforeAnyTransfer) {
  // A line break inside a value would end the header line, and "fine\r\nX-Injected: 1" would go
  // out as two headers. The other rows cover a lone newline, a zero byte (length 8 keeps it in the
  // string), a blank or colon in the name, an empty name, and a line break in the user agent
  // beside a valid header. One bad line fails the whole load; it is not just left out.
  const struct {
    const char* name;
    std::string value;
    std::string userAgent;
  } rows[] = {
      {"X-Ok", "fine\r\nX-Injected: 1", "fl-test"},
      {"X-Ok", "fine\nmore", "fl-test"},
      {"X-Ok", std::string("nul\0byte", 8), "fl-test"},
      {"Bad Name", "v", "fl-test"},
      {"Bad:Name", "v", "fl-test"},
      {"", "v", "fl-test"},
      {"X-Ok", "v", "agent\r\nX-Injected: 1"},
  };
  for (const auto& row : rows) {
    auto loader = makeLoader(server().http("/echo"), url_loader_data_format::text);
    loader->request->userAgent = FLString(row.userAgent);
    loader->request->requestHeaders = fl_make_shared<FLHeaderVector>();
    loader->request->requestHeaders->push(fl_make_shared<FLURLRequestHeader_impl>(FLString(row.name), FLString(row.value)));
    EXPECT_EQ(run(loader).sequence(), "ioError") << row.name;
    EXPECT_FALSE(loader->responseHeaders) << "no response: nothing was sent";
  }
}

TEST_F(FlUrlLoaderTest, HttpsCompletesWithTheTestCaAndFailsForAnotherName) {
  const UrlServer& web = server();
  // Must be in place before the first HTTPS load, since the test CA is known to no system store.
  folder_.write("data/root/ssl/cacert.pem", web.caCertificate());
  auto secure = makeLoader(web.https("/bytes/3000"), url_loader_data_format::binary);
  EXPECT_EQ(run(secure).sequence(), "open HttpResponseStatus HttpStatus complete");
  EXPECT_EQ(bytesOf(secure->data.bytes), patternBytes(3000));

  // This certificate comes from the same CA but is made out to other.invalid, so the name is what
  // fails. The handshake breaks off before a request is sent, hence no "open" in the sequence.
  auto wrongName = makeLoader(web.wrongHost("/bytes/10"), url_loader_data_format::binary);
  const LoadRecord record = run(wrongName);
  EXPECT_EQ(record.sequence(), "securityError");
  const auto* error = record.first<events::FLSecurityErrorEvent_impl>(events::security_error_event_type::securityError);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->toString().text, "[SecurityErrorEvent type=\"securityError\" bubbles=false cancelable=false "
                                    "eventPhae=2 id=0]");
}

TEST_F(FlUrlLoaderTest, DisposalDuringASlowLoadEndsItWithoutFurtherEvents) {
  // The server sends 200 pieces of 1 KiB, 20 ms apart, which takes about four seconds and leaves
  // time to dispose in the middle.
  auto loader = makeLoader(server().http("/slow/200/20"), url_loader_data_format::binary);
  std::string seen;
  for (const FLString* type : kLoaderEventTypes) {
    bool weak = false;
    loader->addListener(*type, fl_make_shared<events::FLFunction>([&](const auto& event) { seen += event->type.text + " "; }),
                        false, 0, weak);
  }
  instance_->urlLoaderManager_->enqueue(loader, Pool::kHttp);
  // Waits for the first progress event, so that disposal really meets a running transfer.
  for (int i = 0; i < 10000 && seen.find("progress") == std::string::npos; ++i) {
    instance_->update();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_NE(seen.find("progress"), std::string::npos);
  const std::string before = seen;
  int polls = 0;
  int32_t result = 0;
  // A result of 0 means that disposal is still under way and has to be asked for again.
  while ((result = flcore::fl_manager::disposeInstance()) == 0 && polls < 10000) {
    ++polls;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(result, 1);
  EXPECT_EQ(loader->loadState.load(), FLURLLoader_impl::kLoadEnded);
  // Fewer than the full 204800 bytes shows that the transfer was cut short and not waited out.
  EXPECT_LT(loader->receivedBytes.load(), 200u * 1024u);
  // A load ended by disposal reports neither complete nor ioError.
  EXPECT_EQ(seen, before);
  // instance_ still points to the disposed instance here. TearDown() does not use it and disposes
  // whichever instance is current.
  EXPECT_EQ(flcore::fl_manager::createInstance(1280, 720), 1);  // a second instance starts afresh
}

// Content of its own: a container with two children that counts its frames.
class ContentHook : public flcore::fl_application_hook_decl {
public:
  fl_shared_ptr<display::FLDisplayObject_impl> makeContentRoot() override {
    auto root = fl_make_shared<display::FLDisplayObjectContainer_impl>();
    root->addChild(fl_make_shared<display::FLDisplayObject_impl>());
    root->addChild(fl_make_shared<display::FLDisplayObject_impl>());
    bool weak = false;
    // The listener holds a plain pointer to the hook, so the hook has to live for as long as this
    // content receives frames.
    root->addListener(events::event_type::enterFrame,
                      fl_make_shared<events::FLFunction>([this](const auto&) { ++frames; }), false, 0, weak);
    return root;
  }
  int frames = 0;
};

TEST_F(FlUrlLoaderTest, HookedContentLoadsLocallyOverHttpAndHttpsThenDisposesDuringASlowLoad) {
  const UrlServer& web = server();
  // SetUp() has already created an instance without the hook. It has to go first, because the hook
  // must be set before the instance that is to use it is created. With no load running, a single
  // call is enough.
  ASSERT_EQ(flcore::fl_manager::disposeInstance(), 1);
  ContentHook hook;
  flcore::fl_application_hook = &hook;
  ASSERT_EQ(flcore::fl_manager::createInstance(1280, 720), 1);
  instance_ = flcore::fl_manager::current();
  // The stage has one child, the hook's root; the root's own two children do not count here.
  EXPECT_EQ(instance_->stage_->numChildren(), 1);
  bool handled = false;
  instance_->touchBegin(5, 5, &handled);
  instance_->resize(1920, 1080);

  // A timer ticking between the frames while the loads run.
  auto timer = fl_make_shared<flcore::fl_timer_manager_impl::Timer>();
  timer->delay = 1;
  timer->repeatCount = 0;
  timer->running = true;
  timer->clock.restart();
  int ticks = 0;
  {
    bool weak = false;
    timer->addListener(events::timer_event_type::timer,
                       fl_make_shared<events::FLFunction>([&](const auto&) { ++ticks; }), false, 0, weak);
  }
  instance_->timerManager_->handIn(timer);

  workFile("e2e/local.txt", "local text");
  folder_.write("data/root/ssl/cacert.pem", web.caCertificate());
  // One loader for each route: local file, HTTP and HTTPS. They are queued together and share the
  // same updates, so run(), which follows a single loader, is not used.
  const std::vector<fl_shared_ptr<FLURLLoader_impl>> loaders = {
      makeLoader("e2e/local.txt", url_loader_data_format::text),
      makeLoader(web.http("/vars"), url_loader_data_format::variables),
      makeLoader(web.https("/bytes/5000"), url_loader_data_format::binary),
  };
  std::string seen;
  for (const auto& loader : loaders) {
    bool weak = false;
    loader->addListener(events::event_type::complete,
                        fl_make_shared<events::FLFunction>([&](const auto&) { seen += "complete "; }), false, 0, weak);
    instance_->urlLoaderManager_->enqueue(loader, loader->isLocalURL() ? Pool::kLocal : Pool::kHttp);
  }
  // Every loader adds the same word, so the order in which they finish does not matter. If one
  // fails, the text never matches, the loop runs out and the check below shows what is missing.
  for (int i = 0; i < 20000 && seen != "complete complete complete "; ++i) {
    instance_->update();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(seen, "complete complete complete ");
  EXPECT_EQ(loaders[0]->data.text, FLString("local text"));
  ASSERT_TRUE(loaders[1]->data.variables);
  EXPECT_EQ(loaders[1]->data.variables->toString().text, "a=1&b=x y");
  EXPECT_EQ(bytesOf(loaders[2]->data.bytes), patternBytes(5000));
  EXPECT_GT(hook.frames, 0);
  EXPECT_GT(ticks, 0);
  timer->running = false;

  auto slow = makeLoader(web.http("/slow/400/20"), url_loader_data_format::binary);
  instance_->urlLoaderManager_->enqueue(slow, Pool::kHttp);
  // Waits until bytes have arrived, so that disposal falls into the 8 seconds or so that 400
  // pieces at 20 ms take.
  for (int i = 0; i < 10000 && slow->receivedBytes.load() == 0; ++i) {
    instance_->update();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  int32_t result = flcore::fl_manager::disposeInstance();
  for (int polls = 0; result == 0 && polls < 10000; ++polls) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    result = flcore::fl_manager::disposeInstance();
  }
  EXPECT_EQ(result, 1);
  EXPECT_EQ(slow->loadState.load(), FLURLLoader_impl::kLoadEnded);
  // Once disposal has returned 1, no FL thread may be left.
  EXPECT_TRUE(fltest::flThreads().empty());
  // Cleared before the next instance is created, so that the new one does not build its content
  // from a hook that ends with this test.
  flcore::fl_application_hook = nullptr;
  EXPECT_EQ(flcore::fl_manager::createInstance(1280, 720), 1);
}

}  // namespace
}  // namespace brisk::fl::flash::net
