// The debug server's file serving: GETs under the folder prefixes are answered with a file, a
// redirect or an HTML listing of a directory.

#include <strings.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include "engine/foundation/src/foundation_jsonrpc_internal.h"
#include "zu/foundation/log.h"
#include "zu/foundation/stringutil.h"
#include "zu/foundation/textencoder.h"
#include "zu/fs/file.h"
#include "zu/fs/path.h"

namespace zu::jsonrpc {
namespace {

struct FolderPrefix {
  const char* prefix;
  const char* root;
};

const FolderPrefix kFolders[] = {
    {"/wsroot/", "ws://"}, {"/wsconfig/", "wsconfig://"}, {"/app/", "app://"},
    {"/exe/", "exe://"},   {"/logs/", "ws://../logs/"},
};

const char* mimeTypeOf(const char* target) {
  if (zuStringEndsWithNoCase(target, ".html") || zuStringEndsWithNoCase(target, ".htm")) return "text/html";
  if (zuStringEndsWithNoCase(target, ".js")) return "text/javascript";
  if (zuStringEndsWithNoCase(target, ".css")) return "text/css";
  return "text/plain";
}

int filesHexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void sendRedirect(Connection& c, const char* target, const char* suffix) {
  std::string reply = "HTTP/1.1 301 Moved Permanently\nLocation: ";
  reply += target;
  reply += suffix;
  // No body: the length says so and the blank line ends the header.
  reply += "\nContent-Length: 0\nConnection: close\n\n";
  c.send(reply.data(), reply.size());
}

void sendNotFound(Connection& c) { c.send(kNotFoundReply, sizeof kNotFoundReply - 1); }

// The resolved form of a path (symbolic links followed), or empty when it does not exist.
std::string resolved(const char* path) {
  char absolutePath[zuPath::kCapacity];
  if (!zuPath::absolute(absolutePath, path, sizeof absolutePath)) return std::string();
  char real[PATH_MAX];
  if (!::realpath(absolutePath, real)) return std::string();
  return real;
}

bool isUnder(const std::string& path, const std::string& root) {
  if (root.empty() || path.empty()) return false;
  if (path == root) return true;
  const std::string base = root.back() == '/' ? root : root + "/";
  return path.compare(0, base.size(), base) == 0;
}

void sendListing(Connection& c, const char* directory) {
  char absolutePath[zuPath::kCapacity];
  if (!zuPath::absolute(absolutePath, directory, sizeof absolutePath)) absolutePath[0] = 0;
  std::string html;
  html += "<!DOCTYPE HTML><HTML><BODY>\n";
  html += "<a href=\"..\">↑</a>　";
  html += htmlEscape(absolutePath);
  html += "\n<TABLE border=\"1\">\n";
  html += "<THEAD><TR><TH>name</TH><TH>size</TH><TH>timestamp</TH></TR></THEAD><TBODY>\n";
  zuDirectoryIterator it(directory, "*.*", false);
  char row[2048];
  while (const char* entry = it.next(true)) {
    char name[256];
    if (!zuTextEncoder::encodeSJIStoUTF8(name, zuPath::fileName(entry), sizeof name)) continue;
    // Names come from the disk: a name is text in the page and a link, never markup.
    const std::string link = htmlEscape(linkEscape(name).c_str());
    const std::string shown = htmlEscape(name);
    if (zuPath::isDirectory(entry)) {
      std::snprintf(row, sizeof row, "<TR><TD><a href=\"%s/\">%s/</a></TD><TD></TD><TD></TD></TR>\n", link.c_str(),
                    shown.c_str());
    } else {
      const time_t modified = time_t(zuPath::modificationTime(entry));
      struct tm local {};
      char stamp[64] = "";
      if (localtime_r(&modified, &local)) std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M.%S", &local);
      std::snprintf(row, sizeof row, "<TR><TD><a href=\"%s\">%s</a></TD><TD>%lld</TD><TD>%s</TD></TR>\n",
                    link.c_str(), shown.c_str(), static_cast<long long>(zuPath::fileSize(entry)), stamp);
    }
    html += row;
  }
  html += "</TBODY></TABLE>\n";
  html += "</BODY></HTML>\n";
  sendPacketWithSize(c, html.data(), html.size(), "text/html");
}

void sendWholeFile(Connection& c, const char* target, const char* path) {
  char absolutePath[zuPath::kCapacity];
  const int64_t size = zuPath::absolute(absolutePath, path, sizeof absolutePath) ? zuPath::fileSize(absolutePath) : -1;
  if (size < 0) {
    zuLogError("<jsonrpc_server_sendfile>ファイルサイズが取得できなかった");
    return;
  }
  char header[256];
  const int n = std::snprintf(header, sizeof header,
                              "HTTP/1.1 200 OK\nContent-Length: %lld\nContent-Type: %s; charset=utf-8\nConnection: close\n\n",
                              static_cast<long long>(size), mimeTypeOf(target));
  if (!c.send(header, size_t(n))) return;
  std::unique_ptr<zuFileStream> file = zuFile::openStream(absolutePath);
  int64_t sent = 0;
  if (file) {
    std::unique_ptr<char[]> piece(new char[kMaxSendPiece]);
    while (sent < size) {
      const int64_t want = std::min<int64_t>(size - sent, kMaxSendPiece);
      const int64_t got = file->read(piece.get(), int32_t(want));
      if (got <= 0) break;
      if (!c.send(piece.get(), size_t(got))) break;
      sent += got;
    }
  }
  if (sent != size) zuLogError("<jsonrpc_server_sendfile>ファイルの転送が完了しなかった（切断されたかも？）%s", path);
}

}  // namespace

bool matchFolderPrefix(const char* target, const char** prefix, const char** root) {
  for (const FolderPrefix& f : kFolders) {
    if (strncasecmp(target, f.prefix, std::strlen(f.prefix)) == 0) {
      *prefix = f.prefix;
      *root = f.root;
      return true;
    }
  }
  return false;
}

bool decodeUrlEscapes(char* text, size_t* length) {
  char* out = text;
  const char* in = text;
  bool ok = true;
  while (*in) {
    if (*in != '%') {
      *out++ = *in++;
      continue;
    }
    const int hi = filesHexValue(in[1]);
    const int lo = hi < 0 ? -1 : filesHexValue(in[2]);
    if (lo < 0) {
      ok = false;
      break;
    }
    *out++ = char(hi * 16 + lo);
    in += 3;
  }
  *length = size_t(out - text);
  *out = 0;
  return ok;
}

bool isSafeRelativePath(const char* path, size_t length) {
  if (std::memchr(path, 0, length) || std::memchr(path, '\\', length)) return false;
  const std::string text(path, length);
  if (!text.empty() && text[0] == '/') return false;
  if (text.find("://") != std::string::npos) return false;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('/', start);
    if (end == std::string::npos) end = text.size();
    if (text.compare(start, end - start, "..") == 0) return false;
    start = end + 1;
  }
  return true;
}

