/*
 * Checks how the server answers GET requests for files and folders, and the path and escaping
 * helpers behind them. The fixture builds a small tree in the temp folder, points the "ws" scheme
 * at it and starts one server, so that /wsroot/ shows the tree's ws folder and /logs/ the folder
 * beside it. The tests send a target and compare the reply, in the table down to the last header
 * byte. The last two tests need no server and call the helpers directly.
 */
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "engine/foundation/src/foundation_jsonrpc_internal.h"
#include "engine/foundation/tests/captured_log.h"
#include "engine/foundation/tests/jsonrpc_test_util.h"
#include "zu/fs/path.h"

using namespace jsonrpc_test;
namespace fs = std::filesystem;

namespace {

// A workspace with a sibling logs folder and a secret file beside it, served by a running server.
class JsonRpcFilesTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    // The process id keeps test processes that run side by side out of each other's tree. A folder
    // left by an earlier process with the same id is removed first.
    base_ = fs::temp_directory_path() / ("jsonrpc_files_" + std::to_string(::getpid()));
    fs::remove_all(base_);
    fs::create_directories(base_ / "ws" / "sub");
    fs::create_directories(base_ / "ws" / "withindex");
    fs::create_directories(base_ / "logs");
    write(base_ / "ws" / "a b.txt", "spaced");
    write(base_ / "ws" / "page.HTM", "<p>page</p>");
    write(base_ / "ws" / "style.css", "p{}");
    write(base_ / "ws" / "<img src=x>.txt", "tag");
    write(base_ / "ws" / "sub" / "inner.txt", "inner");
    write(base_ / "ws" / "withindex" / "index.html", "index");
    write(base_ / "logs" / "run.log", "log line");
    write(base_ / "secret.txt", "secret");
    // The link's own path has no ".." in it, yet it leads outside ws, so a check of the path text
    // alone would not catch it.
    fs::create_symlink(base_ / "secret.txt", base_ / "ws" / "link.txt");
    // The old folder is saved before it is replaced, and the scheme is set before the server
    // starts, so no request is answered from the real workspace.
    savedWs_ = zuPath::schemeDir("ws");
    zuPath::setSchemeDir("ws", (base_ / "ws").string().c_str());
    server_ = new RunningServer();
  }
  // The server goes first, so that no request is still running when the scheme is switched back
  // and the tree is deleted.
  static void TearDownTestSuite() {
    delete server_;
    zuPath::setSchemeDir("ws", savedWs_.c_str());
    fs::remove_all(base_);
  }
  // The temporary stream is closed at the end of the statement, so the text is in the file when
  // write() returns. The parent folder must exist already.
  static void write(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }
  // The target is handed on without escaping, so a case writes its own %20 or %2e.
  static std::string get(const std::string& target) {
    return exchange(server_->port(), httpRequest("GET", target));
  }

  static fs::path base_;
  static std::string savedWs_;
  static RunningServer* server_;
};
fs::path JsonRpcFilesTest::base_;
std::string JsonRpcFilesTest::savedWs_;
RunningServer* JsonRpcFilesTest::server_ = nullptr;

// Missing and refused paths share this reply, so a client cannot tell the two apart. 13 is the
// length of "404 Not Found".
const char kNotFound[] =
    "HTTP/1.1 404 Not Found\nContent-Type: text/plain; charset=utf-8\nContent-Length: 13\nConnection: close\n\n"
    "404 Not Found";

struct ServeCase {
  const char* name;
  const char* target;
  std::string expected;  // the whole reply
};

// Being a suite of its own, the table gets its own run of SetUpTestSuite and TearDownTestSuite;
// the static members are filled again for it.
class JsonRpcServeTable : public JsonRpcFilesTest, public ::testing::WithParamInterface<ServeCase> {};

TEST_P(JsonRpcServeTable, Replies) {
  const std::string reply = get(GetParam().target);
  EXPECT_EQ(GetParam().expected, reply);
  EXPECT_EQ("", httpFramingFault(reply));
}

// The order of the headers matters because whole replies are compared: here the length comes
// before the type, while in kNotFound it comes after. "spaced" gives Content-Length 6.
std::string ok(const std::string& type, const std::string& body) {
  return "HTTP/1.1 200 OK\nContent-Length: " + std::to_string(body.size()) + "\nContent-Type: " + type +
         "; charset=utf-8\nConnection: close\n\n" + body;
}

