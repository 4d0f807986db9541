#include "brisk/fw/client/clientconnection.h"

#include <netdb.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "brisk/fw/client/purchaseapplication.h"
#include "brisk/fw/util/bigendian.h"
#include "brisk/fw/util/md5.h"
#include "platform/os/clock.h"

namespace brisk::fw::client {

namespace {

using util::getBig32;
using util::putBig32;

constexpr int kServerBytes = 256;

int64_t millisecondsNow() { return platform::os::performanceCounter() / 1000000; }

int32_t packetStatus(const uint8_t* packet) { return int32_t(getBig32(packet + kPacketStatus)); }

bool sameAddress(const platform::net::SocketAddress& a, const platform::net::SocketAddress& b) {
  if (a.storage.ss_family != b.storage.ss_family || a.port() != b.port()) return false;
  if (a.storage.ss_family == AF_INET) {
    return std::memcmp(&reinterpret_cast<const sockaddr_in&>(a.storage).sin_addr,
                       &reinterpret_cast<const sockaddr_in&>(b.storage).sin_addr, sizeof(in_addr)) == 0;
  }
  return std::memcmp(&reinterpret_cast<const sockaddr_in6&>(a.storage).sin6_addr,
                     &reinterpret_cast<const sockaddr_in6&>(b.storage).sin6_addr, sizeof(in6_addr)) == 0;
}

void setPort(platform::net::SocketAddress& address, uint16_t port) {
  if (address.storage.ss_family == AF_INET)
    reinterpret_cast<sockaddr_in&>(address.storage).sin_port = htons(port);
  else
    reinterpret_cast<sockaddr_in6&>(address.storage).sin6_port = htons(port);
}

}  // namespace

ClientSettings& clientSettings() {
  static ClientSettings settings;
  return settings;
}

void setTransport(bool tcpMode) { processClientConnection().setTransport(tcpMode); }

void ClientConnection::log(const char* format, ...) {
  if (application_ == nullptr) return;
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  application_->printLog("%s", text);
}

std::string ClientConnection::serverSetting() const {
  if (application_ == nullptr) return clientSettings().builtInServerHost;
  char text[kServerBytes];
  application_->getServerAddress(text, sizeof text);
  return text;
}

void ClientConnection::splitServer(const std::string& setting, std::string& host, uint16_t& port) {
  const size_t colon = setting.find(':');
  host = setting.substr(0, colon);
  port = 0;
  if (colon != std::string::npos) port = uint16_t(std::strtoul(setting.c_str() + colon + 1, nullptr, 10));
  if (port == 0) port = clientSettings().basePort;
}

void ClientConnection::readBasePort() {
  std::string host;
  splitServer(serverSetting(), host, basePort_);
}

void ClientConnection::setTransport(bool tcpMode) {
  if (tcpMode_.exchange(tcpMode, std::memory_order_acq_rel) != tcpMode)
    recreateSocket_.store(true, std::memory_order_release);
}

int ClientConnection::resolveServer(const std::string& host) {
  std::vector<platform::net::SocketAddress> found;
  if (platform::net::resolveAll(host, found, AI_ADDRCONFIG) != 0) return -1;
  if (found.empty()) return -2;
  for (const platform::net::SocketAddress& address : found) {
    if (address.storage.ss_family != AF_INET && address.storage.ss_family != AF_INET6) continue;
    serverAddress_ = address;
    serverFamily_ = address.storage.ss_family == AF_INET6 ? 1 : 0;
    return 1;
  }
  return -3;
}

int ClientConnection::prepareSocket() {
  if (recreateSocket_.exchange(false, std::memory_order_acq_rel)) closeSocket();
  if (serverFamily_ < 0) {
    std::string host;
    splitServer(serverSetting(), host, basePort_);
    if (resolveServer(host) < 0) return kErrorServerUnknown;
  }
  if (socket_.valid()) return 0;
  if (serverFamily_ < 0) return kErrorNoSocket;
  const int family = serverFamily_ == 1 ? AF_INET6 : AF_INET;
  socket_ = platform::net::Socket(
      ::socket(family, (tcpMode() ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC, 0));
  return socket_.valid() ? 0 : kErrorNoSocket;
}

void ClientConnection::closeSocket() {
  socket_.close();
  connected_ = false;
  connectedPort_ = 0;
}

void ClientConnection::forgetServer() {
  closeSocket();
  serverFamily_ = -1;
  requestCounter_ = 0;
  forgetAccountKey();
}

void ClientConnection::resetSocket() {
  closeSocket();
  if (serverFamily_ < 0) return;
  const int family = serverFamily_ == 1 ? AF_INET6 : AF_INET;
  socket_ = platform::net::Socket(
      ::socket(family, (tcpMode() ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC, 0));
}

uint16_t ClientConnection::choosePort() {
  uint8_t input[16];
  const int64_t now = platform::os::unixTimeNanoseconds();
  const uint32_t counter = ++requestCounter_;
  std::memcpy(input, &now, 8);
  std::memcpy(input + 8, &randomValue_, 4);
  std::memcpy(input + 12, &counter, 4);
  util::Md5 md5;
  util::md5UpdateAll(md5, input, sizeof input);
  uint8_t digest[16];
  md5.final(digest);
  const uint32_t value = (uint32_t(digest[0]) | uint32_t(digest[1]) << 8 | uint32_t(digest[2]) << 16 |
                          uint32_t(digest[3]) << 24) & 0x7fffffffu;
  return uint16_t(basePort_ + value % kServerPorts);
}

int ClientConnection::connectTo(uint16_t port, int& error) {
  platform::net::SocketAddress to = serverAddress_;
  setPort(to, port);
  // A connect that takes longer than a request's wait counts as failed.
  std::optional<platform::net::Socket> connected = platform::net::connectTcp(to, clientSettings().requestWaitMs);
  if (!connected) {
    error = errno != 0 ? errno : ETIMEDOUT;
    log("connect error %d port = %d\n", error, port);
    return -1;
  }
  socket_ = std::move(*connected);
  connected_ = true;
  connectedPort_ = port;
  log("connect success \n");
  return 0;
}

int ClientConnection::sendOnce(const uint8_t* data, size_t length, uint16_t port, int& error) {
  error = 0;
  if (!tcpMode()) {
    platform::net::SocketAddress to = serverAddress_;
    setPort(to, port);
    if (platform::net::sendDatagram(socket_, to, data, length)) return int(length);
    error = errno;
    return -1;
  }
  if ((!connected_ || connectedPort_ != port) && connectTo(port, error) < 0) return -1;
  // The length and the packet in one send: apart, the packet would wait for the length's
  // acknowledgement.
  uint8_t frame[4 + kPacketMaxBytes];
  putBig32(frame, uint32_t(length));
  std::memcpy(frame + 4, data, length);
  if (platform::net::sendAll(socket_, frame, 4 + length)) return int(length);
  error = errno;
  log("sendt error %d %d\n", -1, error);
  return -1;
}

int ClientConnection::sendPacket(const uint8_t* data, size_t length, uint16_t port) {
  if (!socket_.valid() || length > kPacketMaxBytes) return -1;
  int error = 0;
  int sent = sendOnce(data, length, port, error);
  if (sent < 0 && error == EPIPE) {
    // The peer went away: a fresh socket, and the connect or send once more.
    resetSocket();
    if (!socket_.valid()) return -1;
    sent = sendOnce(data, length, port, error);
  }
  if (sent < 0) errno = error;
  return sent;
}

int ClientConnection::receiveExactly(uint8_t* buffer, size_t length) {
  size_t have = 0;
  while (have < length) {
    // A peer that stops mid-frame is given one request's wait for the rest.
    if (platform::net::waitReadable(socket_, clientSettings().requestWaitMs) <= 0) return -1;
    const ptrdiff_t n = platform::net::receiveSome(socket_, buffer + have, length - have);
    if (n == 0) errno = ECONNRESET;
    if (n <= 0) return -1;
    have += size_t(n);
  }
  return 0;
}

int ClientConnection::receiveFrame(uint8_t* buffer) {
  uint8_t prefix[4];
  if (receiveExactly(prefix, sizeof prefix) < 0) {
    std::printf("recv_l winsock error = %d\n", errno);
    closeSocket();
    return kErrorReceive;
  }
  const uint32_t length = getBig32(prefix);
  if (length > kPacketMaxBytes) {
    log("recv data size error %u/%zu\n", length, kPacketMaxBytes);
    // The rest of the stream cannot be framed any more.
    closeSocket();
    return kErrorOpen;
  }
  if (receiveExactly(buffer, length) < 0) {
    std::printf("recv_l winsock error = %d\n", errno);
    closeSocket();
    return kErrorReceive;
  }
  return int(length);
}

int ClientConnection::awaitPacket(uint8_t* buffer, uint16_t port, int timeoutMs) {
  const int64_t deadline = millisecondsNow() + timeoutMs;
  platform::net::SocketAddress expected = serverAddress_;
  setPort(expected, port);
  for (;;) {
    const int64_t left = deadline - millisecondsNow();
    const int ready = platform::net::waitReadableOrError(socket_, left > 0 ? int(left) : 0);
    if (ready == 0) return kErrorNoReply;
    if (ready < 0) return kErrorReceive;
    if (tcpMode()) return receiveFrame(buffer);
    platform::net::SocketAddress from;
    const ptrdiff_t n = platform::net::receiveDatagram(socket_, datagram_.data(), datagram_.size(), &from);
    if (n < 0) return kErrorReceive;
    // Only the server's port may answer; anything else is passed over while the wait goes on.
    if (!sameAddress(from, expected)) continue;
    std::memcpy(buffer, datagram_.data(), std::min(size_t(n), kPacketMaxBytes));
    return int(n);
  }
}

void ClientConnection::clearHeaders() {
  for (uint8_t* packet : {sendBuffer_, receiveBuffer_}) {
    std::memset(packet, 0, 29);
    std::memset(packet + 32, 0, 32);
  }
}

int ClientConnection::takeReply(uint8_t* packet, int received, uint32_t expectedReply) {
  if (received < 0 || openPacket(packet, size_t(received), this) != 0) return kErrorOpen;
  if (getBig32(packet + kPacketCommand) != expectedReply) return kOtherReply;
  const int32_t status = packetStatus(packet);
  if (status < 0) {
    log("server error at response %d\n", status);
    return status;
  }
  return kExchangeSuccess;
}

void ClientConnection::attachSocket(platform::net::Socket socket, const platform::net::SocketAddress& server,
                                    bool tcp) {
  closeSocket();
  tcpMode_.store(tcp, std::memory_order_release);
  recreateSocket_.store(false, std::memory_order_release);
  socket_ = std::move(socket);
  serverAddress_ = server;
  serverFamily_ = server.storage.ss_family == AF_INET6 ? 1 : 0;
  connected_ = tcp;
  connectedPort_ = tcp ? server.port() : 0;
}

int ClientConnection::exchangeRequest(uint32_t expectedReply) {
  if (!initialised()) return kErrorNotInitialised;
  if (const int prepared = prepareSocket(); prepared < 0) return prepared;
  if (!socket_.valid()) return kErrorNotInitialised;
  const uint16_t port = choosePort();
  if (!hasAccountKey()) log("initialize user key <%d>\n", readUserKeyStorage(port));
  if (!isValidAccountKey(accountKey_)) return kErrorNoAccountKey;
  std::memcpy(sendBuffer_ + kPacketKeyId, accountKey_.keyId, 16);
  std::memcpy(sendBuffer_ + kPacketKeyCheck, accountKey_.keyCheck, 16);
  const int length = sealPacket(sendBuffer_, this);
  const ClientSettings& settings = clientSettings();
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int sent = length > 0 ? sendPacket(sendBuffer_, size_t(length), port) : -1;
    if (sent < 0) {
      log("result <%d> %d\n", sent, errno);
      return kErrorSend;
    }
    const int wait = settings.requestWaitMs + attempt * settings.requestRetryAddMs;
    for (;;) {
      const int received = awaitPacket(receiveBuffer_, port, wait);
      if (received == kErrorNoReply) break;
      if (received < 0) return received == kErrorOpen ? kErrorOpen : kErrorReceive;
      const int reply = takeReply(receiveBuffer_, received, expectedReply);
      // A late reply to an earlier request: dropped, and the wait starts over.
      if (reply != kOtherReply) return reply;
    }
  }
  return kErrorNoReply;
}

}  // namespace brisk::fw::client
