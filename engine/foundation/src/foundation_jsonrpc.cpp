#include "zu/foundation/jsonrpc.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/foundation/src/foundation_jsonrpc_internal.h"
#include "platform/net/socket.h"
#include "zu/foundation/assert.h"
#include "zu/foundation/jobmanager.h"
#include "zu/foundation/log.h"
#include "zu/foundation/memorybuffer.h"
#include "zu/foundation/socket.h"
#include "zu/foundation/stringutil.h"
#include "zu/foundation/thread.h"
#include "zu/pack/jsonserializer.h"
#include "zu/pack/packapi.h"
#include "zu/pack/packstream.h"
#include "zu/pack/packvar.h"
#include "zu/pack/packwriter.h"

using zu::jsonrpc::Connection;
using zu::jsonrpc::unwrapped;

namespace {

constexpr int kReceiveTimeoutMs = 500;
// A reply that the client does not read within this time is given up.
constexpr int kSendTimeoutMs = 5000;
constexpr size_t kLineCapacity = 1024;
// Header bytes of one HTTP request, all lines together.
constexpr size_t kMaxHeaderBytes = 16384;
// Deep enough that a burst of connections (slow clients opening many) loses no connection attempt; a
// dropped attempt costs its client a second before the system retries.
constexpr int kListenBacklog = 128;

// Only the first four bytes of each entry count.
constexpr char kHttpMethods[8][8] = {"GET ", "POST", "PUT ", "DELETE", "HEAD", "OPTIONS", "TRACE", "CONNECT"};
enum { HTTP_GET = 0, HTTP_POST = 1 };

// The body is the two bytes the length announces: a line feed after them would be read by a client
// that keeps the connection as the start of its next reply.
const char kEmptyHttpReply[] =
    "HTTP/1.1 200 OK\nContent-Length: 2\nContent-Type: text/plain; charset=utf-8\nConnection: close\n\nok";

const uint8_t kEndToken[1] = {zuPackCode::END};

bool jsonrpc_debug_enabled() {
  static const bool enabled = [] {
    const char* value = std::getenv("zuJSONRPC_DEBUG");
    return value && (std::strcmp(value, "1") == 0 || strcasecmp(value, "true") == 0);
  }();
  return enabled;
}

// How a response echoes the request's id.
struct IdEcho {
  enum Kind { NONE, INT, STRING } kind = NONE;
  int32_t value = 0;
  std::string text;
};

void writeId(zuPackWriter& w, const IdEcho& id) {
  switch (id.kind) {
    case IdEcho::INT: w.writeInt(id.value); break;
    case IdEcho::STRING: w.writeString(id.text.c_str()); break;
    default: w.writeNull(); break;
  }
}

void jsonrpc_write_error(zuPackWriter& w, const IdEcho& id, int code, const char* message) {
  w.beginDict(3);
  w.writeKey("jsonrpc");
  w.writeString("2.0");
  w.writeKey("id");
  writeId(w, id);
  w.writeKey("error");
  w.beginDict(2);
  w.writeKey("code");
  w.writeInt(code);
  w.writeKey("message");
  w.writeString(message);
  w.end();
  w.end();
}

void logPack(const char* prefix, const uint8_t* data, size_t size) {
  std::string text;
  zuPackJsonSerializer::dumpToString(text, zuPackVar::fromBytes(data, size), nullptr, false);
  zuLogDebug("%s%s", prefix, text.c_str());
}

void jsonrpc_server_response(Connection& c, const uint8_t* data, size_t size, bool binary) {
  if (!data || size == 0) {
    if (c.http) {
      c.send(kEmptyHttpReply, sizeof kEmptyHttpReply - 1);
    } else {
      const uint8_t zero[4] = {0, 0, 0, 0};
      c.send(zero, sizeof zero);
    }
    return;
  }
  if (jsonrpc_debug_enabled()) logPack("zuJsonRpc: >>> ", data, size);
  if (binary) {
    zu::jsonrpc::sendPacketWithSize(c, data, size, nullptr);
    return;
  }
  std::string text;
  zuPackJsonSerializer::dumpToString(text, zuPackVar::fromBytes(data, size), nullptr, true);
  // The raw framing sends the terminating zero too.
  zu::jsonrpc::sendPacketWithSize(c, text.c_str(), text.size() + (c.http ? 0 : 1), nullptr);
}

// The raw frame of an error reply before dispatch, as jsonrpc_server_error sends it: the size, the JSON
// text and its terminating zero.
std::string errorFrame(int code, const char* message) {
  zuPackWriterInline<256, 16> stream;
  {
    zuPackWriter w(stream);
    jsonrpc_write_error(w, IdEcho(), code, message);
  }
  std::string text;
  zuPackJsonSerializer::dumpToString(text, zuPackVar::fromBytes(stream.data(), size_t(stream.tell())), nullptr, true);
  const uint32_t n = uint32_t(text.size() + 1);
  std::string frame = {char(n), char(n >> 8), char(n >> 16), char(n >> 24)};
  frame.append(text.c_str(), text.size() + 1);
  return frame;
}

void jsonrpc_server_error(Connection& c, int code, const char* message) {
  zuPackWriterInline<256, 16> stream;
  {
    zuPackWriter w(stream);
    jsonrpc_write_error(w, IdEcho(), code, message);
  }
  jsonrpc_server_response(c, stream.data(), size_t(stream.tell()), false);
}

std::string trimmed(const char* begin) {
  while (*begin == ' ' || *begin == '\t') ++begin;
  std::string s(begin);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
  return s;
}

// A Content-Length value in 64 bits, saturated above the cap; -1 when it is negative or no number.
int64_t parseContentLength(const char* text) {
  while (*text == ' ' || *text == '\t') ++text;
  if (*text == '-') return -1;
  if (*text == '+') ++text;
  if (!std::isdigit(static_cast<unsigned char>(*text))) return 0;
  uint64_t value = 0;
  for (; std::isdigit(static_cast<unsigned char>(*text)); ++text) {
    value = value * 10 + uint64_t(*text - '0');
    if (value > zuJsonRpcServer::kMaxPayload) value = zuJsonRpcServer::kMaxPayload + 1;
  }
  return int64_t(value);
}

struct HttpHeader {
  std::string target;
  int64_t contentLength = 0;
  bool tooLarge = false;  // header bytes beyond the cap
  int hostCount = 0;
  std::string host;
  int originCount = 0;
  std::string origin;
  bool hasFetchSite = false;  // Sec-Fetch-Site, which browsers send
  std::string fetchSite;
  bool hasReferer = false;
  std::string referer;
  bool expectsContinue = false;
};

bool isExpectContinue(const char* value) { return strcasecmp(trimmed(value).c_str(), "100-continue") == 0; }

// Reads the request line (whose first four bytes are already read) and the header lines.
void readHttpHeader(Connection& c, const uint8_t first[4], HttpHeader& header) {
  char line[kLineCapacity];
  size_t length = 0;
  for (int i = 0; i < 4; ++i)
    if (first[i] != '\r') line[length++] = char(first[i]);
  size_t total = 4;
  bool firstLine = true;
  for (;;) {
    bool ended = false;
    for (;;) {
      const int b = c.receiveByte();
      if (b < 0 || b == '\n') break;
      if (++total > kMaxHeaderBytes) {
        header.tooLarge = true;
        return;
      }
      if (b == '\r') continue;
      // A longer line keeps its first 1023 bytes.
      if (length < kLineCapacity - 1) line[length++] = char(b);
    }
    line[length] = 0;
    if (firstLine) {
      firstLine = false;
      const char* sp1 = std::strchr(line, ' ');
      if (sp1) {
        const char* start = sp1 + 1;
        const char* sp2 = std::strchr(start, ' ');
        header.target.assign(start, sp2 ? size_t(sp2 - start) : std::strlen(start));
      }
    } else if (length == 0) {
      ended = true;
    } else if (zuStringStartsWithNoCase(line, "Content-Length:")) {
      header.contentLength = parseContentLength(line + 15);
    } else if (zuStringStartsWithNoCase(line, "Host:")) {
      ++header.hostCount;
      header.host = trimmed(line + 5);
    } else if (zuStringStartsWithNoCase(line, "Origin:")) {
      ++header.originCount;
      header.origin = trimmed(line + 7);
    } else if (zuStringStartsWithNoCase(line, "Sec-Fetch-Site:")) {
      header.hasFetchSite = true;
      header.fetchSite = trimmed(line + 15);
    } else if (zuStringStartsWithNoCase(line, "Referer:")) {
      header.hasReferer = true;
      header.referer = trimmed(line + 8);
    } else if (zuStringStartsWithNoCase(line, "Expect:")) {
      header.expectsContinue = isExpectContinue(line + 7);
    }
    if (ended) return;
    length = 0;
  }
}

// Everything that remains to be read, in 256-byte pieces, until a short one.
void discardInput(Connection& c) {
  char piece[256];
  for (int i = 0; i < 4096; ++i)
    if (c.receiveSome(piece, sizeof piece) < ptrdiff_t(sizeof piece)) return;
}

bool isHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  return (c | 0x20) - 'a' + 10;
}

}  // namespace

