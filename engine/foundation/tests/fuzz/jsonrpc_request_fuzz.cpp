// Feeds bytes to the debug server's request parser, as a peer would send them on a connection:
// the bytes go into one end of a socket pair, which is then half-closed, and the server handles the
// other end from the first byte to its close.
//
//   jsonrpc_request_fuzz [seconds=60] [seed]
//
// Inputs are mutated from a few well-formed requests of each transport (raw frame, binary pack, HTTP
// POST, GET query) or are plain random bytes. Built with a libFuzzer-capable compiler and
// -DJSONRPC_LIBFUZZER, only LLVMFuzzerTestOneInput is kept.

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/net/socket.h"
#include "zu/foundation/jsonrpc.h"
#include "zu/foundation/log.h"
#include "zu/pack/packstream.h"
#include "zu/pack/packwriter.h"

namespace {

zuJsonRpcServer& server() {
  static zuJsonRpcServer* s = [] {
    // Parser errors are expected by the thousand; keep them off the console.
    zuSetLogSink(zuLogSink([](int, const char*) {}));
    zuLogSetLevelThreshold(100000);
    return new zuJsonRpcServer();
  }();
  return *s;
}

void runOne(const uint8_t* data, size_t size) {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) std::abort();
  platform::net::Socket client(fds[0]);
  // The reply is drained meanwhile so that no answer, however long, blocks the server.
  std::thread reader([&client, data, size] {
    platform::net::sendAll(client, data, size);
    ::shutdown(client.fd(), SHUT_WR);
    char sink[65536];
    while (platform::net::receiveSome(client, sink, sizeof sink) > 0) {
    }
  });
  server().communicate(fds[1]);
  reader.join();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  runOne(data, size);
  return 0;
}

#ifndef JSONRPC_LIBFUZZER

namespace {

std::string frame(const std::string& payload) {
  const uint32_t n = uint32_t(payload.size());
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i) out[size_t(i)] = char(uint8_t(n >> (8 * i)));
  return out + payload;
}

std::vector<std::string> seeds() {
  std::vector<std::string> s;
  s.push_back(frame(R"({"jsonrpc":"2.0","id":1,"method":"system.echo","params":[1,2,{"a":"b"}]})"));
  s.push_back(frame(R"([{"id":1,"method":"system.echo","params":1},{"method":"system.listMethods"},5])"));
  s.push_back(frame(R"j({"id":"x","method":"system.echo","params":{"v":"FLOAT32(1.5)","w":[true,null]}})j"));
  s.push_back("POST / HTTP/1.1\r\nHost: localhost\r\nContent-Length: 45\r\n\r\n"
              R"({"id":2,"method":"system.echo","params":[3]})");
  s.push_back("GET /?method=system.echo&id=7&a=1&b=%41%2&c HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  s.push_back("GET /?method=system.echo&1&true&null&UINT32(5) HTTP/1.1\r\n\r\n");
  s.push_back("GET /wsroot/%2e%2e/x HTTP/1.1\r\nOrigin: http://localhost:1\r\n\r\n");
  zuPackWriterInline<256, 16> stream;
  {
    zuPackFileHeaderWriter header(stream);
    {
      zuPackWriter w(stream);
      w.beginDict(3);
      w.writeKey("id");
      w.writeInt(9);
      w.writeKey("method");
      w.writeString("system.echo");
      w.writeKey("params");
      w.beginList(2);
      w.writeInt(42);
      w.writeString("s");
      w.end();
      w.end();
    }
    header.finish();
  }
  s.push_back(frame(std::string(reinterpret_cast<const char*>(stream.data()), size_t(stream.tell()))));
  return s;
}

std::string mutate(std::string input, std::mt19937_64& rng) {
  const int edits = 1 + int(rng() % 8);
  for (int e = 0; e < edits; ++e) {
    const size_t n = input.size();
    switch (rng() % 6) {
      case 0:
        if (n) input[rng() % n] = char(rng());
        break;
      case 1:
        input.insert(input.begin() + long(n ? rng() % (n + 1) : 0), char(rng()));
        break;
      case 2:
        if (n) input.erase(rng() % n, 1 + rng() % 8);
        break;
      case 3:
        if (n) input.resize(rng() % n);
        break;
      case 4: {  // a run of one special byte
        static const char special[] = "{}[]\",:%&=?/\\.0\r\n ZPK\xff";
        const char c = special[rng() % (sizeof special - 1)];
        input.insert(rng() % (n + 1), std::string(1 + rng() % 64, c));
        break;
      }
      default:
        if (n > 1) {
          const size_t a = rng() % n;
          input.insert(rng() % n, input.substr(a, 1 + rng() % 32));
        }
        break;
    }
  }
  // Keep the raw frame's size in step with the payload most of the time, so the parser goes deep.
  if (input.size() >= 4 && (rng() % 4) != 0 && uint8_t(input[3]) == 0 && input.compare(0, 4, "GET ") != 0 &&
      input.compare(0, 4, "POST") != 0) {
    const uint32_t len = uint32_t(input.size() - 4);
    for (int i = 0; i < 4; ++i) input[size_t(i)] = char(uint8_t(len >> (8 * i)));
  }
  return input;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
  const uint64_t seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : uint64_t(std::random_device()());
  std::printf("jsonrpc_request_fuzz: seed %llu\n", static_cast<unsigned long long>(seed));
  std::fflush(stdout);
  std::mt19937_64 rng(seed);
  const std::vector<std::string> corpus = seeds();
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  uint64_t runs = 0;
  // An input that keeps the parser busy far beyond the request deadline is a hang: keep it and stop.
  std::mutex currentMutex;
  std::string current;
  std::atomic<int64_t> startedMs{0};
  std::atomic<bool> done{false};
  std::thread watchdog([&] {
    while (!done.load()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now().time_since_epoch()).count();
      const int64_t started = startedMs.load();
      if (started && now - started > 30000) {
        std::lock_guard<std::mutex> lock(currentMutex);
        if (FILE* f = std::fopen("jsonrpc_fuzz_hang.bin", "wb")) {
          std::fwrite(current.data(), 1, current.size(), f);
          std::fclose(f);
        }
        std::fprintf(stderr, "jsonrpc_request_fuzz: input stuck for 30 s, kept in jsonrpc_fuzz_hang.bin\n");
        std::abort();
      }
    }
  });
  while (std::chrono::steady_clock::now() < end) {
    std::string input;
    if (rng() % 8 == 0) {
      input.resize(rng() % 512);
      for (char& c : input) c = char(rng());
    } else {
      input = mutate(corpus[rng() % corpus.size()], rng);
    }
    {
      std::lock_guard<std::mutex> lock(currentMutex);
      current = input;
    }
    startedMs.store(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch()).count());
    runOne(reinterpret_cast<const uint8_t*>(input.data()), input.size());
    startedMs.store(0);
    ++runs;
  }
  done.store(true);
  watchdog.join();
  std::printf("jsonrpc_request_fuzz: %llu inputs in %d s (seed %llu), no crash\n",
              static_cast<unsigned long long>(runs), seconds, static_cast<unsigned long long>(seed));
  return 0;
}

#endif
