// The network tests' server: HTTP/1.1 and HTTPS on loopback, with a test CA and a server certificate
// made at start. Prints "http <port>" and "https <port>" on standard output, then serves until it is
// killed (or its parent ends).
//
//   net_standin --ca-out <path>   writes the test CA's certificate (PEM) there
//   net_standin --patch-root <dir> serves the patch routes below from that folder
//
// Routes (both servers):
//   /status/<code>          that status, body "status <code>"
//   /redirect/<n>           302 to /redirect/<n-1>; /redirect/0 is 200 "done"
//   /redirect-to-http       302 to the plain server's /status/200
//   /loop                   302 to itself
//   /bytes/<n>              n bytes (byte i = i % 251), byte ranges served up to 16 MiB (the Range
//                           header echoed as X-Echo-Range), no file time
//   /filetime               "dated" with a Last-Modified of 2020-01-02 03:04:05 GMT
//   /nolength/<n>           n bytes, chunked (no Content-Length)
//   /drip/<n>/<ms>          n chunks of 16 bytes, one every ms milliseconds
//   /cut/<n>                announces n bytes, sends half, then drops the connection
//   /quoted                 header lines with quotes and further ": " inside
//   /echo                   any method: "<method>\n", "<name>: <value>\n" per request header, "\n", body
//   /decode                 the body with its Content-Transfer-Encoding "base64" and its zip or gz
//                           content-type marks undone (innermost last), as application/octet-stream
//   /tls-session            HTTPS: "resumed" when the connection resumed an earlier TLS session, else
//                           "new"; plain HTTP: "plain"
//   /patch/app/<path>       the file <patch root>/<path> (file lists and archives), byte ranges served;
//                           while "<path>.cut" exists beside it, the next request gets half the bytes
//                           and a dropped connection (the marker is then removed). Each request is
//                           appended to <patch root>/requests.log as "<path> <Range header>".
//   /php/conductor.php      (below) a query other than "say:" is answered with <patch root>/conductor.reply
//                           when that file exists: the announced "hs" of the patch routes
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <sys/prctl.h>
#include <zlib.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace {

using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using CertPtr = std::unique_ptr<X509, decltype(&X509_free)>;

KeyPtr makeKey() { return KeyPtr(EVP_EC_gen("P-256"), &EVP_PKEY_free); }

void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  if (extension) {
    X509_add_ext(cert, extension, -1);
    X509_EXTENSION_free(extension);
  }
}

CertPtr makeCert(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey, long serial, bool ca) {
  CertPtr cert(X509_new(), &X509_free);
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7L * 24 * 3600);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
  X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name);
  X509* issuerCert = issuer ? issuer : cert.get();
  if (ca) {
    addExtension(cert.get(), issuerCert, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(cert.get(), issuerCert, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    addExtension(cert.get(), issuerCert, NID_basic_constraints, "critical,CA:FALSE");
    addExtension(cert.get(), issuerCert, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1,IP:::1");
    addExtension(cert.get(), issuerCert, NID_ext_key_usage, "serverAuth");
  }
  addExtension(cert.get(), issuerCert, NID_subject_key_identifier, "hash");
  X509_sign(cert.get(), issuerKey, EVP_sha256());
  return cert;
}

// Bodies up to this size are made whole (and served in byte ranges); larger ones are streamed.
constexpr size_t kWholeBodyLimit = 16u << 20;

std::string patternBytes(size_t count) {
  std::string bytes(count, '\0');
  for (size_t i = 0; i < count; ++i) bytes[i] = char(i % 251);
  return bytes;
}

std::string inflateAll(const std::string& input, int windowBits) {
  z_stream stream{};
  if (inflateInit2(&stream, windowBits) != Z_OK) return {};
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
  stream.avail_in = uInt(input.size());
  std::string out;
  char chunk[16384];
  int result;
  do {
    stream.next_out = reinterpret_cast<Bytef*>(chunk);
    stream.avail_out = sizeof chunk;
    result = inflate(&stream, Z_NO_FLUSH);
    out.append(chunk, sizeof chunk - stream.avail_out);
  } while (result == Z_OK);
  inflateEnd(&stream);
  return result == Z_STREAM_END ? out : std::string("<inflate failed>");
}

std::string decodeBase64(const std::string& text) {
  std::string out(text.size() / 4 * 3 + 3, '\0');
  const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                     reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
  if (length < 0) return "<base64 failed>";
  size_t padding = 0;
  while (padding < text.size() && padding < 2 && text[text.size() - 1 - padding] == '=') ++padding;
  out.resize(size_t(length) - padding);
  return out;
}

// The content type's compression marks, outermost (last applied) first.
std::vector<int> compressionLayers(const std::string& type) {
  std::vector<std::pair<size_t, int>> found;
  for (const char* mark : {"+zip", "/zip", "/vnd.mosk.zip"})
    for (size_t at = type.find(mark); at != std::string::npos; at = type.find(mark, at + 1)) found.push_back({at, 15});
  for (const char* mark : {"+gz", "/gz", "/vnd.mosk.gz"})
    for (size_t at = type.find(mark); at != std::string::npos; at = type.find(mark, at + 1)) found.push_back({at, 31});
  std::sort(found.begin(), found.end());
  std::vector<int> layers;
  for (auto it = found.rbegin(); it != found.rend(); ++it) layers.push_back(it->second);
  return layers;
}

std::string readWhole(const std::string& path, bool* found = nullptr) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (found) *found = file != nullptr;
  if (!file) return {};
  std::string bytes;
  char chunk[65536];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) bytes.append(chunk, n);
  std::fclose(file);
  return bytes;
}