namespace zu::jsonrpc {

std::atomic<int>& requestDeadlineMs() {
  static std::atomic<int> deadline{10000};
  return deadline;
}

bool Connection::receiveAll(void* data, size_t size) {
  uint8_t* p = static_cast<uint8_t*>(data);
  while (size > 0) {
    const ptrdiff_t n = receiveSome(p, size);
    if (n <= 0) return false;
    p += n;
    size -= size_t(n);
  }
  return true;
}

int Connection::receiveByte() {
  uint8_t b = 0;
  return receiveSome(&b, 1) == 1 ? b : -1;
}

ptrdiff_t Connection::receiveSome(void* data, size_t size) {
  if (receivedAt < received.size()) {
    const size_t n = std::min(size, received.size() - receivedAt);
    std::memcpy(data, received.data() + receivedAt, n);
    receivedAt += n;
    return ptrdiff_t(n);
  }
  if (std::chrono::steady_clock::now() >= deadline) return -1;
  if (collected) {
    // Only what has already arrived: a worker never waits on a client.
    const ptrdiff_t n = platform::net::receiveWaiting(socket, data, size);
    return n == -2 ? -1 : n;
  }
  return platform::net::receiveSome(socket, data, size);
}

bool Connection::send(const void* data, size_t size) { return platform::net::sendAll(socket, data, size); }

int sendPacketWithSize(Connection& c, const void* data, size_t size, const char* mimeType) {
  char header[256];
  size_t headerSize;
  if (c.http) {
    headerSize = size_t(std::snprintf(header, sizeof header,
                                      "HTTP/1.1 200 OK\nContent-Length: %d\nContent-Type: %s; charset=utf-8\nConnection: close\n\n",
                                      int(size),
                                      mimeType ? mimeType : "text/plain"));
  } else {
    const uint32_t n = uint32_t(size);
    const char prefix[4] = {char(n), char(n >> 8), char(n >> 16), char(n >> 24)};
    std::memcpy(header, prefix, sizeof prefix);
    headerSize = sizeof prefix;
  }
  // A reply of one piece goes out with its header in one send: a client that has closed its end still
  // gets it whole (only a second send would meet its reset), and the server has no failure to report.
  if (size <= size_t(kMaxSendPiece)) {
    std::string whole(header, headerSize);
    whole.append(static_cast<const char*>(data), size);
    if (c.send(whole.data(), whole.size())) return 0;
    if (c.http) return -1;
    zuLogError("<send_packet_with_size> is error. (RPCクライアントがソケットを閉じた？)");
    return -2;
  }
  if (!c.send(header, headerSize)) {
    if (c.http) return -1;
    zuLogError("<send_packet_with_size> is error. (RPCクライアントがソケットを閉じた？)");
    return -2;
  }
  const uint8_t* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    const size_t piece = std::min<size_t>(size, kMaxSendPiece);
    if (!c.send(p, piece)) {
      zuLogError("<send_packet_with_size> is error. (RPCクライアントがソケットを閉じた？)");
      return -5;
    }
    p += piece;
    size -= piece;
  }
  return 0;
}

