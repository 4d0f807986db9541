#pragma once

// Pieces of the debug server shared by its source files (server, file serving, client) and its tests.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/net/socket.h"
#include "zu/pack/packvar.h"

class zuPackWriter;

namespace zu::jsonrpc {

// One accepted connection: its socket, its transport and the moment by which the request must have
// arrived (a slow client cannot hold a worker longer than that). A connection the accept loop has
// collected carries the bytes that arrived; reads take those first and never wait on the socket.
struct Connection {
  platform::net::Socket socket;
  bool http = false;
  int httpMethod = -1;  // index into the method table
  std::chrono::steady_clock::time_point deadline;
  bool collected = false;
  std::string received;
  size_t receivedAt = 0;

  // Exactly `size` bytes; false on failure, timeout, end of stream or a passed deadline.
  bool receiveAll(void* data, size_t size);
  // One byte, or -1.
  int receiveByte();
  // One receive of at most `size` bytes: the count, 0 or -1 as platform::net::receiveSome.
  ptrdiff_t receiveSome(void* data, size_t size);
  bool send(const void* data, size_t size);
};

// Time in which a whole request (header and body) must arrive; 10 s, shortened by tests.
std::atomic<int>& requestDeadlineMs();

// The request bytes of one connection as they arrive, judged by the framing the server reads: a raw
// frame is whole with its size word and body, an HTTP request with its header and, for a POST, the
// body its Content-Length announces. A request the server refuses from its start (a frame or body
// over the cap, a header without end) is whole as soon as that shows.
class RequestFraming {
public:
  // Adds bytes that arrived; true once the request is whole.
  bool add(const char* data, size_t size);
  bool whole() const { return whole_; }
  // An HTTP POST whose client waits for "100 Continue" before it sends the body that is still due.
  bool wantsContinue() const { return wantsContinue_; }
  // The bytes the request takes once whole as far as it has told: its size word or header and
  // Content-Length when known (and within the cap), else what has arrived.
  uint64_t announcedBytes() const;
  const std::string& bytes() const { return bytes_; }
  std::string takeBytes() { return std::move(bytes_); }

private:
  void judge();
  void judgeHeader();

  std::string bytes_;
  bool whole_ = false;
  bool wantsContinue_ = false;
  // The header scan, resumed where it stopped.
  size_t scanned_ = 4;
  size_t headerBytes_ = 4;
  bool firstLine_ = true;
  bool lineEmpty_ = true;
  size_t headerEnd_ = 0;  // after the blank line; 0 while not seen
  uint64_t bodySize_ = 0;
};

// The index of the HTTP method that a request's first four bytes name, or -1 for a raw frame.
int httpMethodIndex(const void* first);

// Every HTTP reply says the server closes after it (one request per connection).
inline constexpr char kNotFoundReply[] =
    "HTTP/1.1 404 Not Found\nContent-Type: text/plain; charset=utf-8\nContent-Length: 13\nConnection: close\n\n"
    "404 Not Found";
inline constexpr char kForbiddenReply[] =
    "HTTP/1.1 403 Forbidden\nContent-Type: text/plain; charset=utf-8\nContent-Length: 13\nConnection: close\n\n"
    "403 Forbidden";
inline constexpr char kBadRequestReply[] =
    "HTTP/1.1 400 Bad Request\nContent-Type: text/plain; charset=utf-8\nContent-Length: 15\nConnection: close\n\n"
    "400 Bad Request";
inline constexpr char kUnavailableReply[] =
    "HTTP/1.1 503 Service Unavailable\nContent-Type: text/plain; charset=utf-8\nContent-Length: 23\nConnection: "
    "close\n\n503 Service Unavailable";
inline constexpr char kContinueReply[] = "HTTP/1.1 100 Continue\r\n\r\n";
inline constexpr int kMaxSendPiece = 65536;

// Sends one reply body with the connection's framing (HTTP 200 header with the MIME type, or the u32
// size); 0, or -1 (HTTP header not sent), -2 (size not sent), -5 (body cut short).
int sendPacketWithSize(Connection& connection, const void* data, size_t size, const char* mimeType);

// The folder prefix that a GET target starts with (any case) and its scheme root; false for none.
bool matchFolderPrefix(const char* target, const char** prefix, const char** root);
// Answers a GET under a folder prefix: a file, a redirect, a listing or the 404 text.
void sendFile(Connection& connection, const char* target, const char* prefix, const char* root);

// Decodes "%XX" escapes in place (the decoded length, zero bytes included, in *length); false (text
// cut where the bad escape began) for an escape without two hexadecimal digits.
bool decodeUrlEscapes(char* text, size_t* length);
// Whether a decoded relative path may be served: no "..", absolute path, "://", '\' or NUL.
bool isSafeRelativePath(const char* path, size_t length);
// Text with &, <, >, " and ' written as character references.
std::string htmlEscape(const char* text);
// The listing's link form of a name: every byte outside the allowed set as "%XX".
std::string linkEscape(const char* name);

// The value itself, with its anchor and tag wrappers stepped over (a request's or a reply's root).
inline zuPackVar unwrapped(const zuPackVar& v) {
  const uint8_t* p = v.valuePosition();
  return p ? zuPackVar(p, v.end(), v.buffer()) : zuPackVar();
}

// The JSON-RPC message for a GET query, as in the server (code 0 and the request pack in `out`, or the
// error code).
int parseQuery(const char* query, zuPackWriter& out);

// Whether the Host header value names this machine's loopback ("localhost", 127.x.x.x, [::1], with an
// optional port), and whether an Origin value is the server's own ("http://<loopback host>:<port>").
bool isLoopbackHost(const std::string& host);
bool isOwnOrigin(const std::string& origin, int port);
// Whether a Referer value is a URL on a loopback host (any port).
bool isLoopbackReferer(const std::string& referer);

}  // namespace zu::jsonrpc
