// The JSON-RPC client of the debug server's raw-frame transport.

#include <netinet/in.h>

#include <atomic>
#include <cstring>
#include <optional>
#include <string>

#include "engine/foundation/src/foundation_jsonrpc_internal.h"
#include "platform/net/socket.h"
#include "zu/foundation/jsonrpc.h"
#include "zu/foundation/log.h"
#include "zu/pack/jsonserializer.h"
#include "zu/pack/packapi.h"
#include "zu/pack/packstream.h"
#include "zu/pack/packvar.h"
#include "zu/pack/packwriter.h"

namespace {

using zu::jsonrpc::unwrapped;

std::atomic<int32_t> nextId_s{1000};

constexpr int32_t kConnectFailed = -32099;
constexpr int32_t kBrokenReply = -32603;

void storeText(zuMemoryBuffer::Handle* handle, const char* text) {
  if (!handle) return;
  zuMemoryBuffer::create(*handle, text, uint32_t(std::strlen(text) + 1), 16);
}

// The bytes of one value, from its first token to the item after it.
void storeValue(zuMemoryBuffer::Handle* handle, const zuPackVar& value) {
  if (!handle) return;
  const uint8_t* p = value.cursor();
  const uint8_t* after = p ? pack_skip_value(p, value.end()) : nullptr;
  if (!after) {
    handle->reset();
    return;
  }
  zuMemoryBuffer::create(*handle, p, uint32_t(after - p), 16);
}

void setAll(zuJsonRpc::Request* requests, int count, int32_t code) {
  for (int i = 0; i < count; ++i) requests[i].code = code;
}

int32_t readSingle(zuJsonRpc::Request& record, const zuPackVar& response) {
  if (!record.notification && response.findValue("id").toInt(-1) != record.id) {
    zuLogError("<zuJsonRpc::request(id=%d)> response is borken.", record.id);
    return kBrokenReply;
  }
  const zuPackVar error = response.findValue("error");
  if (error.cursor()) {
    const zuPackVar inner = unwrapped(error);
    if (!inner.isDict()) {
      zuLogError("<zuJsonRpc::request(id=%d)> response is borken.", record.id);
      return kBrokenReply;
    }
    const int32_t code = int32_t(inner.findValue("code").toInt(kBrokenReply));
    const zuPackVar messageValue = inner.findValue("message");
    const char* message = messageValue.isString() ? messageValue.toString("") : "";
    zuLogError("<zuJsonRpc::request(id=%d)> %s", record.id, message);
    storeText(record.result, message);
    return code;
  }
  if (record.notification) {
    zuLogError("<zuJsonRpc::request(id=null)> error response is borken.");
    return kBrokenReply;
  }
  const zuPackVar result = response.findValue("result");
  if (!result.cursor()) {
    if (record.result) record.result->reset();
    return kBrokenReply;
  }
  storeValue(record.result, result);
  return 0;
}

bool hasParams(const zuPackVar* params) {
  return params && params->cursor() && pack_type(params->cursor(), params->end()) != zuPackTypes::END;
}

}  // namespace

