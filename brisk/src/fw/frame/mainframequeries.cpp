// What the main frame answers for other parts of the program: sound data by resource name for the
// sound library (on its file thread), the content client's questions, the per-user folder, the
// expansion pack and the web view. All but the sound provider run on the render thread.

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "gui/core/guisystem.h"
#include "brisk/fw/frame/logoutput.h"
#include "brisk/fw/frame/mainframe.h"
#include "brisk/fw/util/fileutil.h"
#include "brisk/fw/util/keysettings.h"
#include "brisk/fw/util/md5.h"
#include "brisk/fw/util/stringutil.h"
#include "brisk/fw/util/systemconfig.h"
#include "brisk/hiscore/hiscore.h"

namespace brisk::fw::frame {
namespace {

using util::FileUtil;

// A resource name stays inside the data root: not absolute, no ".." component (either separator).
bool staysInDataRoot(const std::string& id) {
  if (id.empty() || id[0] == '/' || id[0] == '\\') return false;
  size_t start = 0;
  while (start <= id.size()) {
    const size_t end = id.find_first_of("/\\", start);
    const size_t stop = end == std::string::npos ? id.size() : end;
    if (id.compare(start, stop - start, "..") == 0) return false;
    start = stop + 1;
  }
  return true;
}

// Tries the hashed path, the plain path and the error sound in turn until one answers 0 or more;
// the last answer is the result. A name that would lead outside the data root answers as missing,
// so the error sound plays.
template <typename Read>
int64_t firstFound(const MainFrame& frame, const mk::sound::SoundResourceId& id, Read read) {
  int64_t result = -1;
  if (staysInDataRoot(id)) {
    result = read(frame.soundPathFor(id, true));
    if (result < 0) result = read(frame.soundPathFor(id, false));
  }
  if (result < 0) result = read(frame.errorSoundPath());
  return result;
}

}  // namespace

std::string MainFrame::soundPathFor(const mk::sound::SoundResourceId& id, bool hashed) const {
  if (!hashed) return dataRoot_ + "/" + id;
  std::string name = id.substr(id.rfind('/') == std::string::npos ? 0 : id.rfind('/') + 1);
  name = util::StringUtil::toLower(name.substr(0, name.find('.')));
  util::Md5 md5;
  md5.update(name.data(), int32_t(name.size()));
  uint8_t d[16];
  md5.final(d);
  char path[64];
  std::snprintf(path, sizeof path, "/sound/tr/%03x/%03x/%03x/%03x/", d[0] << 4 | d[1] >> 4, (d[1] & 15) << 8 | d[2],
                d[3] << 4 | d[4] >> 4, (d[4] & 15) << 8 | d[5]);
  return dataRoot_ + path + name + ".kwd";
}

int MainFrame::getSize(const mk::sound::SoundResourceId& id) {
  const int64_t size =
      firstFound(*this, id, [](const std::string& path) { return FileUtil::getSize(path.c_str()); });
  // Sizes are ints here; a file beyond that reads as the largest.
  return size > INT_MAX ? INT_MAX : int(size);
}

int MainFrame::readData(const mk::sound::SoundResourceId& id, int offset, unsigned char* buffer, int size) {
  return int(firstFound(*this, id, [&](const std::string& path) {
    return FileUtil::readAt(path.c_str(), offset, buffer, size);
  }));
}

const std::string& MainFrame::userDirectory() const {
  if (!userDirectory_.empty()) return userDirectory_;
  if (storeBuild_) {
    const hiscore::IHiScore* platform = hiscore::instance();
    const char* service = platform ? platform->getPlatformName() : nullptr;
    userDirectory_ = makeUserDirectory(service ? service : "unknown", platform ? platform->getPlayerId() : "");
  } else {
    userDirectory_ = dataRoot_;
  }
  return userDirectory_;
}

std::string MainFrame::makeUserDirectory(const std::string& name, const std::string& id) const {
  const std::string salt = util::keySettings().userDirectorySaltText();
  util::Md5 md5;
  md5.update(salt.data(), int32_t(salt.size()));
  util::md5UpdateAll(md5, id.data(), id.size());
  uint8_t digest[16];
  md5.final(digest);
  std::string path = dataRoot_ + "/user/" + name + "/";
  static constexpr char kHex[] = "0123456789abcdef";
  for (const uint8_t byte : digest) {
    path += kHex[byte >> 4];
    path += kHex[byte & 15];
  }
  return path;
}

std::string MainFrame::getPlayerFolder() const { return userDirectory(); }

void MainFrame::setContentServerAddress(const char* host, int port) {
  char address[1024];
  std::snprintf(address, sizeof address, "%s:%d", host ? host : "", port);
  contentServerAddress_ = address;
}

std::string MainFrame::serverAddress() const {
  if (config_.debugMode) {
    const std::string host = configFile_->getString("brisk", "override_purchase_host");
    const std::string port = configFile_->getString("brisk", "override_purchase_port");
    if (!host.empty() && !port.empty()) {
      char address[1024];
      std::snprintf(address, sizeof address, "%s:%d", host.c_str(), std::atoi(port.c_str()));
      return address;
    }
  }
  return contentServerAddress_;
}

void MainFrame::setExpansionDirectory(const std::string& path) {
  expansionDirectory_ = path;
  util::StringUtil::normalizeSeparators(expansionDirectory_);
}

void MainFrame::mountExpansionPack() { FileUtil::registerPackFile((expansionDirectory_ + "/pack.bin").c_str()); }
void MainFrame::unmountExpansionPack() { FileUtil::unregisterPackFile((expansionDirectory_ + "/pack.bin").c_str()); }

int MainFrame::openWebView(const std::string& url, mk::gui::GuiWebViewCallback events) {
  webViewDone_ = false;
  webViewEvents_ = std::move(events);
  if (gui_) {
    gui_->openWebView(url.c_str(), [this](int32_t type, const std::string& text) {
      if (type == mk::gui::kGuiWebViewClosed) webViewDone_ = true;
      // A copy: the callback may open another page, which replaces it.
      const mk::gui::GuiWebViewCallback events = webViewEvents_;
      if (events) events(type, text);
    });
  }
  return 0;
}

void MainFrame::getAppVersion(char* buffer, int length) { purchase::copyAnswerText("bs_999.999.9999", buffer, length); }

void MainFrame::getWorkDirectory(char* buffer, int length) {
  purchase::copyAnswerText(dataRoot_ + "/pw_" + environment_ + "/", buffer, length);
}

void MainFrame::getUserDirectory(char* buffer, int length) { purchase::copyAnswerText(userDirectory(), buffer, length); }

void MainFrame::getServerAddress(char* buffer, int length) { purchase::copyAnswerText(serverAddress(), buffer, length); }

void MainFrame::printLog(const char* format, ...) {
  char line[1024];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(line, sizeof line, format ? format : "", arguments);
  va_end(arguments);
  logPrintf("%s", line);
}

}  // namespace brisk::fw::frame
