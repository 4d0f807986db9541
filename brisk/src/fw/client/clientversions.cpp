#include "brisk/fw/client/clientversions.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "brisk/fw/client/clientallocator.h"
#include "brisk/fw/client/clientfile.h"
#include "brisk/fw/client/configreader.h"
#include "brisk/fw/client/purchaseapplication.h"
#include "brisk/fw/util/openflags.h"
#include "platform/os/system.h"

namespace brisk::fw::client {

namespace {

constexpr size_t kVersionTextBytes = 16384;

// The first value of an entry of the section, or null when the entry is missing or has none.
const char* entryValue(const ConfigElement* section, const char* key) {
  const ConfigDetail* detail = findConfigDetail(section, key);
  return detail != nullptr ? firstConfigValue(detail) : nullptr;
}

}  // namespace

void setVersionField(char (&field)[ClientVersions::kFieldBytes], const char* text) {
  std::memset(field, 0, sizeof field);
  if (text != nullptr) std::memcpy(field, text, strnlen(text, sizeof field - 1));
}

std::string VersionFiles::userFolder() const { return purchase::userFolderOf(application_); }

std::string VersionFiles::applicationCode() const {
  const char* code = application_ != nullptr ? application_->getProjectShortName() : nullptr;
  return code != nullptr ? code : "test";
}

int VersionFiles::fileMode() const { return purchase::fileModeOf(application_); }

void VersionFiles::log(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (application_ != nullptr)
    application_->printLog("%s", text);
  else
    clientConsoleLog("%s", text);
}

void VersionFiles::readOsVersion(ClientVersions& versions) {
  int major = 0;
  int minor = 0;
  platform::os::kernelVersion(major, minor);
  char text[ClientVersions::kFieldBytes];
  std::snprintf(text, sizeof text, "%d.%d", major, minor);
  setVersionField(versions.os, text);
  log("** GET OS Version <%s>\n", versions.os);
}

int VersionFiles::readVersionFile(ClientVersions& versions) {
  const std::string path = versionFilePath();
  const int handle = clientOpen(path.c_str(), util::kCrtReadBinary, 0);
  if (handle < 0) return -1;
  const int64_t size = clientSeek(handle, 0, SEEK_END);
  if (size <= 0 || clientSeek(handle, 0, SEEK_SET) != 0) {
    clientClose(handle);
    return -2;
  }
  std::vector<char> text;
  try {
    text.resize(size_t(size));
  } catch (const std::bad_alloc&) {
    clientClose(handle);
    return -3;
  }
  const int read = clientRead(handle, text.data(), int(size));
  clientClose(handle);
  if (read != size) return -4;
  ConfigTree* tree = createConfigFile(text.data(), size);
  if (tree == nullptr) return -5;

  const std::string code = applicationCode();
  if (const ConfigElement* section = findConfigElement(tree, code.c_str())) {
    log("found %s\n", code.c_str());
    const char* app = entryValue(section, "app_version");
    const char* base = entryValue(section, "base_version");
    const char* os = entryValue(section, "os_version");
    const char* notice = entryValue(section, "notice_version");
    setVersionField(versions.app, app != nullptr ? app : "unknown");
    setVersionField(versions.base, base != nullptr ? base : "unknown");
    setVersionField(versions.os, os != nullptr ? os : "unknown");
    setVersionField(versions.notice, notice == nullptr ? "unknown" : notice[0] != '\0' ? notice : kDefaultNoticeVersion);
  }
  releaseConfigFile(tree);
  log("app      version <%s>\n", versions.app);
  log("base     version <%s>\n", versions.base);
  log("os       version <%s>\n", versions.os);
  log("notice   version <%s>\n", versions.notice);
  return 0;
}

void VersionFiles::writeVersionFile(const ClientVersions& versions) {
  const std::string path = versionFilePath();
  char text[kVersionTextBytes];
  const int length = std::snprintf(text, sizeof text,
                                   "%s{\n\tapp_version: %s\n\tbase_version: %s\n\tos_version: %s\n\tnotice_version: %s\n\n}",
                                   applicationCode().c_str(), versions.app, versions.base, versions.os, versions.notice);
  clientMakeParentFolders(path.c_str(), fileMode());
  const int handle = clientOpen(path.c_str(), util::kCrtWriteCreateTruncate, fileMode());
  bool written = false;
  if (handle >= 0) {
    written = length > 0 && size_t(length) < sizeof text && clientWrite(handle, text, length) == length;
    clientClose(handle);
  }
  if (!written) clientDelete(path.c_str());
}

void VersionFiles::readNoticeVersion(ClientVersions& versions) {
  const int handle = clientOpen(noticeVersionPath().c_str(), util::kCrtReadBinary, 0);
  if (handle < 0) {
    setVersionField(versions.notice, kDefaultNoticeVersion);
    return;
  }
  char bytes[ClientVersions::kFieldBytes + 1] = {};
  const int read = clientRead(handle, bytes, int(ClientVersions::kFieldBytes));
  clientClose(handle);
  bytes[read > 0 ? read : 0] = '\0';
  setVersionField(versions.notice, bytes);
}

void VersionFiles::ensureNoticeHistory() {
  const std::string path = noticeHistoryPath();
  const int handle = clientOpen(path.c_str(), util::kCrtReadBinary, 0);
  if (handle >= 0) {
    char byte;
    const bool hasContents = clientRead(handle, &byte, 1) == 1;
    clientClose(handle);
    if (hasContents) return;
  }
  const int created = clientOpen(path.c_str(), util::kCrtWriteCreateTruncate, fileMode());
  if (created >= 0) clientClose(created);
}

void VersionFiles::start(ClientVersions& versions) {
  if (readVersionFile(versions) != 0) {
    setVersionField(versions.app, kDefaultAppVersion);
    readNoticeVersion(versions);
  }
  readOsVersion(versions);
  char base[ClientVersions::kFieldBytes] = {};
  if (application_ != nullptr) application_->getAppVersion(base, sizeof base);
  setVersionField(versions.base, base);
  writeVersionFile(versions);
  ensureNoticeHistory();
}

}  // namespace brisk::fw::client
