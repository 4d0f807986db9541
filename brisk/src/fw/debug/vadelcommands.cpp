// The remote debug link's application layer: command tables and dispatch, long messages, and the
// commands KRV gives the running game.
#include <algorithm>
#include <cstring>

#include "brisk/fw/debug/vadelmanager.h"
#include "brisk/fw/frame/logoutput.h"
#include "brisk/fw/util/fileutil.h"
#include "brisk/fw/util/systemconfig.h"

namespace brisk::fw::debug {

namespace {

constexpr char kNextPartText[] = "{{request to send next part of long-message}}";
constexpr int kKeyF1 = 290;
constexpr int kKeyPageUp = 266;
constexpr int kKeyPageDown = 267;
constexpr int32_t kModifierShift = 1;
constexpr int kConfigMode = 0700;

uint32_t getLittle(const uint8_t* p, int bytes) {
  uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = value << 8 | p[i];
  return value;
}

void putLittle(uint8_t* p, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = uint8_t(value >> (8 * i));
}

// A reply text with its terminating NUL.
void answer(std::vector<uint8_t>& reply, const char* text) {
  reply.assign(text, text + std::strlen(text) + 1);
}

// A body read as text: up to its first NUL, never past its end.
std::string bodyText(const uint8_t* body, int size) {
  const char* text = reinterpret_cast<const char*>(body);
  return size > 0 ? std::string(text, strnlen(text, size_t(size))) : std::string();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Long messages

int LongMessage::partCount() const {
  if (partSize <= 0) return 0;
  const size_t count = (data.size() + size_t(partSize) - 1) / size_t(partSize);
  return count == 0 ? 1 : int(count);
}

void LongMessage::reset() {
  name.clear();
  data.clear();
  partSize = 0;
  nextIndex = 0;
}

LongMessage::Feed LongMessage::feed(const std::string& requestName, const uint8_t* body, int size) {
  if (size < int(kPartHeaderBytes) || std::memcmp(body, kMagic, sizeof kMagic) != 0) {
    reset();
    return Feed::NotAPart;
  }
  const uint32_t total = getLittle(body + 4, 4);
  const int size16 = int(getLittle(body + 8, 2));
  const int index = int(getLittle(body + 12, 2));
  const int length = int(getLittle(body + 14, 2));
  if (name.empty() || name != requestName || nextIndex >= partCount()) {
    reset();
    // A part size of 0 would divide by zero; a total over the limit would take any amount of memory.
    if (total > kMaxIncomingBytes || size16 < 1 || size16 > kPartSize) return Feed::Dropped;
    name = requestName;
    data.assign(total, 0);
    partSize = size16;
  }
  const size_t offset = size_t(index) * size_t(partSize);
  if (index >= partCount() || length > size - int(kPartHeaderBytes) || offset + size_t(length) > data.size()) {
    reset();
    return Feed::Dropped;
  }
  if (length > 0) std::memcpy(data.data() + offset, body + kPartHeaderBytes, size_t(length));
  nextIndex = index + 1;
  return nextIndex >= partCount() ? Feed::Complete : Feed::More;
}

std::vector<uint8_t> LongMessage::part(int index) const {
  const size_t offset = size_t(index) * size_t(partSize);
  const size_t length = offset < data.size() ? std::min(data.size() - offset, size_t(partSize)) : 0;
  std::vector<uint8_t> body(kPartHeaderBytes + length);
  std::memcpy(body.data(), kMagic, sizeof kMagic);
  putLittle(body.data() + 4, uint32_t(data.size()), 4);
  putLittle(body.data() + 8, uint32_t(partSize), 2);
  putLittle(body.data() + 10, uint32_t(partCount()), 2);
  putLittle(body.data() + 12, uint32_t(index), 2);
  putLittle(body.data() + 14, uint32_t(length), 2);
  if (length > 0) std::memcpy(body.data() + kPartHeaderBytes, data.data() + offset, length);
  return body;
}

void VadelManager::sendLongMessage(const std::string& name, const void* data, size_t size, ReplyCallback completion) {
  if (size > LongMessage::kMaxOutgoingBytes) {
    logPrintf("[vadel](direct) long message %s not sent: %zu bytes is too large", name.c_str(), size);
    return;
  }
  outgoing_.reset();
  outgoing_.name = name;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  outgoing_.data.assign(bytes, bytes + size);
  outgoing_.completion = std::move(completion);
  outgoing_.partSize = LongMessage::kPartSize;
  outgoing_.generation = ++outgoingGeneration_;
  sendLongPart(outgoing_.generation);
}

void VadelManager::sendLongPart(uint64_t generation) {
  const std::vector<uint8_t> body = outgoing_.part(outgoing_.nextIndex++);
  sendDirect(outgoing_.name, body.data(), int(body.size()),
             [this, generation](const std::string& name, const uint8_t* replyBody, int replySize) {
               // A newer message replaced this one: its acknowledgements go nowhere.
               if (generation != outgoing_.generation) return;
               if (outgoing_.nextIndex < outgoing_.partCount()) {
                 sendLongPart(generation);
               } else if (outgoing_.completion) {
                 const ReplyCallback completion = outgoing_.completion;
                 completion(name, replyBody, replySize);
               }
             });
}

// ---------------------------------------------------------------------------------------------
// Command tables

void VadelManager::addCommand(LinkKind kind, const std::string& name, CommandHandler handler) {
  Link& l = link(kind);
  std::lock_guard<std::mutex> lock(l.commandMutex);
  l.commands.emplace(name, std::move(handler));
}

bool VadelManager::dispatch(LinkKind kind, const std::string& name, const uint8_t* body, int bodySize,
                            std::vector<uint8_t>& reply) {
  Link& l = link(kind);
  CommandHandler handler;
  {
    std::lock_guard<std::mutex> lock(l.commandMutex);
    if (auto found = l.commands.find(name); found != l.commands.end()) handler = found->second;
  }
  if (!name.empty() && name[0] == '_') {
    if (!handler) return false;
    handler(name, body, bodySize, reply);
    return true;
  }
  switch (l.incoming.feed(name, body, bodySize)) {
    case LongMessage::Feed::NotAPart:
      if (!handler) return false;
      handler(name, body, bodySize, reply);
      return true;
    case LongMessage::Feed::More:
      answer(reply, kNextPartText);
      return false;
    case LongMessage::Feed::Complete: {
      const std::vector<uint8_t> data = std::move(l.incoming.data);
      l.incoming.reset();
      if (!handler) return false;
      handler(name, data.data(), int(data.size()), reply);
      return true;
    }
    case LongMessage::Feed::Dropped:
      break;
  }
  return false;
}

void VadelManager::addDirectCommands() {
  auto add = [this](const char* name, std::function<void(const uint8_t*, int, std::vector<uint8_t>&)> run) {
    addCommand(LinkKind::Direct, name,
               [run = std::move(run)](const std::string&, const uint8_t* body, int size, std::vector<uint8_t>& reply) {
                 run(body, size, reply);
               });
  };
  add("STDREQ_Connect", [this](const uint8_t* body, int size, std::vector<uint8_t>& reply) { onConnect(body, size, reply); });
  add("STDREQ_SendCfg", [this](const uint8_t* body, int size, std::vector<uint8_t>& reply) { onSendConfig(body, size, reply); });
  add("STDREQ_GetCfg", [this](const uint8_t*, int, std::vector<uint8_t>& reply) { onGetConfig(reply); });
  add("STDREQ_DelCfg", [this](const uint8_t*, int, std::vector<uint8_t>& reply) { onDeleteConfig(reply); });
  add("STDREQ_Reboot", [this](const uint8_t*, int, std::vector<uint8_t>& reply) { onRebootOrShutdown(1, reply); });
  add("STDREQ_Shutdown", [this](const uint8_t*, int, std::vector<uint8_t>& reply) { onRebootOrShutdown(-1, reply); });
  for (int i = 1; i <= 12; ++i) {
    const std::string name = "F" + std::to_string(i);
    add(name.c_str(), [this, name, key = kKeyF1 + i - 1](const uint8_t* body, int size, std::vector<uint8_t>&) {
      onKeyAction(name, key, body, size);
    });
  }
  add("PAGE_UP", [this](const uint8_t* body, int size, std::vector<uint8_t>&) { onKeyAction("PAGE_UP", kKeyPageUp, body, size); });
  add("PAGE_DOWN",
      [this](const uint8_t* body, int size, std::vector<uint8_t>&) { onKeyAction("PAGE_DOWN", kKeyPageDown, body, size); });
}

// ---------------------------------------------------------------------------------------------
// Commands

void VadelManager::onPing(std::vector<uint8_t>& reply) {
  ++pingsReceived_;
  logPrintf("ping from server cnt = %d\n", pingsReceived_);
  answer(reply, "hage");
}

void VadelManager::onConnect(const uint8_t* body, int size, std::vector<uint8_t>& reply) {
  if (connected_.load()) {
    logPrintf("KRV direct connect is through(already connected)");
    answer(reply, "already");
    return;
  }
  const Peer krv = peer(LinkKind::Direct);
  if (krv.address.family == SocketAddress::kFamilyNone) {
    logPrintf("KRV direct connect failed(KRV address unknown)");
    answer(reply, "ng");
    return;
  }
  directConnectSerial_ = bodyText(body, size);
  directConnectHost_ = krv.address.toString();
  directConnectPending_ = true;
  logPrintf("KRV direct connect success");
  answer(reply, "ok");
}

util::SystemConfig& VadelManager::mainConfig() const {
  return host_.config != nullptr ? *host_.config : util::SystemConfig::main();
}

void VadelManager::configurationChanged() {
  util::SystemConfig& config = mainConfig();
  config.releaseTree();
  config.loadTree();
  if (host_.configurationChanged) host_.configurationChanged();
}

void VadelManager::onSendConfig(const uint8_t* body, int size, std::vector<uint8_t>& reply) {
  using util::FileUtil;
  const std::string path = mainConfig().getPath();
  const std::string content = bodyText(body, size);
  if (FileUtil::makeParentDirectories(path.c_str(), kConfigMode) < 0) {
    logPrintf("brisk.config received from KRV failed (path=%s) * create dir failed", path.c_str());
    answer(reply, "ng");
    return;
  }
  // Written beside the file and renamed over it, so a failed write keeps the old configuration.
  const std::string temporary = path + ".krv";
  if (FileUtil::writeFile(temporary.c_str(), content.data(), int64_t(content.size()), kConfigMode) < 0 ||
      FileUtil::rename(temporary.c_str(), path.c_str()) < 0) {
    FileUtil::remove(temporary.c_str());
    logPrintf("brisk.config received from KRV failed (path=%s)", path.c_str());
    answer(reply, "ng");
    return;
  }
  configurationChanged();
  logPrintf("brisk.config received from KRV success (path=%s)", path.c_str());
  answer(reply, "ok");
}

void VadelManager::onGetConfig(std::vector<uint8_t>& reply) {
  using util::FileUtil;
  const std::string path = mainConfig().getPath();
  if (!FileUtil::exists(path.c_str())) {
    logPrintf("brisk.config get from KRV failed (path=%s) * file not exist", path.c_str());
    answer(reply, "ng");
    return;
  }
  const auto file = FileUtil::readFile(path.c_str());
  if (!file || file->size() <= 0) {
    logPrintf("brisk.config received from KRV failed (path=%s) * file is empty", path.c_str());
    answer(reply, "ng");
    return;
  }
  auto bytes = std::make_shared<std::vector<uint8_t>>(file->data(), file->data() + file->size());
  postTask([this, bytes] {
    sendLongMessage("STDCMD_GetCfg", bytes->data(), bytes->size(), [](const std::string&, const uint8_t* body, int size) {
      logPrintf("brisk.config get from KRV complete (%s)", bodyText(body, size).c_str());
    });
  });
  logPrintf("brisk.config get from KRV success (path=%s)", path.c_str());
  answer(reply, "ok");
}

void VadelManager::onDeleteConfig(std::vector<uint8_t>& reply) {
  using util::FileUtil;
  const std::string path = mainConfig().getPath();
  if (!FileUtil::exists(path.c_str())) {
    logPrintf("brisk.config deleted from KRV already (path=%s)", path.c_str());
    answer(reply, "already");
    return;
  }
  FileUtil::remove(path.c_str());
  configurationChanged();
  logPrintf("brisk.config deleted from KRV success (path=%s)", path.c_str());
  answer(reply, "ok");
}

void VadelManager::onRebootOrShutdown(int request, std::vector<uint8_t>& reply) {
  rebootRequest_.store(request);
  sendLog(request == 1 ? "Reboot from KRV" : "Shutdown from KRV");
  answer(reply, "ok");
}

void VadelManager::onKeyAction(const std::string& name, int32_t key, const uint8_t* body, int size) {
  const std::string modifier = bodyText(body, size);
  logPrintf("KeyAction[%s:%s] from KRV", name.c_str(), modifier.c_str());
  const int32_t modifiers = modifier == "shift" ? kModifierShift : 0;
  if (!host_.queueKey) return;
  host_.queueKey(1, key, modifiers);
  host_.queueKey(0, key, modifiers);
}

}  // namespace brisk::fw::debug