int zuJsonRpc::request(uint32_t address, int port, Request* requests, int count) {
  if (!requests || count <= 0) return 0;
  for (int i = 0; i < count; ++i) {
    Request& r = requests[i];
    r.code = 0;
    r.id = r.notification ? -1 : nextId_s.fetch_add(1);
    if (r.result) r.result->reset();
  }

  std::string text;
  {
    zuPackWriterInline<2048, 16> stream;
    {
      zuPackWriter w(stream);
      if (count > 1) w.beginList(uint32_t(count));
      for (int i = 0; i < count; ++i) {
        const Request& r = requests[i];
        const bool params = hasParams(r.params);
        w.beginDict(uint32_t(2 + (r.notification ? 0 : 1) + (params ? 1 : 0)));
        w.writeKey("jsonrpc");
        w.writeString("2.0");
        if (!r.notification) {
          w.writeKey("id");
          w.writeInt(r.id);
        }
        w.writeKey("method");
        w.writeString(r.method ? r.method : "");
        if (params) {
          w.writeKey("params");
          w.writePackVar(*r.params);
        }
        w.end();
      }
      if (count > 1) w.end();
    }
    zuPackJsonSerializer::dumpToString(text, zuPackVar::fromBytes(stream.data(), size_t(stream.tell())), nullptr,
                                       false);
  }

  platform::net::SocketAddress where = platform::net::SocketAddress::loopback(uint16_t(port));
  reinterpret_cast<sockaddr_in*>(&where.storage)->sin_addr.s_addr = address;
  std::optional<platform::net::Socket> connection =
      port > 0 && port <= 65535 ? platform::net::connectTcp(where, kConnectTimeoutMs) : std::nullopt;
  if (!connection) {
    setAll(requests, count, kConnectFailed);
    return kConnectFailed;
  }

  // The reply must arrive whole within the receive timeout and stay under the cap; anything else is
  // a broken reply, never an endless wait.
  zuMemoryBuffer::Handle reply;
  bool received = false;
  {
    // Size, text and terminating zero leave in one send.
    const uint32_t size = uint32_t(text.size() + 1);
    std::string frame(4, '\0');
    for (int i = 0; i < 4; ++i) frame[size_t(i)] = char(uint8_t(size >> (8 * i)));
    frame.append(text.c_str(), size);
    platform::net::setReceiveTimeout(*connection, kReceiveTimeoutMs);
    platform::net::setSendTimeout(*connection, kReceiveTimeoutMs);
    uint8_t header[4];
    auto receiveAll = [&](void* data, size_t n) {
      uint8_t* p = static_cast<uint8_t*>(data);
      while (n > 0) {
        const ptrdiff_t got = platform::net::receiveSome(*connection, p, n);
        if (got <= 0) return false;
        p += got;
        n -= size_t(got);
      }
      return true;
    };
    if (platform::net::sendAll(*connection, frame.data(), frame.size()) && receiveAll(header, 4)) {
      const uint32_t replySize = uint32_t(header[0]) | uint32_t(header[1]) << 8 | uint32_t(header[2]) << 16 |
                                 uint32_t(header[3]) << 24;
      if (replySize == 0) {
        received = true;
      } else if (replySize > kMaxReply) {
        zuLogError("<zuJsonRpc::request> reply of %u bytes refused.", replySize);
      } else if (zuMemoryBuffer::allocate(reply, replySize, 16)) {
        void* data = zuMemoryBuffer::lock(reply);
        received = data && receiveAll(data, replySize);
        if (data) zuMemoryBuffer::unlock(reply);
        if (!received) reply.reset();
      }
    }
    ::shutdown(connection->fd(), SHUT_RDWR);
    connection->close();
  }
  if (!received) {
    zuLogError("<zuJsonRpc::request(id=null)> error response is borken.");
    setAll(requests, count, kBrokenReply);
    return kBrokenReply;
  }

  if (count == 1 && requests[0].notification && !reply) return 0;

  zuMemoryBuffer::Handle loaded;
  if (reply) {
    // The reply text ends at its terminating zero.
    const char* text = static_cast<const char*>(reply->data());
    loaded = zuPackJsonSerializer::load(text, int64_t(strnlen(text, reply->size())), false);
  }
  zuPackVar root;
  if (loaded) {
    const uint8_t* d = static_cast<const uint8_t*>(loaded->data());
    root = unwrapped(zuPackVar(d, d + loaded->size(), loaded.get()));
  }

  if (root.isList()) {
    int32_t last = 0;
    for (zuPackVar e = root.begin(); e.cursor() && pack_type(e.cursor(), e.end()) != zuPackTypes::END; e = e.next()) {
      const zuPackVar element = unwrapped(e);
      if (!element.isDict()) continue;
      const int64_t id = element.findValue("id").toInt(-1);
      Request* record = nullptr;
      for (int i = 0; i < count && !record; ++i)
        if (requests[i].id == id) record = &requests[i];
      if (!record) continue;
      const zuPackVar error = element.findValue("error");
      if (error.cursor()) {
        const zuPackVar inner = unwrapped(error);
        const int32_t code = int32_t(inner.findValue("code").toInt(0));
        const zuPackVar messageValue = inner.findValue("message");
        record->code = code;
        storeText(record->result, messageValue.isString() ? messageValue.toString("") : "");
        last = code;
      } else {
        storeValue(record->result, element.findValue("result"));
      }
    }
    return last;
  }
  if (root.isDict()) {
    const int32_t outcome = readSingle(requests[0], root);
    setAll(requests, count, outcome);
    return outcome;
  }
  zuLogError("<zuJsonRpc::request(id=null)> error response is borken.");
  setAll(requests, count, kBrokenReply);
  return kBrokenReply;
}

int zuJsonRpc::call(zuMemoryBuffer::Handle* result, uint32_t address, int port, const char* method,
                    const zuPackVar* params) {
  Request r;
  r.result = result;
  r.method = method;
  r.params = params;
  r.notification = false;
  request(address, port, &r, 1);
  return r.code;
}