void addRoutes(httplib::Server& server, const int* httpPort, const std::string& patchRoot) {
  server.Get(R"(/patch/app/(.+))", [patchRoot](const httplib::Request& request, httplib::Response& response) {
    const std::string path = request.matches[1];
    if (patchRoot.empty() || path.find("..") != std::string::npos) {
      response.status = 404;
      return;
    }
    const std::string file = patchRoot + "/" + path;
    if (FILE* log = std::fopen((patchRoot + "/requests.log").c_str(), "a")) {
      std::fprintf(log, "%s %s\n", path.c_str(), request.get_header_value("Range").c_str());
      std::fclose(log);
    }
    bool found = false;
    auto bytes = std::make_shared<std::string>(readWhole(file, &found));
    if (!found) {
      response.status = 404;
      return;
    }
    response.set_header("Accept-Ranges", "bytes");
    if (std::remove((file + ".cut").c_str()) == 0) {
      response.set_content_provider(bytes->size(), "application/octet-stream",
                                    [bytes](size_t offset, size_t, httplib::DataSink& sink) {
                                      const size_t half = bytes->size() / 2;
                                      if (offset >= half) return false;  // drops the connection
                                      return sink.write(bytes->data() + offset, half - offset);
                                    });
      return;
    }
    response.set_content(*bytes, "application/octet-stream");
  });
  server.Get(R"(/status/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
    response.status = std::stoi(request.matches[1]);
    response.set_content("status " + std::string(request.matches[1]), "text/plain");
  });
  server.Get(R"(/redirect/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
    const int left = std::stoi(request.matches[1]);
    if (left == 0) {
      response.set_content("done", "text/plain");
    } else {
      response.set_redirect("/redirect/" + std::to_string(left - 1));
    }
  });
  server.Get("/redirect-to-http", [httpPort](const httplib::Request&, httplib::Response& response) {
    response.set_redirect("http://127.0.0.1:" + std::to_string(*httpPort) + "/status/200");
  });
  server.Get("/loop", [](const httplib::Request&, httplib::Response& response) { response.set_redirect("/loop"); });
  server.Get(R"(/bytes/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
    response.set_header("Accept-Ranges", "bytes");
    if (request.has_header("Range")) response.set_header("X-Echo-Range", request.get_header_value("Range"));
    const size_t count = std::stoul(request.matches[1]);
    if (count <= kWholeBodyLimit) {
      response.set_content(patternBytes(count), "application/octet-stream");
      return;
    }
    // Large bodies are made as they are sent.
    response.set_content_provider(count, "application/octet-stream",
                                  [](size_t offset, size_t length, httplib::DataSink& sink) {
                                    char chunk[65536];
                                    const size_t n = std::min(length, sizeof chunk);
                                    for (size_t i = 0; i < n; ++i) chunk[i] = char((offset + i) % 251);
                                    return sink.write(chunk, n);
                                  });
  });
  server.Get("/filetime", [](const httplib::Request&, httplib::Response& response) {
    response.set_header("Last-Modified", "Thu, 02 Jan 2020 03:04:05 GMT");
    response.set_content("dated", "text/plain");
  });
  server.Get(R"(/nolength/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
    auto bytes = std::make_shared<std::string>(patternBytes(std::stoul(request.matches[1])));
    response.set_chunked_content_provider("application/octet-stream",
                                          [bytes](size_t offset, httplib::DataSink& sink) {
                                            if (offset < bytes->size())
                                              sink.write(bytes->data() + offset, bytes->size() - offset);
                                            sink.done();
                                            return true;
                                          });
  });
  server.Get(R"(/drip/(\d+)/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
    const size_t chunks = std::stoul(request.matches[1]);
    const int delayMs = std::stoi(request.matches[2]);
    response.set_chunked_content_provider("application/octet-stream",
                                          [chunks, delayMs, sent = size_t(0)](size_t, httplib::DataSink& sink) mutable {
                                            if (sent == chunks) {
                                              sink.done();
                                              return true;
                                            }
                                            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
                                            ++sent;
                                            return sink.write("0123456789abcdef", 16);
                                          });
  });
  server.Get(R"(/cut/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
    const size_t length = std::stoul(request.matches[1]);
    response.set_content_provider(length, "application/octet-stream",
                                  [length](size_t offset, size_t, httplib::DataSink& sink) {
                                    if (offset >= length / 2) return false;  // drops the connection
                                    const std::string half = patternBytes(length / 2);
                                    return sink.write(half.data() + offset, half.size() - offset);
                                  });
  });
  server.Get("/quoted", [](const httplib::Request&, httplib::Response& response) {
    response.set_header("X-Note", "say \"a: b\" twice");
    response.set_header("X-\"Odd\": name", "v");
    response.set_content("quoted", "text/plain");
  });
  const auto echo = [](const httplib::Request& request, httplib::Response& response) {
    std::string text = request.method + "\n";
    for (const auto& [name, value] : request.headers) text += name + ": " + value + "\n";
    text += "\n" + request.body;
    response.set_content(text, "text/plain");
  };
  server.Get("/tls-session", [](const httplib::Request& request, httplib::Response& response) {
    const char* state = !request.ssl ? "plain" : SSL_session_reused(request.ssl) ? "resumed" : "new";
    response.set_content(state, "text/plain");
  });
  server.Get("/echo", echo);
  server.Post("/echo", echo);
  server.Put("/echo", echo);
  server.Delete("/echo", echo);
  server.Post("/decode", [](const httplib::Request& request, httplib::Response& response) {
    std::string body = request.body;
    if (request.get_header_value("Content-Transfer-Encoding") == "base64") body = decodeBase64(body);
    for (const int windowBits : compressionLayers(request.get_header_value("Content-Type")))
      body = inflateAll(body, windowBits);
    response.set_content(body, "application/octet-stream");
  });
  // The conductor: "c" holds the Base64 text of the query and one zero byte. A query "say:<body>" is
  // answered with <body> as it stands (empty too); any other with a reply that shows the Base64 text
  // and the query as they arrived.
  server.Get("/php/conductor.php", [patchRoot](const httplib::Request& request, httplib::Response& response) {
    const std::string encoded = request.get_param_value("c");
    std::string query = decodeBase64(encoded);
    const bool zero = !query.empty() && query.back() == '\0';
    if (zero) query.pop_back();
    if (query.rfind("say:", 0) == 0) {
      response.set_content(query.substr(4), "application/octet-stream");
      return;
    }
    bool found = false;
    const std::string reply = patchRoot.empty() ? std::string() : readWhole(patchRoot + "/conductor.reply", &found);
    if (found) {
      response.set_content(reply, "application/octet-stream");
      return;
    }
    response.set_content("pt {\n  tm: 00000000000000ff\n};\nseen {\n  c: " + encoded + "\n  zero: " +
                             (zero ? "1" : "0") + "\n  text: " + query + "\n};\n",
                         "application/octet-stream");
  });
}

}  // namespace

