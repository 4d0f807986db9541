#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "zu/foundation/callback.h"
#include "zu/foundation/internedstring.h"
#include "zu/foundation/memorybuffer.h"
#include "zu/foundation/reference.h"

class zuPackStream;
class zuPackVar;
class zuPackWriter;
namespace zu::jsonrpc {
struct Connection;
}

// A debug-server method: writes its result as pack tokens into `output` (the first value written is
// the result, nothing written means null) and returns 0, or a negative JSON-RPC error code. `params`
// is the request's "params" value, an END cursor when the request has none. Runs on a server worker.
using zuJsonRpcMethod = zuCallback<int(zuPackStream& output, const zuPackVar& params)>;

// The engine's JSON-RPC 2.0 debug server on one loopback TCP port. One connection carries one request
// (raw length-prefixed frame, HTTP POST, or a call in a GET query) or one batch, and one reply; GETs
// under the folder prefixes serve files. Names beginning with "system." are the server's own. The
// accept loop collects each request whole before a worker serves it.
class zuJsonRpcServer : public zuMemoryAllocatable<zuJsonRpcServer> {
public:
  // Largest request body or raw frame accepted; larger ones get an error before anything is allocated.
  static constexpr uint64_t kMaxPayload = 16u << 20;
  // Bytes that all requests still arriving or being served may hold together, counted from what each
  // announces (its size word or Content-Length) or has sent, whichever is more. A request that would
  // pass it is refused (HTTP 503, or the server error on a raw frame) without its body being read.
  static constexpr uint64_t kMaxHeldBytes = 64u << 20;

  zuJsonRpcServer();
  ~zuJsonRpcServer();
  zuJsonRpcServer(const zuJsonRpcServer&) = delete;
  zuJsonRpcServer& operator=(const zuJsonRpcServer&) = delete;

  // Adds or replaces a method; an empty callback removes the name (-1 when it was not registered).
  // Names beginning with "system." (any case) are refused with -2.
  int registerMethod(const zuInternedString& name, const zuJsonRpcMethod& method);

  // Runs the accept loop on the calling thread until stop(). `address` is an IPv4 address in network
  // byte order and must be a loopback address. Returns 0 after a normal end, -1 when the port cannot be
  // opened (taken, or not loopback), -2 when the loop already runs.
  int start(uint32_t address, int port);
  // Asks the loop to end and waits until it has.
  void stop();
  bool isRunning() const { return running_.load(std::memory_order_acquire) != 0; }
  // The port the loop listens on while it runs (the real one when 0 was asked), else 0.
  int listeningPort() const { return listeningPort_.load(std::memory_order_acquire); }
  // The most bytes requests have held at once since the loop started (never above kMaxHeldBytes).
  uint64_t heldBytesPeak() const { return heldBytesPeak_.load(); }

  // True on a thread while it runs a method for a request: whatever the method is handed came from
  // outside the process (an address in it names nothing here).
  static bool servingRequest();

  // One accepted connection, from its first byte to its close (the socket descriptor is taken over),
  // read as it arrives. Public for feeding the request parser directly.
  void communicate(int socketFd);

  // One request value into a reply stream: writes one response, or nothing for a successful
  // notification.
  void dispatch_(zuPackWriter& reply, const zuPackVar& request);
  // Calls the method by name; writes a message text into `output` on failure.
  int invoke_(zuPackStream& output, const zuInternedString& name, const zuPackVar& params);

private:
  struct Entry {
    zuInternedString name;
    zuJsonRpcMethod method;
  };

  // Reads, answers and closes one connection.
  void serve_(zu::jsonrpc::Connection& connection);
  int echo_(zuPackStream& output, const zuPackVar& params);
  int listMethods_(zuPackStream& output, const zuPackVar& params);

  std::mutex mutex_;
  // Keyed by the CRC-32 of the name alone: two names with one CRC-32 are one method.
  std::unordered_map<uint32_t, Entry> methods_;
  std::atomic<uint8_t> running_{0};
  std::atomic<uint8_t> stopRequested_{0};
  // While the loop runs: the event descriptor in its wait set, which a stop signals so the wait ends
  // at once; the loop's end is told through the condition. Both under stopMutex_.
  std::mutex stopMutex_;
  std::condition_variable loopEnded_;
  int wakeFd_ = -1;
  std::atomic<int> listeningPort_{0};
  std::atomic<uint64_t> heldBytes_{0};
  std::atomic<uint64_t> heldBytesPeak_{0};
};

// Starts the debug server as the runtime does: a thread named "tovJsonRpc" resolves "localhost" and
// calls start with the configured port, trying the following ports (up to 100 in all) while start
// fails, or only that port when it was forced.
class zuJsonRpcListener : public zuMemoryAllocatable<zuJsonRpcListener> {
public:
  static constexpr int kPortAttempts = 100;

  explicit zuJsonRpcListener(zuJsonRpcServer& server) : server_(server) {}
  ~zuJsonRpcListener() { stop(); }
  zuJsonRpcListener(const zuJsonRpcListener&) = delete;
  zuJsonRpcListener& operator=(const zuJsonRpcListener&) = delete;

  // Starts the thread once, and only while the server is not running; false otherwise.
  bool start(int port, bool forced);
  // Waits up to `timeoutMs` until a port is open or every attempt failed; returns port().
  int waitForPort(int timeoutMs);
  // The port in use; 0 while none is open or when none could be opened.
  int port() const;
  // Stops the server and joins the thread.
  void stop();

private:
  void run(int port, bool forced);

  zuJsonRpcServer& server_;
  std::thread thread_;
  std::atomic<int> port_{0};
  std::atomic<bool> finished_{false};
  std::atomic<bool> stopping_{false};
};

// The JSON-RPC client of the raw-frame transport: one fresh connection per call, one request frame
// (or batch), one reply frame.
class zuJsonRpc {
public:
  // Connection and reply limits: a call never waits forever on a silent or closed server and never
  // holds a reply larger than this.
  static constexpr int kConnectTimeoutMs = 3000;
  static constexpr int kReceiveTimeoutMs = 30000;
  static constexpr uint32_t kMaxReply = 16u << 20;

  struct Request {
    // Receives the result value (binary pack tokens, 16-byte aligned) or the error message with its
    // terminating zero; null when the caller wants neither.
    zuMemoryBuffer::Handle* result = nullptr;
    const char* method = nullptr;
    const zuPackVar* params = nullptr;  // null: no params
    int32_t code = 0;                   // set by the call
    int32_t id = -1;                    // set by the call; -1 for a notification
    bool notification = false;
  };

  // 0, or the code of the last error response of a batch; -32099 when the connection cannot be made;
  // -32603 when the reply is broken, missing or cut short.
  static int request(uint32_t address, int port, Request* requests, int count);
  static int call(zuMemoryBuffer::Handle* result, uint32_t address, int port, const char* method,
                  const zuPackVar* params);
};