bool isLoopbackHost(const std::string& value) {
  std::string host = value;
  if (!host.empty() && host.front() == '[') {
    const size_t close = host.find(']');
    if (close == std::string::npos) return false;
    const std::string rest = host.substr(close + 1);
    if (!rest.empty() && (rest[0] != ':' || rest.find_first_not_of("0123456789", 1) != std::string::npos))
      return false;
    return host.substr(1, close - 1) == "::1";
  }
  const size_t colon = host.find(':');
  if (colon != std::string::npos) {
    if (host.find_first_not_of("0123456789", colon + 1) != std::string::npos) return false;
    host.resize(colon);
  }
  for (char& ch : host) ch = char(std::tolower(static_cast<unsigned char>(ch)));
  if (host == "localhost" || host == "localhost.") return true;
  in_addr address{};
  if (inet_pton(AF_INET, host.c_str(), &address) != 1) return false;
  return (ntohl(address.s_addr) >> 24) == 127;
}

bool isLoopbackReferer(const std::string& referer) {
  const size_t scheme = referer.find("://");
  if (scheme == std::string::npos) return false;
  const size_t start = scheme + 3;
  const size_t end = referer.find_first_of("/?#", start);
  return isLoopbackHost(referer.substr(start, end == std::string::npos ? std::string::npos : end - start));
}

int httpMethodIndex(const void* first) {
#ifdef TOV_RODUVA
  const int methodCount = 2;  // the older form knows only GET and POST
#else
  const int methodCount = 8;
#endif
  for (int i = 0; i < methodCount; ++i)
    if (std::memcmp(first, kHttpMethods[i], 4) == 0) return i;
  return -1;
}

bool RequestFraming::add(const char* data, size_t size) {
  bytes_.append(data, size);
  if (!whole_) judge();
  return whole_;
}

void RequestFraming::judge() {
  if (bytes_.size() < 4) return;
  const int method = httpMethodIndex(bytes_.data());
  if (method < 0) {
    const uint8_t* b = reinterpret_cast<const uint8_t*>(bytes_.data());
    const uint32_t word = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    whole_ = word == 0 || word > zuJsonRpcServer::kMaxPayload || bytes_.size() - 4 >= word;
    return;
  }
  if (!headerEnd_) {
    // As the header reader counts: every byte but line feeds, from the request line on; a line
    // of carriage returns only is the blank line.
    for (; scanned_ < bytes_.size(); ++scanned_) {
      const char b = bytes_[scanned_];
      if (b == '\n') {
        if (!firstLine_ && lineEmpty_) {
          headerEnd_ = scanned_ + 1;
          break;
        }
        firstLine_ = false;
        lineEmpty_ = true;
        continue;
      }
      if (++headerBytes_ > kMaxHeaderBytes) {
        whole_ = true;  // refused as too large
        return;
      }
      if (b != '\r') lineEmpty_ = false;
    }
    if (!headerEnd_) return;
    if (method == HTTP_POST) judgeHeader();
  }
  whole_ = bytes_.size() >= headerEnd_ + bodySize_;
  wantsContinue_ = wantsContinue_ && !whole_;
}

uint64_t RequestFraming::announcedBytes() const {
  uint64_t announced = bytes_.size();
  if (bytes_.size() >= 4 && httpMethodIndex(bytes_.data()) < 0) {
    const uint8_t* b = reinterpret_cast<const uint8_t*>(bytes_.data());
    const uint32_t word = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    if (word <= zuJsonRpcServer::kMaxPayload) announced = std::max<uint64_t>(announced, 4 + uint64_t(word));
  } else if (headerEnd_) {
    announced = std::max<uint64_t>(announced, headerEnd_ + bodySize_);
  }
  return announced;
}

// The body a POST announces (none when its length is refused) and whether the client waits to be
// asked for it; the lines read as the header reader reads them.
void RequestFraming::judgeHeader() {
  int64_t contentLength = 0;
  bool expectsContinue = false;
  size_t at = bytes_.find('\n') + 1;  // past the request line
  while (at < headerEnd_) {
    const size_t lineEnd = bytes_.find('\n', at);
    std::string line;
    for (size_t i = at; i < lineEnd && line.size() < kLineCapacity - 1; ++i)
      if (bytes_[i] != '\r') line += bytes_[i];
    if (zuStringStartsWithNoCase(line.c_str(), "Content-Length:")) {
      contentLength = parseContentLength(line.c_str() + 15);
    } else if (zuStringStartsWithNoCase(line.c_str(), "Expect:")) {
      expectsContinue = isExpectContinue(line.c_str() + 7);
    }
    at = lineEnd + 1;
  }
  if (contentLength > 0 && uint64_t(contentLength) <= zuJsonRpcServer::kMaxPayload) {
    bodySize_ = uint64_t(contentLength);
    wantsContinue_ = expectsContinue;
  }
}

bool isOwnOrigin(const std::string& origin, int port) {
  if (origin.compare(0, 7, "http://") != 0) return false;
  const std::string host = origin.substr(7);
  if (!isLoopbackHost(host)) return false;
  const size_t colon = host.rfind(':');
  if (colon == std::string::npos || (host[0] == '[' && colon < host.find(']'))) return false;
  return std::atoi(host.c_str() + colon + 1) == port && port > 0;
}

