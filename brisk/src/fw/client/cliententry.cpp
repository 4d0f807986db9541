#include "brisk/fw/client/cliententry.h"

#include <cstring>

#include "brisk/fw/client/contentclient.h"
#include "brisk/fw/util/bigendian.h"

namespace brisk::fw::client {

namespace {

// Who posted the running request (two entry points share command 74).
enum Entry : int {
  kEntryCheckServer = 1,
  kEntryLink,
  kEntryUnlink,
  kEntryList,
  kEntryTransfer,
  kEntryCheckCode,
};

constexpr uint32_t kCommandCheck = 0;
constexpr uint32_t kCommandLink = 70;
constexpr uint32_t kCommandUnlink = 72;
constexpr uint32_t kCommandTransfer = 74;
constexpr uint32_t kCommandList = 76;
constexpr int32_t kStatusUnknownCode = -88;

// One step of an entry point's request: true with `result` set when the call hands out a result
// (the request is then over), false when the caller should call again.
bool stepRequest(Entry entry, uint32_t command, const char* text, int& result) {
  ContentClient& client = ContentClient::instance();
  if (!client.started()) {
    result = kEntryNotStarted;
    return true;
  }
  if (client.currentCommand >= 0 && client.callState != ContentClient::kIdle &&
      (client.currentCommand != int32_t(command) || client.owner != entry)) {
    result = kEntryBusy;
    return true;
  }
  switch (client.callState) {
    case ContentClient::kIdle: {
      ClientConnection& connection = client.connection();
      connection.clearHeaders();
      client.clearResult();
      client.currentCommand = int32_t(command);
      client.expectedReply = command + 1;
      client.owner = entry;
      uint8_t* packet = connection.sendBuffer();
      util::putBig32(packet + kPacketCommand, command);
      // The whole payload is written: nothing of an earlier request goes out again.
      uint8_t* payload = packet + kPacketHeaderBytes;
      std::memset(payload, 0, packetPayloadLength(command));
      if (text != nullptr) std::memcpy(payload, text, strnlen(text, kEntryTextBytes));
      client.postOperation(ContentClient::kExchangeOperation);
      client.callState = ContentClient::kRunning;
      return false;
    }
    case ContentClient::kRunning:
      if (client.result() != 0) client.callState = ContentClient::kDone;
      return false;
    default:
      result = client.result();
      return true;
  }
}

const uint8_t* replyPayload() { return ContentClient::instance().connection().receiveBuffer() + kPacketHeaderBytes; }

// The request is over: the client is free for the next one.
int finish(int result) {
  ContentClient::instance().endCall();
  return result;
}

// A transfer reply's key replaces the client's when it is valid; -8 when its file cannot be written.
int keepTransferredKey() {
  AccountKey key;
  const uint8_t* payload = replyPayload();
  std::memcpy(key.keyId, payload, 16);
  std::memcpy(key.keyCheck, payload + 16, 16);
  std::memcpy(key.payloadKey, payload + 32, kPayloadKeyBytes);
  if (!isValidAccountKey(key)) return 0;
  return ContentClient::instance().connection().storeServerKey(payload);
}

int simpleRequest(Entry entry, uint32_t command, const char* text) {
  int result = 0;
  if (!stepRequest(entry, command, text, result)) return 0;
  return result == kEntryNotStarted || result == kEntryBusy ? result : finish(result);
}

}  // namespace

int checkServer() { return simpleRequest(kEntryCheckServer, kCommandCheck, nullptr); }

int linkExternalAccount(const char* text) { return simpleRequest(kEntryLink, kCommandLink, text); }

int unlinkExternalAccount(const char* text) { return simpleRequest(kEntryUnlink, kCommandUnlink, text); }

int listLinkedAccounts(char* first, char* second, char* third, char* fourth) {
  int result = 0;
  if (!stepRequest(kEntryList, kCommandList, nullptr, result)) return 0;
  if (result == kEntryNotStarted || result == kEntryBusy) return result;
  if (result > 0) {
    char* outputs[4] = {first, second, third, fourth};
    for (int i = 0; i < 4; ++i)
      if (outputs[i] != nullptr) std::memcpy(outputs[i], replyPayload() + i * kEntryTextBytes, kEntryTextBytes);
    result = 4;
  }
  return finish(result);
}

int transferAccount(const char* text) {
  int result = 0;
  if (!stepRequest(kEntryTransfer, kCommandTransfer, text, result)) return 0;
  if (result == kEntryNotStarted || result == kEntryBusy) return result;
  if (result > 0) {
    ContentClient& client = ContentClient::instance();
    // The account moved here: its data starts over from the first version.
    setVersionField(client.versions().app, kDefaultAppVersion);
    client.versionFiles().writeVersionFile(client.versions());
    if (keepTransferredKey() < 0) result = kErrorAccountFile;
  }
  return finish(result);
}

int checkTransferCode(const char* text, int* valid) {
  int result = 0;
  if (!stepRequest(kEntryCheckCode, kCommandTransfer, text, result)) return 0;
  if (result == kEntryNotStarted || result == kEntryBusy) return result;
  if (result > 0) {
    if (valid != nullptr) *valid = 1;
    // A key the server sent with the answer is kept, as a transfer would keep it.
    keepTransferredKey();
  } else {
    if (valid != nullptr) *valid = 0;
    if (result == kStatusUnknownCode) result = 1;
  }
  return finish(result);
}

}  // namespace brisk::fw::client