std::string htmlEscape(const char* text) {
  std::string out;
  for (const char* p = text; *p; ++p) {
    switch (*p) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += *p; break;
    }
  }
  return out;
}

std::string linkEscape(const char* name) {
  static const char kAllowed[] = "!$%&'()*+,-./:;=?@[\\]^_|~";
  std::string out;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) {
    const unsigned char b = *p;
    if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == 0x7F ||
        std::strchr(kAllowed, b)) {
      out += char(b);
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", b);
      out += escaped;
    }
  }
  return out;
}

void sendFile(Connection& c, const char* target, const char* prefix, const char* root) {
  char relative[2048];
  std::snprintf(relative, sizeof relative, "%s", target + std::strlen(prefix));
  size_t length = 0;
  if (!decodeUrlEscapes(relative, &length)) zuLogWarn("<jsonrpc>URLエスケープが不正です(%s)", target);
  if (!isSafeRelativePath(relative, length)) {
    zuLogWarn("<jsonrpc>refused path outside the served folder (%s)", target);
    sendNotFound(c);
    return;
  }
  // The roots all end in '/', and the relative path is known to stay below them.
  char path[zuPath::kCapacity];
  if (std::snprintf(path, sizeof path, "%s%s", root, relative) >= int(sizeof path)) {
    sendNotFound(c);
    return;
  }
  // What the name reaches after links are followed must still lie in the served folder.
  const std::string realRoot = resolved(root);
  const std::string realPath = resolved(path);
  if (realPath.empty() || !isUnder(realPath, realRoot)) {
    if (!realPath.empty()) zuLogWarn("<jsonrpc>refused path outside the served folder (%s)", target);
    sendNotFound(c);
    return;
  }
  if (zuPath::isFile(path)) {
    sendWholeFile(c, target, path);
    return;
  }
  if (zuPath::isDirectory(path)) {
    if (length > 0 && relative[length - 1] != '/') {
      sendRedirect(c, target, "/");
      return;
    }
#ifndef TOV_RODUVA
    char index[zuPath::kCapacity];
    if (std::snprintf(index, sizeof index, "%sindex.html", path) < int(sizeof index) && zuPath::isFile(index)) {
      sendRedirect(c, target, "index.html");
      return;
    }
#endif
    sendListing(c, path);
    return;
  }
  sendNotFound(c);
}

}  // namespace zu::jsonrpc