int parseQuery(const char* query, zuPackWriter& out) {
  struct Token {
    bool named = false;
    std::string key, value;
  };
  std::string method, id;
  std::vector<Token> params;
  int kind = 0;  // 0 none yet, 1 positional, 2 named
  int error = 0;

  const char* p = query;
  while (!error) {
    Token token;
    std::string decoded;  // key, '=' and value together, for the length rule
    std::string* part = &token.key;
    while (*p && *p != '&') {
      char ch = *p++;
      if (ch == '%' && isHexDigit(*p)) {
        int v = hexValue(*p++);
        if (isHexDigit(*p)) v = v * 16 + hexValue(*p++);
        // A zero byte would end the texts early; such a query is refused.
        if (v == 0) {
          error = -31980;
          break;
        }
        ch = char(v);
        decoded += ch;
        *part += ch;
        continue;
      }
      decoded += ch;
      if (ch == '=') {
        token.named = true;
        token.value.clear();
        part = &token.value;
        continue;
      }
      *part += ch;
    }
    if (error) break;
    if (decoded.size() >= 512) {
      error = -31980;
      break;
    }
    if (token.named && strcasecmp(token.key.c_str(), "method") == 0) {
      method = token.value.substr(0, 255);
    } else if (token.named && strcasecmp(token.key.c_str(), "id") == 0) {
      id = token.value.substr(0, 63);
    } else if (token.named) {
      if (kind == 1) {
        error = -31979;
        break;
      }
      kind = 2;
      params.push_back(std::move(token));
    } else {
      if (kind == 2) {
        error = -31978;
        break;
      }
      kind = 1;
      params.push_back(std::move(token));
    }
    if (!*p) break;
    ++p;  // the '&'
  }
  if (method.empty()) return -32601;
  if (error) return error;

  out.beginDict(uint32_t(2 + (kind ? 1 : 0) + (id.empty() ? 0 : 1)));
  out.writeKey("jsonrpc");
  out.writeString("2.0");
  if (kind) {
    out.writeKey("params");
    if (kind == 2)
      out.beginDict(uint32_t(params.size()));
    else
      out.beginList(uint32_t(params.size()));
    for (const Token& t : params) {
      if (kind == 2) out.writeKey(zuKey(t.key.c_str(), t.key.size()));
      out.beginValue_();
      out.stream()->writeScalarText(kind == 2 ? t.value.c_str() : t.key.c_str());
    }
    out.end();
  }
  out.writeKey("method");
  out.writeString(method.c_str());
  if (!id.empty()) {
    out.writeKey("id");
    out.writeString(id.c_str());
  }
  out.end();
  return 0;
}

}  // namespace zu::jsonrpc

// ---------------------------------------------------------------------------------------------------

zuJsonRpcServer::zuJsonRpcServer() {
  const zuInternedString echo("system.echo");
  const zuInternedString list("system.listMethods");
  methods_[echo.hash()] = Entry{echo, zuJsonRpcMethod(this, &zuJsonRpcServer::echo_)};
  methods_[list.hash()] = Entry{list, zuJsonRpcMethod(this, &zuJsonRpcServer::listMethods_)};
}

zuJsonRpcServer::~zuJsonRpcServer() {
  std::lock_guard<std::mutex> lock(mutex_);
  methods_.clear();
}

int zuJsonRpcServer::registerMethod(const zuInternedString& name, const zuJsonRpcMethod& method) {
  if (strncasecmp(name.str(), "system.", 7) == 0) {
    zuLogError("Can not register method starts with \"system.\"");
    return -2;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  if (method) {
    auto it = methods_.find(name.hash());
    if (it == methods_.end()) {
      methods_.emplace(name.hash(), Entry{name, method});
    } else {
      it->second.method = method;  // grabs the new callback before releasing the old one
      it->second.name = name;
    }
    return 0;
  }
  auto it = methods_.find(name.hash());
  if (it == methods_.end()) {
    zuLogDebug("<zuJsonRpcServer::registerMethod(%s)> method is not found.", name.str());
    return -1;
  }
  methods_.erase(it);
  return 0;
}

int zuJsonRpcServer::echo_(zuPackStream& output, const zuPackVar& params) {
  zuPackWriter w(output);
  if (params.type() == zuPackTypes::END) {
    w.writeNull();
    return 0;
  }
  std::string text;
  zuPackJsonSerializer::dumpToString(text, params, nullptr, false);
  zuMemoryBuffer::Handle loaded = zuPackJsonSerializer::load(text.c_str(), int64_t(text.size()), false);
  if (!loaded) {
    w.writeNull();
    return 0;
  }
  const uint8_t* data = static_cast<const uint8_t*>(loaded->data());
  w.writePackVar(zuPackVar(data, data + loaded->size(), loaded.get()));
  return 0;
}

int zuJsonRpcServer::listMethods_(zuPackStream& output, const zuPackVar&) {
  zuPackWriter w(output);
  std::lock_guard<std::mutex> lock(mutex_);
  w.beginList(uint32_t(methods_.size()));
  for (const auto& [hash, entry] : methods_) w.writeString(entry.name.str());
  w.end();
  return 0;
}

namespace {
thread_local int servingDepth_s = 0;
}

bool zuJsonRpcServer::servingRequest() { return servingDepth_s > 0; }

int zuJsonRpcServer::invoke_(zuPackStream& output, const zuInternedString& name, const zuPackVar& params) {
  zuJsonRpcMethod method;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = methods_.find(name.hash());
    if (it == methods_.end()) {
      char message[256];
      std::snprintf(message, sizeof message, "<%s>method is not found.", name.str());
      output.write(message, int32_t(std::strlen(message) + 1));
      return -32601;
    }
    method = it->second.method;  // a reference, so a concurrent removal cannot free it while it runs
  }
  ++servingDepth_s;
  const int rc = method(output, params);
  --servingDepth_s;
  if (rc != 0) {
    static const char kFailed[] = "method is failed.";
    output.seek(0);
    output.write(kFailed, int32_t(sizeof kFailed));
  }
  return rc;
}

