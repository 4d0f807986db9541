/*
 * Checks which addresses may be handed to an opener program and how that program receives them.
 * Refused addresses are tried with an opener that does not exist, so Refused rather than Failed
 * shows that the check comes first. Accepted ones go to a small script that records its arguments.
 */
#include "platform/os/open_url.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "platform/tests/test_support.h"

namespace platform::os {
namespace {

TEST(OpenUrl, OnlyWebAddressesAreOpened) {
  const struct {
    const char* url;
    bool web;
  } rows[] = {
      {"https://example.com/update", true}, {"HTTP://Example.com", true},  {"http://", false},
      {"file:///etc/passwd", false},        {"javascript:alert(1)", false}, {"ftp://example.com", false},
      {"http://a b", false},                {"http://a\nb", false},         {"-http://x", false},
      {"", false},                          {"mailto:a@b", false},          {"httpx://a", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.url);
    EXPECT_EQ(isWebAddress(row.url), row.web);
    if (!row.web) {
      // Refused before anything is started: an opener that does not exist is never looked for.
      EXPECT_EQ(openUrl(row.url, "/nonexistent/opener"), OpenUrlResult::Refused);
    }
  }
}

TEST(OpenUrl, TheOpenerGetsTheAddressAsItsOneArgument) {
  platform_test::TempFolder folder;
  const std::string opener = folder / "opener";
  {
    // The inner block closes the stream before the script is run: the text must be written out,
    // and Linux will not execute a file that is open for writing.
    std::ofstream script(opener);
    script << "#!/bin/sh\necho \"$#|$1\" > \"$0.out\"\n";
  }
  ::chmod(opener.c_str(), 0700);
  // A shell would act on the semicolon, ampersand, $( ) and backquotes; they must arrive
  // unchanged.
  const std::string url = "https://example.com/a?b=c;d&e=$(id)`id`";
  EXPECT_EQ(openUrl(url, opener), OpenUrlResult::Opened);
  // Read straight after the call, so Opened has to mean that the opener has finished.
  std::ifstream out(opener + ".out");
  std::string line;
  std::getline(out, line);
  EXPECT_EQ(line, "1|" + url);

  // An opener that exits with an error and one that cannot be started give the same result.
  EXPECT_EQ(openUrl("https://example.com", "/bin/false"), OpenUrlResult::Failed);
  EXPECT_EQ(openUrl("https://example.com", "/nonexistent/opener"), OpenUrlResult::Failed);
}

}  // namespace
}  // namespace platform::os