// A folder without its final slash is redirected because the relative links of a listing would
// otherwise resolve against the parent. NestedEscapedDotDot decodes to sub/../../secret.txt, which
// climbs from sub to ws and then out of it. In NulByte the part before the zero names an existing
// file, so a 404 shows that the path was not simply cut there.
INSTANTIATE_TEST_SUITE_P(
    Cases, JsonRpcServeTable,
    ::testing::Values(
        ServeCase{"DirectoryRedirect", "/wsroot/sub",
                  "HTTP/1.1 301 Moved Permanently\nLocation: /wsroot/sub/\nContent-Length: 0\nConnection: close\n\n"},
        ServeCase{"IndexRedirect", "/wsroot/withindex/",
                  "HTTP/1.1 301 Moved Permanently\nLocation: /wsroot/withindex/index.html\nContent-Length: 0\n"
                  "Connection: close\n\n"},
        ServeCase{"EscapedName", "/wsroot/a%20b.txt", ok("text/plain", "spaced")},
        ServeCase{"PrefixAndTypeInAnyCase", "/WSROOT/page.HTM", ok("text/html", "<p>page</p>")},
        ServeCase{"Stylesheet", "/wsroot/style.css", ok("text/css", "p{}")},
        ServeCase{"NestedFile", "/wsroot/sub/inner.txt", ok("text/plain", "inner")},
        ServeCase{"Missing", "/wsroot/none.txt", kNotFound},
        // Refused: everything that would leave the served folder.
        ServeCase{"DotDot", "/wsroot/../secret.txt", kNotFound},
        ServeCase{"EscapedDotDot", "/wsroot/%2e%2e/secret.txt", kNotFound},
        ServeCase{"NestedEscapedDotDot", "/wsroot/sub/%2E%2E/%2E%2E/secret.txt", kNotFound},
        ServeCase{"AbsolutePath", "/wsroot/%2Fetc%2Fpasswd", kNotFound},
        ServeCase{"SchemePath", "/wsroot/tmp:%2F%2Fx.txt", kNotFound},
        ServeCase{"Backslash", "/wsroot/sub%5C..%5C..%5Csecret.txt", kNotFound},
        ServeCase{"NulByte", "/wsroot/a%20b.txt%00.html", kNotFound},
        ServeCase{"LinkOutside", "/wsroot/link.txt", kNotFound}),
    [](const ::testing::TestParamInfo<ServeCase>& info) { return std::string(info.param.name); });

TEST_F(JsonRpcFilesTest, ListingShowsEntriesWithEscapedNamesAndLinks) {
  const std::string body = httpBody(get("/wsroot/"));
  EXPECT_EQ(0u, body.find("<!DOCTYPE HTML><HTML><BODY>\n<a href=\"..\">↑</a>　")) << body;
  // The 6 in the second cell is the file size, the length of "spaced". Folders have a slash after
  // the name and leave the size and time cells empty.
  EXPECT_NE(std::string::npos, body.find("<TR><TD><a href=\"a%20b.txt\">a b.txt</a></TD><TD>6</TD><TD>"));
  EXPECT_NE(std::string::npos, body.find("<TR><TD><a href=\"sub/\">sub/</a></TD><TD></TD><TD></TD></TR>\n"));
  EXPECT_NE(std::string::npos, body.find("<a href=\"%3Cimg%20src=x%3E.txt\">&lt;img src=x&gt;.txt</a>"));
  EXPECT_EQ(std::string::npos, body.find("<img")) << "a name became markup";
  EXPECT_NE(std::string::npos, body.find("</TBODY></TABLE>\n</BODY></HTML>\n"));
  const std::string reply = get("/wsroot/");
  EXPECT_NE(std::string::npos, reply.find("Content-Type: text/html; charset=utf-8\n"));
}

TEST_F(JsonRpcFilesTest, LogsPrefixListsTheFolderBesideTheWorkspace) {
  EXPECT_NE(std::string::npos, httpBody(get("/logs/")).find(">run.log</a>"));
}

TEST_F(JsonRpcFilesTest, BadEscapeIsLoggedAndCutsThePath) {
  CapturedLog log;
  // The bad escape cuts the path down to the served folder itself, so its listing comes back
  // instead of a 404.
  const std::string body = httpBody(get("/wsroot/%zz"));
  EXPECT_NE(std::string::npos, body.find(">a b.txt</a>"));
  EXPECT_EQ(1, log.count(zuLOG_WARN, "<jsonrpc>URLエスケープが不正です(/wsroot/%zz)"));
}

TEST(JsonRpcFilePaths, SafeRelativePathTable) {
  struct Case {
    std::string path;
    bool safe;
  };
  // Only ".." as a whole path segment is refused, so "a..b/c" passes, while "a/../b" fails even
  // though it would stay inside. The empty path is the served folder itself. The last entry gives
  // its length, 3, because the literal holds a zero byte.
  const Case cases[] = {
      {"a/b.txt", true},   {"", true},          {"a..b/c", true},      {"..", false},  {"a/../b", false},
      {"a/..", false},     {"/etc", false},     {"x://y", false},      {"a\\b", false}, {std::string("a\0b", 3), false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.safe, zu::jsonrpc::isSafeRelativePath(c.path.data(), c.path.size())) << c.path;
}

TEST(JsonRpcFilePaths, LinkAndHtmlEscapes) {
  EXPECT_EQ("a%20b.txt", zu::jsonrpc::linkEscape("a b.txt"));
  // Escaping works on UTF-8 bytes, so the one Japanese letter becomes three escapes. "#" is
  // escaped because it would start a fragment in a link, whereas the punctuation in the next check
  // stays as it is.
  EXPECT_EQ("%E3%81%82%22%3C%3E%23", zu::jsonrpc::linkEscape("あ\"<>#"));
  EXPECT_EQ("!$%&'()*+,-./:;=?@[\\]^_|~", zu::jsonrpc::linkEscape("!$%&'()*+,-./:;=?@[\\]^_|~"));
  EXPECT_EQ("&amp;&lt;&gt;&quot;&#39;x", zu::jsonrpc::htmlEscape("&<>\"'x"));
}

}  // namespace