void zuJsonRpcServer::dispatch_(zuPackWriter& reply, const zuPackVar& requestValue) {
  const zuPackVar request = unwrapped(requestValue);
  IdEcho id;
  if (!request.isDict()) {
    jsonrpc_write_error(reply, id, -32600, "invalid request.");
    return;
  }
  const zuPackVar idValue = request.findValue("id");
  const bool notification = !idValue.cursor();
  if (!notification) {
    const int t = idValue.type();
    if (t == zuPackTypes::INT || t == zuPackTypes::UINT) {
      const uint64_t raw = t == zuPackTypes::INT ? uint64_t(idValue.toInt()) : idValue.toUInt();
      id.kind = IdEcho::INT;
      id.value = int32_t(uint32_t(raw));
      if (id.value < 0) {
        jsonrpc_write_error(reply, id, -32600, "invalid request. (must id >= 0)");
        return;
      }
    } else if (t == zuPackTypes::STRING) {
      id.kind = IdEcho::STRING;
      id.text = idValue.toString("");
    } else if (t != zuPackTypes::NONE) {
      jsonrpc_write_error(reply, id, -32600, "invalid request. <must be isinstance(id, (int, str, None))>");
      return;
    }
  }
  const zuPackVar methodValue = request.findValue("method");
  const char* methodName = methodValue.isString() ? methodValue.toString("") : "";
  if (!*methodName) {
    jsonrpc_write_error(reply, id, -32601, "method not found. (must method != '')");
    return;
  }
  zuPackVar params = request.findValue("params");
  if (!params.cursor()) params = zuPackVar(kEndToken, kEndToken + 1);

  const zuInternedString name(methodName);
  zuPackWriterInline<1024, 16> output;
  const int rc = invoke_(output, name, params);
  const char* outData = reinterpret_cast<const char*>(output.data());
  const size_t outSize = size_t(std::max(0, output.tell()));
  if (rc != 0) {
    // Methods return 0 or a negative code; a positive one is a failure all the same.
    const std::string message(outData, strnlen(outData, outSize));
    jsonrpc_write_error(reply, id, rc, message.c_str());
    return;
  }
  const uint8_t* begin = output.data();
  const uint8_t* end = begin + outSize;
  const bool readable = outSize > 0 && pack_type(begin, end) != zuPackTypes::END && pack_validate(begin, end);
#ifndef TOV_RODUVA
  if (outSize > 0 && !readable) {
    char message[512];
    std::snprintf(message, sizeof message, "RPCメソッド(%s)が不正値を返しました", methodName);
    jsonrpc_write_error(reply, id, -32603, message);
    return;
  }
#endif
  if (notification) return;
  reply.beginDict(3);
  reply.writeKey("jsonrpc");
  reply.writeString("2.0");
  reply.writeKey("id");
  writeId(reply, id);
  reply.writeKey("result");
  // The older form does not report unreadable output; copying such bytes into the reply would
  // corrupt it, so they read as null there.
  if (readable)
    reply.writePackVar(zuPackVar(begin, end));
  else
    reply.writeNull();
  reply.end();
}

namespace {

// Timeouts of an accepted connection; false when the receive timeout cannot be set.
bool prepareSocket(const platform::net::Socket& socket) {
  if (!platform::net::setReceiveTimeout(socket, kReceiveTimeoutMs)) {
    zuASSERT(!"<jsonrpc_server_communicate()> 受信タイムアウトの設定に失敗");
    return false;
  }
  platform::net::setSendTimeout(socket, kSendTimeoutMs);
  // A reply goes out as header and body; neither should wait for the other's acknowledgement.
  platform::net::setNoDelay(socket, true);
  return true;
}

std::chrono::steady_clock::time_point requestDeadlineFromNow() {
  return std::chrono::steady_clock::now() + std::chrono::milliseconds(zu::jsonrpc::requestDeadlineMs().load());
}

// Requests a web page can make the browser send: a fetch marked as coming from another site, or one
// whose Referer names another host. Tools send neither header.
bool isFromAnotherSite(const HttpHeader& header) {
  if (header.hasFetchSite && strcasecmp(header.fetchSite.c_str(), "same-origin") != 0 &&
      strcasecmp(header.fetchSite.c_str(), "none") != 0)
    return true;
  return header.hasReferer && !zu::jsonrpc::isLoopbackReferer(header.referer);
}

}  // namespace

void zuJsonRpcServer::communicate(int socketFd) {
  Connection c;
  c.socket = platform::net::Socket(socketFd);
  c.deadline = requestDeadlineFromNow();
  if (!prepareSocket(c.socket)) return;
  serve_(c);
}

