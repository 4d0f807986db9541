#include "brisk/fw/frame/hiscoreevent.h"

#include <cstring>
#include <vector>

#include "brisk/fw/frame/logoutput.h"
#include "brisk/fw/frame/mainframe.h"
#include "brisk/fw/util/fileutil.h"
#include "brisk/fw/util/keysettings.h"
#include "brisk/fw/util/secureblock.h"
#include "brisk/fw/util/stringutil.h"

namespace brisk::fw::frame {
namespace {

using util::FileUtil;

constexpr int kFileMode = 0700;
// Larger records would not fit the trailer's 32-bit length.
constexpr size_t kLargestRecord = 0x7FFFFFFF - 64;

}  // namespace

HiScoreEvent::Source HiScoreEvent::mainFrameSource() {
  Source source;
  source.userDirectory = [] {
    const std::shared_ptr<IMainFrame> frame = getMainFrame();
    return frame ? frame->getPlayerFolder() : std::string();
  };
  source.playerId = []() -> std::optional<std::string> {
    if (const hiscore::IHiScore* platform = hiscore::instance()) return platform->getPlayerId();
    return std::nullopt;
  };
  return source;
}

std::string HiScoreEvent::sealKey(const std::optional<std::string>& playerId) {
  std::string key = util::keySettings().hiScoreSealKeyText();
  if (playerId) key += *playerId;
  return key;
}

std::string HiScoreEvent::path(const char* operation) const {
  const std::string folder = source_.userDirectory ? source_.userDirectory() : std::string();
  if (folder.empty()) {
    reportAssertion("fw/frame/HiScoreEvent", 17, nullptr, "path.length() > 0");
    logPrintfWarn("hiscore %s refused: there is no per-user folder\n", operation);
    return {};
  }
  return folder + "/.hiscore";
}

void HiScoreEvent::save(const std::string& record) {
  const std::string target = path("save");
  if (target.empty()) return;
  if (record.size() > kLargestRecord) {
    logPrintfWarn("hiscore save refused: a record of %zu bytes is too long\n", record.size());
    return;
  }
  std::vector<uint8_t> block(fileSize(record.size()), 0);
  std::memcpy(block.data(), record.data(), record.size());
  const std::string key = sealKey(source_.playerId ? source_.playerId() : std::nullopt);
  sealSecureBlock(key.data(), key.size(), block.data(), block.size(), uint32_t(record.size() + 1));

  // The new record replaces the old one only once it is whole on the disk.
  const std::string temporary = target + ".tmp";
  const std::string folder = target.substr(0, target.rfind('/'));
  FileUtil::makeDirectories(folder.c_str(), kFileMode);
  int result = FileUtil::writeFile(temporary.c_str(), block.data(), int64_t(block.size()), kFileMode);
  if (result >= 0) result = FileUtil::sync(temporary.c_str());
  if (result >= 0) result = FileUtil::rename(temporary.c_str(), target.c_str());
  if (result < 0) {
    FileUtil::remove(temporary.c_str());
    logPrintfWarn("hiscore save failed (error: %d); the previous record stays\n", result);
    return;
  }
  FileUtil::sync(folder.c_str());
}

std::string HiScoreEvent::load() {
  const std::string source = path("load");
  if (source.empty()) return {};
  const std::shared_ptr<util::FileBuffer> file = FileUtil::readFile(source.c_str());
  if (!file || size_t(file->size()) < kSecureBlockTrailerBytes) return {};
  uint8_t* data = file->data();
  const size_t size = size_t(file->size());
  const size_t payload = size - kSecureBlockTrailerBytes;
  // The seal's tag covers the enciphered payload only. The trailer's unused bytes must still be the
  // zeros a save writes, and the record must end where the stored length says, followed by nothing
  // but zeros: a file sealed under another player's key or changed anywhere reads as no record.
  const uint8_t* trailer = data + payload;
  for (size_t i = 0; i < 32; ++i)
    if ((i < 16 || i >= 20) && trailer[i] != 0) return {};
  const std::string key = sealKey(source_.playerId ? source_.playerId() : std::nullopt);
  const int64_t stored = openSecureBlock(key.data(), key.size(), data, size);
  if (stored < 1 || size_t(stored - 1) >= payload) return {};
  const size_t length = size_t(stored - 1);
  for (size_t i = length; i < payload; ++i)
    if (data[i] != 0) return {};
  const char* text = reinterpret_cast<const char*>(data);
  return std::string(text, strnlen(text, length));
}

int StorefrontHiScoreService::start(bool logSwitch, const std::string& configuration) {
  hiscore::InitializeRecord record;
  if (!configuration.empty()) {
    if (!listener_) listener_ = std::make_unique<HiScoreEvent>(source_);
    record.configText = configuration;
    record.storage = listener_.get();
    record.applicationId = applicationNumber_;
  }
  const int result = hiscore::initialize(logSwitch, record);
  if (result != 0) {
    hiscore::setLogEnabled(logSwitch);
    if (hiscore::IHiScore* platform = hiscore::instance()) platform->setLogEnabled(logSwitch);
  }
  return result;
}

bool StorefrontHiScoreService::present() const { return hiscore::instance() != nullptr; }

int StorefrontHiScoreService::signIn() { return hiscore::signIn(); }

bool StorefrontHiScoreService::shutdownStep(int waitMs) {
  if (hiscore::finalize(waitMs) == 0) return false;
  listener_.reset();
  return true;
}

}  // namespace brisk::fw::frame
