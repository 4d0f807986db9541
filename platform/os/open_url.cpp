#include "platform/os/open_url.h"

#include <strings.h>

#include <mutex>

#include "platform/os/process.h"

namespace platform::os {

bool isWebAddress(const std::string& url) {
  const char* text = url.c_str();
  size_t rest;
  if (strncasecmp(text, "http://", 7) == 0) rest = 7;
  else if (strncasecmp(text, "https://", 8) == 0) rest = 8;
  else return false;
  if (url.size() == rest) return false;  // no host
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7F) return false;
  return true;
}

namespace {
std::mutex hookMutex;
OpenUrlHook openHook;
}  // namespace

void setOpenUrlHook(OpenUrlHook hook) {
  std::lock_guard<std::mutex> hold(hookMutex);
  openHook = std::move(hook);
}

OpenUrlResult openUrl(const std::string& url, const std::string& opener) {
  if (!isWebAddress(url)) return OpenUrlResult::Refused;
  {
    std::lock_guard<std::mutex> hold(hookMutex);
    if (openHook) return openHook(url) ? OpenUrlResult::Opened : OpenUrlResult::Failed;
  }
  std::optional<Process> child = Process::start(opener, {url});
  if (!child) return OpenUrlResult::Failed;
  // The opener hands the page to the browser and ends; one that takes longer is left to run.
  const std::optional<int> status = child->waitFor(5000);
  if (!status) return OpenUrlResult::Opened;
  return *status == 0 ? OpenUrlResult::Opened : OpenUrlResult::Failed;
}

}  // namespace platform::os