void zuJsonRpcServer::serve_(Connection& c) {
  uint8_t first[4];
  if (!c.receiveAll(first, sizeof first)) {
    jsonrpc_server_error(c, -32600, "invalid request. (socekt error: packet size)");
    return;
  }
  const uint32_t word = uint32_t(first[0]) | uint32_t(first[1]) << 8 | uint32_t(first[2]) << 16 |
                        uint32_t(first[3]) << 24;
  if (word == 0) return;
  c.httpMethod = zu::jsonrpc::httpMethodIndex(first);
  c.http = c.httpMethod >= 0;

  uint64_t payloadSize = word;
  bool binaryRequest = false;
  zuMemoryBuffer::Handle payload;
  zuPackVar root;

  if (c.http) {
    HttpHeader header;
    readHttpHeader(c, first, header);
    if (header.tooLarge) {
      discardInput(c);
      jsonrpc_server_error(c, -32600, "invalid request. (socket error: header too large)");
      return;
    }
    // Two Host (or Origin) headers could pass one check and mean the other.
    if (header.hostCount > 1 || header.originCount > 1) {
      zuLogWarn("<jsonrpc>refused request with %d Host and %d Origin headers", header.hostCount, header.originCount);
      c.send(zu::jsonrpc::kBadRequestReply, sizeof zu::jsonrpc::kBadRequestReply - 1);
      return;
    }
    // Web pages (and names rebound to this address) are kept out: only loopback hosts, only the
    // server's own origin, and nothing a browser marks as coming from another site.
    if ((header.hostCount && !zu::jsonrpc::isLoopbackHost(header.host)) ||
        (header.originCount && !zu::jsonrpc::isOwnOrigin(header.origin, listeningPort()))) {
      zuLogWarn("<jsonrpc>refused request from host \"%s\" origin \"%s\"", header.host.c_str(),
                header.origin.c_str());
      c.send(zu::jsonrpc::kForbiddenReply, sizeof zu::jsonrpc::kForbiddenReply - 1);
      return;
    }
    if (isFromAnotherSite(header)) {
      zuLogWarn("<jsonrpc>refused request from another site (Sec-Fetch-Site \"%s\" Referer \"%s\")",
                header.fetchSite.c_str(), header.referer.c_str());
      c.send(zu::jsonrpc::kForbiddenReply, sizeof zu::jsonrpc::kForbiddenReply - 1);
      return;
    }
    const char* target = header.target.c_str();
    const char* prefix = nullptr;
    const char* folderRoot = nullptr;
#ifdef TOV_RODUVA
    const bool serves = c.httpMethod == HTTP_GET || c.httpMethod == HTTP_POST;
#else
    const bool serves = c.httpMethod == HTTP_GET;
#endif
    if (serves && zu::jsonrpc::matchFolderPrefix(target, &prefix, &folderRoot)) {
      zu::jsonrpc::sendFile(c, target, prefix, folderRoot);
      return;
    }
    if (std::strcmp(target, "/") != 0 && std::strncmp(target, "/?", 2) != 0) {
      discardInput(c);
      c.send(zu::jsonrpc::kNotFoundReply, sizeof zu::jsonrpc::kNotFoundReply - 1);
      return;
    }
    if (c.httpMethod == HTTP_POST) {
      if (header.contentLength <= 0) {
        jsonrpc_server_error(c, -32600, "invalid request. (socket error: packet size)");
        return;
      }
      payloadSize = uint64_t(header.contentLength);
      // A client that asked first sends the body once told to; the accept loop has told it already.
      if (header.expectsContinue && !c.collected && payloadSize <= kMaxPayload)
        c.send(zu::jsonrpc::kContinueReply, sizeof zu::jsonrpc::kContinueReply - 1);
    } else if (c.httpMethod != HTTP_GET) {
      jsonrpc_server_error(c, -32600, "invalid request. (socket error: http method is not supported)");
      return;
    } else if (std::strcmp(target, "/") == 0) {
      jsonrpc_server_error(c, -32601, "server error. (url parse error)");
      return;
    } else {
      zuPackWriterInline<1024, 16> built;
      int rc;
      {
        zuPackWriter w(built);
        rc = zu::jsonrpc::parseQuery(target + 2, w);
      }
      if (rc != 0) {
        jsonrpc_server_error(c, rc, "server error. (url parse error)");
        return;
      }
      if (!zuMemoryBuffer::create(payload, built.data(), uint32_t(built.tell()), 16)) {
        jsonrpc_server_error(c, -32603, "server error.");
        return;
      }
      const uint8_t* data = static_cast<const uint8_t*>(payload->data());
      root = zuPackVar(data, data + payload->size(), payload.get());
      payloadSize = 0;
    }
  }

  if (payloadSize > 0) {
    // Refused before anything is allocated.
    if (payloadSize > kMaxPayload) {
      discardInput(c);
      jsonrpc_server_error(c, -32600, "invalid request. (socket error: packet too large)");
      return;
    }
    if (!zuMemoryBuffer::allocate(payload, uint32_t(payloadSize + 1), 16)) {
      jsonrpc_server_error(c, -32603, "server error.");
      return;
    }
    uint8_t* data = static_cast<uint8_t*>(zuMemoryBuffer::lock(payload));
    if (!data) {
      jsonrpc_server_error(c, -32603, "server error.");
      return;
    }
    const bool whole = c.receiveAll(data, size_t(payloadSize));
    data[payloadSize] = 0;
    zuMemoryBuffer::unlock(payload);
    if (!whole) {
      jsonrpc_server_error(c, -32600, "invalid request. (socket error: recv packet)");
      return;
    }
    if (payloadSize >= 3 && std::memcmp(data, "ZPK", 3) == 0) {
      binaryRequest = true;
      const uint8_t* r = pack_root(data, size_t(payloadSize), nullptr);
      if (r) {
        // Peer bytes are checked whole before any reader walks them.
        if (!pack_validate(r, data + payloadSize)) {
          jsonrpc_server_error(c, -32700, "parse error.");
          return;
        }
        root = zuPackVar(r, data + payloadSize, payload.get());
      }
    } else {
      // The text ends at its first zero byte (clients send one terminating zero).
      const char* text = reinterpret_cast<const char*>(data);
      zuMemoryBuffer::Handle loaded = zuPackJsonSerializer::load(text, int64_t(strnlen(text, size_t(payloadSize))), false, -1);
      if (!loaded) {
        jsonrpc_server_error(c, -32700, "parse error.");
        return;
      }
      payload = loaded;
      const uint8_t* d = static_cast<const uint8_t*>(payload->data());
      root = zuPackVar(d, d + payload->size(), payload.get());
    }
  }

  if (jsonrpc_debug_enabled() && root.cursor()) logPack("zuJsonRpc: <<< ", root.cursor(), size_t(root.end() - root.cursor()));

  const zuPackVar value = unwrapped(root);
  zuPackWriterInline<2048, 16> replyStream;
  if (value.isList()) {
    {
      zuPackWriter w(replyStream);
      w.beginList(uint32_t(std::max<int64_t>(0, value.size())));
      for (zuPackVar e = value.begin(); e.cursor() && pack_type(e.cursor(), e.end()) != zuPackTypes::END; e = e.next())
        dispatch_(w, e);
      w.end();
    }
    jsonrpc_server_response(c, replyStream.data(), size_t(replyStream.tell()), binaryRequest);
  } else if (value.isDict()) {
    if (!value.findValue("id").cursor()) {
      jsonrpc_server_response(c, nullptr, 0, binaryRequest);
      platform::net::Socket closing = std::move(c.socket);
      ::shutdown(closing.fd(), SHUT_RDWR);
      closing.close();
      zuPackWriter w(replyStream);
      dispatch_(w, value);
      return;
    }
    {
      zuPackWriter w(replyStream);
      dispatch_(w, value);
    }
    jsonrpc_server_response(c, replyStream.data(), size_t(replyStream.tell()), binaryRequest);
  } else {
    jsonrpc_server_error(c, -32600, "invalid request.");
  }
  if (c.socket.valid()) ::shutdown(c.socket.fd(), SHUT_RDWR);
}

