// The content client's account key: kept in memory and in one file per server in the user folder,
// fetched from the server when there is no valid file.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "brisk/fw/client/clientconnection.h"
#include "brisk/fw/client/clientfile.h"
#include "brisk/fw/client/purchaseapplication.h"
#include "brisk/fw/util/bigendian.h"
#include "brisk/fw/util/openflags.h"
#include "platform/os/file.h"

namespace brisk::fw::client {

namespace {

constexpr int kPathBytes = 1024;
constexpr uint32_t kCommandKeyRequest = 6;
constexpr uint32_t kCommandKeyReply = 7;
constexpr size_t kKeyRequestPayload = 4;
constexpr int kKeyRequestTries = 5;

// File layout.
constexpr size_t kFileKeyId = 128;
constexpr size_t kFileKeyCheck = 144;
constexpr size_t kFileExtra = 160;

// A host that could lead the file name out of the system folder.
bool hostNamesAnotherFolder(const std::string& host) {
  return host.find('/') != std::string::npos || host.find('\\') != std::string::npos ||
         host.find("..") != std::string::npos;
}

void accountRecord(const AccountKey& key, uint32_t extra, uint8_t record[kAccountFileBytes]) {
  std::memset(record, 0, kAccountFileBytes);
  std::memcpy(record, key.payloadKey, kPayloadKeyBytes);
  std::memcpy(record + kFileKeyId, key.keyId, 16);
  std::memcpy(record + kFileKeyCheck, key.keyCheck, 16);
  util::putBig32(record + kFileExtra, extra);
}

// A key in a server reply's payload: id, check, then the payload key.
AccountKey keyFromPayload(const uint8_t* payload) {
  AccountKey key;
  std::memcpy(key.keyId, payload, 16);
  std::memcpy(key.keyCheck, payload + 16, 16);
  std::memcpy(key.payloadKey, payload + 32, kPayloadKeyBytes);
  return key;
}

}  // namespace

bool ClientConnection::hasAccountKey() const {
  static constexpr uint8_t kZero[16] = {};
  return std::memcmp(accountKey_.keyId, kZero, 16) != 0 || std::memcmp(accountKey_.keyCheck, kZero, 16) != 0;
}

void ClientConnection::forgetAccountKey() {
  accountKey_ = AccountKey();
  accountExtra_ = 0;
}

int ClientConnection::getPayloadKey(const uint8_t keyId[16], uint8_t out[kPayloadKeyBytes]) {
  if (std::memcmp(keyId, accountKey_.keyId, 16) == 0) {
    std::memcpy(out, accountKey_.payloadKey, kPayloadKeyBytes);
    return 0;
  }
  log("********************* ERROR\n");
  std::memset(out, 0, kPayloadKeyBytes);
  return -1;
}

int ClientConnection::accountFilePath(std::string& path) {
  std::string host;
  splitServer(serverSetting(), host, basePort_);
  if (hostNamesAnotherFolder(host)) return kErrorAccountFile;
  char name[kPathBytes];
  if (basePort_ == clientSettings().basePort)
    std::snprintf(name, sizeof name, "/system/account.%s.dat", host.c_str());
  else
    std::snprintf(name, sizeof name, "/system/account.%s_%05d.dat", host.c_str(), basePort_);
  path = purchase::userFolderOf(application_) + name;
  return 0;
}

int ClientConnection::loadAccountFile() {
  if (application_ == nullptr) return kErrorAccountFile;
  std::string path;
  if (accountFilePath(path) < 0) return kErrorAccountFile;
  const int handle = clientOpen(path.c_str(), util::kCrtReadBinary, 0);
  if (handle < 0) return kErrorAccountFile;
  log("rd-open <%s> success\n", path.c_str());
  // One byte more than a record: a longer file is not an account file.
  uint8_t record[kAccountFileBytes + 1];
  size_t have = 0;
  while (have < sizeof record) {
    const int n = clientRead(handle, record + have, int(sizeof record - have));
    if (n <= 0) break;
    have += size_t(n);
  }
  clientClose(handle);
  if (have != kAccountFileBytes) return kErrorAccountFile;
  AccountKey key;
  std::memcpy(key.payloadKey, record, kPayloadKeyBytes);
  std::memcpy(key.keyId, record + kFileKeyId, 16);
  std::memcpy(key.keyCheck, record + kFileKeyCheck, 16);
  if (!isValidAccountKey(key)) return kErrorAccountFile;
  log("read userkey on storage success\n");
  accountKey_ = key;
  accountExtra_ = util::getBig32(record + kFileExtra);
  return 0;
}

int ClientConnection::storeAccountFile(const uint8_t record[kAccountFileBytes]) {
  if (application_ == nullptr) return kErrorAccountFile;
  std::string path;
  if (accountFilePath(path) < 0) return kErrorAccountFile;
  std::string native;
  if (!toNativePath(path.c_str(), native)) return kErrorAccountFile;
  // Replaced whole through a temporary file: a failed or interrupted write keeps the old key.
  if (!platform::os::replaceFile(native, record, kAccountFileBytes)) {
    log("wr-open <%s> error\n", path.c_str());
    return kErrorAccountFile;
  }
  clientChangeMode(path.c_str(), purchase::fileModeOf(application_));
  log("wr-open <%s> success\n", path.c_str());
  log("write userkey on storage success\n");
  return 0;
}

int ClientConnection::storeServerKey(const uint8_t* keyPayload) {
  const AccountKey key = keyFromPayload(keyPayload);
  uint8_t record[kAccountFileBytes];
  accountRecord(key, 0, record);
  if (storeAccountFile(record) < 0) return kErrorAccountFile;
  accountKey_ = key;
  accountExtra_ = 0;
  return 0;
}

int ClientConnection::readUserKeyStorage(uint16_t port) {
  if (hasAccountKey()) {
    log("adata is null?\n");
    return 0;
  }
  if (loadAccountFile() == 0) return 0;
  log("*** readUserKeyStorage() error occured\n");
  return requestAccountKey(port);
}

int ClientConnection::requestAccountKey(uint16_t port) {
  alignas(8) uint8_t request[kPacketMaxBytes] = {};
  util::putBig32(request + kPacketCommand, kCommandKeyRequest);
  std::memset(request + kPacketHeaderBytes, 0, kKeyRequestPayload);
  const int length = sealPacket(request, this);
  alignas(8) uint8_t reply[kPacketMaxBytes];
  const ClientSettings& settings = clientSettings();
  int received = kErrorNoReply;
  for (int attempt = 1; attempt <= kKeyRequestTries; ++attempt) {
    if (length <= 0 || sendPacket(request, size_t(length), port) < 0) {
      log("sendto error %d %d", -1, errno);
      return kErrorSend;
    }
    received = awaitPacket(reply, port, settings.keyWaitMs + (attempt - 1) * settings.keyRetryAddMs);
    if (received != kErrorNoReply) break;
    if (attempt == kKeyRequestTries) {
      log("waitPacket error <%d> trycount = %d\n", received, attempt);
      return kErrorNoReply;
    }
  }
  if (received <= 0) {
    log("recvfrom error <%d>\n", received);
    return kErrorReceive;
  }
  if (openPacket(reply, size_t(received), this) != 0) {
    log("decrypt error\n");
    return kErrorOpen;
  }
  const int32_t status = int32_t(util::getBig32(reply + kPacketStatus));
  if (status < 0) {
    log("server error %d\n", status);
    return kErrorKeyReply;
  }
  if (util::getBig32(reply + kPacketCommand) != kCommandKeyReply) {
    log("wrong packet\n");
    return kErrorKeyReply;
  }
  if (!isValidAccountKey(keyFromPayload(reply + kPacketHeaderBytes))) {
    log("account data error\n");
    return kErrorKeyReply;
  }
  return storeServerKey(reply + kPacketHeaderBytes) < 0 ? kErrorKeyStore : 0;
}

}  // namespace brisk::fw::client