int main(int argc, char** argv) {
  // Ends with the test that started it.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  std::signal(SIGPIPE, SIG_IGN);
  std::string caOut, patchRoot;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--ca-out") == 0) caOut = argv[i + 1];
    if (std::strcmp(argv[i], "--patch-root") == 0) patchRoot = argv[i + 1];
  }

  KeyPtr caKey = makeKey();
  KeyPtr serverKey = makeKey();
  if (!caKey || !serverKey) return 2;
  CertPtr caCert = makeCert(caKey.get(), "net_standin test CA", nullptr, caKey.get(), 1, true);
  CertPtr serverCert = makeCert(serverKey.get(), "localhost", caCert.get(), caKey.get(), 2, false);
  if (!caOut.empty()) {
    FILE* file = std::fopen(caOut.c_str(), "w");
    if (!file || !PEM_write_X509(file, caCert.get())) return 3;
    std::fclose(file);
  }

  int httpPort = 0;
  httplib::Server plain;
  httplib::SSLServer secure(serverCert.get(), serverKey.get());
  if (!secure.is_valid()) return 4;
  addRoutes(plain, &httpPort, patchRoot);
  addRoutes(secure, &httpPort, patchRoot);
  httpPort = plain.bind_to_any_port("127.0.0.1");
  const int httpsPort = secure.bind_to_any_port("127.0.0.1");
  if (httpPort <= 0 || httpsPort <= 0) return 5;
  std::printf("http %d\nhttps %d\n", httpPort, httpsPort);
  std::fflush(stdout);
  std::thread plainThread([&] { plain.listen_after_bind(); });
  secure.listen_after_bind();
  plainThread.join();
  return 0;
}