int zuJsonRpcServer::start(uint32_t address, int port) {
  if (running_.load()) {
    zuLogError("already running server");
    return -2;
  }
  const uint8_t* a = reinterpret_cast<const uint8_t*>(&address);
  zuLogDebug("start JSON-RPC server. (%u.%u.%u.%u:%d)", a[0], a[1], a[2], a[3], port);
  // The debug server answers this machine only.
  if ((ntohl(address) >> 24) != 127) {
    zuLogError("<jsonrpc>refusing to listen on a non-loopback address (%u.%u.%u.%u)", a[0], a[1], a[2], a[3]);
    return -1;
  }
  if (port < 0 || port > 65535) return -1;

  platform::net::SocketAddress where = platform::net::SocketAddress::loopback(uint16_t(port));
  reinterpret_cast<sockaddr_in*>(&where.storage)->sin_addr.s_addr = address;
  std::optional<platform::net::Socket> listener = platform::net::listenTcp(where, kListenBacklog);
  if (!listener) return -1;
  const std::optional<platform::net::SocketAddress> bound = platform::net::localAddress(*listener);

  zuJobManager* jobs = new zuJobManager();
  jobs->initialize("zuJsonRpcServer", 256, 4);

  // Connections whose request is still arriving. This loop collects their bytes without waiting on
  // any one of them and hands a connection to a worker only once its request is whole, its deadline
  // has passed or its client has closed: a slow or silent client never holds a worker.
  struct Pending {
    platform::net::Socket socket;
    zu::jsonrpc::RequestFraming framing;
    std::chrono::steady_clock::time_point deadline;
    bool continueSent = false;
    uint64_t held = 0;     // bytes counted against the cap for this request
    bool refused = false;  // over the cap: answered at once, nothing of it kept
    bool http = false;
    bool ended = false;    // the client closed (or reset) the connection
  };
  std::vector<std::unique_ptr<Pending>> pending;
  // A connection whose client has closed it before its first four bytes gets the fixed packet-size
  // reply from this loop, in one send that never waits, and is closed at once: a client that opens and
  // closes any number of connections costs no worker, no wait and no log line.
  const std::string closedEarlyReply = errorFrame(-32600, "invalid request. (socekt error: packet size)");
  auto answerClosedEarly = [this, &closedEarlyReply](Pending& p) {
    if (jsonrpc_debug_enabled()) zuLogDebug("zuJsonRpc: >>> %s", closedEarlyReply.c_str() + 4);
    platform::net::sendWaiting(p.socket, closedEarlyReply.data(), closedEarlyReply.size());
    ::shutdown(p.socket.fd(), SHUT_RDWR);
    p.socket.close();
    heldBytes_.fetch_sub(p.held);
  };
  // Connections handed over but not yet taken by a worker; whatever is left when the loop ends is closed.
  struct Collected {
    std::string bytes;
    std::chrono::steady_clock::time_point deadline;
    uint64_t held = 0;
    bool refused = false;
    bool http = false;
  };
  std::mutex queuedMutex;
  std::map<int, Collected> queued;

  auto handOver = [&](Pending& p) {
    const int fd = p.socket.release();
    {
      std::lock_guard<std::mutex> lock(queuedMutex);
      queued[fd] = Collected{p.framing.takeBytes(), p.deadline, p.held, p.refused, p.http};
    }
    jobs->enqueue(
        [this, fd, &queuedMutex, &queued](void*) {
          Connection c;
          uint64_t held = 0;
          bool refused = false;
          {
            std::lock_guard<std::mutex> lock(queuedMutex);
            auto it = queued.find(fd);
            if (it == queued.end()) return;
            c.received = std::move(it->second.bytes);
            c.deadline = it->second.deadline;
            held = it->second.held;
            refused = it->second.refused;
            c.http = it->second.http;
            queued.erase(it);
          }
          c.socket = platform::net::Socket(fd);
          c.collected = true;
          if (refused) {
            zuLogWarn("<jsonrpc>refused a request: pending requests hold %llu bytes",
                      static_cast<unsigned long long>(heldBytes_.load()));
            if (c.http) c.send(zu::jsonrpc::kUnavailableReply, sizeof zu::jsonrpc::kUnavailableReply - 1);
            else jsonrpc_server_error(c, -32603, "server error.");
            // What has arrived already is read away, so the close does not reset the reply.
            ::shutdown(c.socket.fd(), SHUT_WR);
            discardInput(c);
          } else {
            serve_(c);
          }
          c.received = std::string();
          heldBytes_.fetch_sub(held);
        },
        nullptr);
  };
  // Counts `more` bytes against the cap; false (nothing counted) when they would pass it.
  auto hold = [this](uint64_t more) {
    uint64_t now = heldBytes_.load();
    do {
      if (now + more > kMaxHeldBytes) return false;
    } while (!heldBytes_.compare_exchange_weak(now, now + more));
    uint64_t peak = heldBytesPeak_.load();
    while (now + more > peak && !heldBytesPeak_.compare_exchange_weak(peak, now + more)) {
    }
    return true;
  };
  // Reads what has arrived; true when the connection goes to a worker.
  auto collect = [&hold](Pending& p) {
    char piece[16384];
    // A bounded number of reads per wake, so one fast sender cannot starve the others.
    for (int i = 0; i < 64; ++i) {
      const ptrdiff_t n = platform::net::receiveWaiting(p.socket, piece, sizeof piece);
      if (n == -2) break;
      if (n <= 0) {  // closed or failed: what there is gets its answer
        p.ended = true;
        return true;
      }
      const bool whole = p.framing.add(piece, size_t(n));
      const uint64_t wanted = p.framing.announcedBytes();
      if (wanted > p.held) {
        if (!hold(wanted - p.held)) {
          p.refused = true;
          p.http = p.framing.bytes().size() >= 4 && zu::jsonrpc::httpMethodIndex(p.framing.bytes().data()) >= 0;
          p.framing = zu::jsonrpc::RequestFraming();
          return true;
        }
        p.held = wanted;
      }
      if (whole) return true;
    }
    if (p.framing.wantsContinue() && !p.continueSent) {
      p.continueSent = true;
      platform::net::sendAll(p.socket, zu::jsonrpc::kContinueReply, sizeof zu::jsonrpc::kContinueReply - 1);
    }
    return false;
  };

  // A stop signals this descriptor, which the loop's wait watches beside the sockets.
  platform::net::Socket wake(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
  {
    std::lock_guard<std::mutex> hold(stopMutex_);
    wakeFd_ = wake.fd();
  }
  stopRequested_.store(0);
  heldBytes_.store(0);
  heldBytesPeak_.store(0);
  running_.store(1);
  listeningPort_.store(bound ? bound->port() : port);

  std::vector<const platform::net::Socket*> watched;
  std::unique_ptr<bool[]> ready;
  size_t readyCapacity = 0;
  while (!stopRequested_.load()) {
    auto now = std::chrono::steady_clock::now();
    // A stop ends the wait through the wake descriptor; the timeout bounds it where that could not
    // be made.
    int timeoutMs = 50;
    watched.assign(1, &*listener);
    for (const auto& p : pending) {
      watched.push_back(&p->socket);
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(p->deadline - now).count();
      timeoutMs = int(std::clamp<int64_t>(left, 0, timeoutMs));
    }
    if (wake.valid()) watched.push_back(&wake);
    if (readyCapacity < watched.size()) {
      readyCapacity = watched.size() * 2;
      ready.reset(new bool[readyCapacity]);
    }
    const int readyCount = platform::net::waitReadableAny(watched.data(), watched.size(), ready.get(), timeoutMs);
    if (readyCount < 0) {
      zuLogError("select() is failed.");
      break;
    }
    now = std::chrono::steady_clock::now();
    for (size_t i = pending.size(); i-- > 0;) {
      Pending& p = *pending[i];
      if ((ready[i + 1] && collect(p)) || now >= p.deadline) {
        if (p.ended && !p.refused && p.framing.bytes().size() < 4)
          answerClosedEarly(p);
        else
          handOver(p);
        pending[i] = std::move(pending.back());
        pending.pop_back();
      }
    }
    if (!ready[0]) continue;
    // Every connection waiting to be accepted, up to a bound per wake.
    for (int i = 0; i < 64; ++i) {
      std::optional<platform::net::Socket> accepted = platform::net::acceptConnection(*listener, 0);
      // A connection reset before it was taken leaves nothing to accept; the loop goes on.
      if (!accepted) break;
      if (!prepareSocket(*accepted)) continue;
      auto p = std::make_unique<Pending>();
      p->socket = std::move(*accepted);
      p->deadline = requestDeadlineFromNow();
      pending.push_back(std::move(p));
    }
  }

  {
    // No stop signals the descriptor once it is closed below.
    std::lock_guard<std::mutex> hold(stopMutex_);
    wakeFd_ = -1;
  }
  listeningPort_.store(0);
  pending.clear();
  jobs->stop();
  jobs->destroy();
  delete jobs;
  {
    std::lock_guard<std::mutex> lock(queuedMutex);
    for (auto& [fd, collected] : queued) platform::net::Socket closing(fd);
    queued.clear();
  }
  ::shutdown(listener->fd(), SHUT_RDWR);
  listener->close();
  zuLogDebug("stop JSON-RPC server.");
  {
    std::lock_guard<std::mutex> hold(stopMutex_);
    running_.store(0);
  }
  loopEnded_.notify_all();
  return 0;
}

void zuJsonRpcServer::stop() {
  std::unique_lock<std::mutex> hold(stopMutex_);
  while (running_.load()) {
    stopRequested_.store(1);
    if (wakeFd_ >= 0) {
      const uint64_t one = 1;
      [[maybe_unused]] const ssize_t written = ::write(wakeFd_, &one, sizeof one);
    }
    // The loop ends within one wait of the flag; the bound is for a loop that has not yet reached its
    // first wait (a start that reset the flag after this one set it).
    loopEnded_.wait_for(hold, std::chrono::milliseconds(30), [this] { return running_.load() == 0; });
  }
}

// ---------------------------------------------------------------------------------------------------

bool zuJsonRpcListener::start(int port, bool forced) {
  if (thread_.joinable() || server_.isRunning()) return false;
  finished_.store(false);
  zuThread::start(thread_, [this, port, forced] { run(port, forced); });
  return true;
}

void zuJsonRpcListener::run(int firstPort, bool forced) {
  zuThread::setName(zuThread::current(), "tovJsonRpc");
  uint32_t address = zuSocket::resolveIPv4("localhost");
  if ((ntohl(address) >> 24) != 127) address = htonl(INADDR_LOOPBACK);
  const int attempts = forced ? 1 : kPortAttempts;
  for (int i = 0; i < attempts && !stopping_.load(); ++i) {
    const int port = firstPort + i;
    if (port > 65535) break;
    port_.store(port);
    const int rc = server_.start(address, port);
    port_.store(0);
    if (rc == 0 || rc == -2) break;
  }
  finished_.store(true);
}

int zuJsonRpcListener::waitForPort(int timeoutMs) {
  for (int waited = 0; waited < timeoutMs && !finished_.load(); waited += 5) {
    if (server_.isRunning() && server_.listeningPort() != 0) return server_.listeningPort();
    zuThread::sleepMilliseconds(5);
  }
  return port();
}

int zuJsonRpcListener::port() const {
  return server_.isRunning() ? server_.listeningPort() : 0;
}

void zuJsonRpcListener::stop() {
  if (!thread_.joinable()) return;
  stopping_.store(true);
  while (!finished_.load()) {
    server_.stop();
    // The thread marks its end right after the server's loop has returned.
    if (!finished_.load()) zuThread::sleepMilliseconds(1);
  }
  thread_.join();
  stopping_.store(false);
}
