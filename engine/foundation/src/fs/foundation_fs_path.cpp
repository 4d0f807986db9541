#include "zu/fs/path.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/os/file.h"
#include "platform/os/folders.h"
#include "zu/foundation/assert.h"
#include "zu/foundation/base64.h"
#include "zu/foundation/log.h"
#include "zu/foundation/memory.h"
#include "zu/foundation/process.h"
#include "zu/foundation/textencoder.h"

namespace {

// Size in bytes, terminator included, of each stored root and of most scratch buffers here. A text
// kept in a root therefore has at most CAP - 1 characters.
constexpr size_t CAP = zuPath::kCapacity;

// The stored roots, each ending in '/' once set (setSchemeDir may store one without).
enum Root { WS, RES, APP, EXE, TMP, CACHE, HOME, USER, ROOT_COUNT };
// Zero-initialised, so each root reads as "" (unset) until initializeRoots runs. rootEmpty tests
// just the first byte.
char roots_s[ROOT_COUNT][CAP];
// Goes from false to true in useUTF8 and is not set back; asUTF8 passes text through untouched
// while it is false.
bool utf8_s = false;
// Filled by the first successful moduleFileName call and reused afterwards; an empty text means
// not found yet.
char moduleFileName_s[CAP];
// Each thread has its own copy, computed on first use by currentDirectory(); an empty text means
// that this thread has not computed it.
thread_local char currentDirectory_t[CAP];

// Looks at one byte. Loops over text must first step by whole characters, because the second byte
// of a Shift-JIS character can equal '\'.
bool isSeparator(char c) { return c == '/' || c == '\\'; }

// A text shorter than the prefix simply does not match. An empty prefix matches every text, which
// is why toSchemePath skips empty roots before it calls this.
bool startsWith(const char* text, const char* prefix) {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// stat follows symbolic links, so a link to a folder counts as a folder. A path that cannot be
// examined gives false.
bool isDirectory(const char* path) {
  struct stat st;
  return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool isRegularFile(const char* path) {
  struct stat st;
  return ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// Cuts src to capacity - 1 characters without reporting it: "abcde" with capacity 4 becomes "abc".
// memmove lets src and dst overlap, which copyFileName and similar callers may rely on. src must
// not be null.
void copyText(char* dst, const char* src, size_t capacity) {
  if (capacity == 0) return;
  const size_t n = std::min(std::strlen(src), capacity - 1);
  std::memmove(dst, src, n);
  dst[n] = 0;
}

// An empty text stays empty, since "/" would turn an unset root into the top of the file system.
// The slash is also left out when it and the terminator do not both fit.
void appendSlash(char* text, size_t capacity) {
  const size_t n = std::strlen(text);
  if (n > 0 && text[n - 1] != '/' && n + 1 < capacity) {
    text[n] = '/';
    text[n + 1] = 0;
  }
}

// With the UTF-8 switch on, a text that is not valid UTF-8 is Shift-JIS and is converted.
const char* asUTF8(const char* text, char* scratch, size_t capacity) {
  // The result is either text itself or scratch, so scratch must live as long as the result is
  // used. A failed conversion falls back to the original bytes.
  if (!utf8_s || !text || zuTextEncoder::isUTF8String(text)) return text;
  if (!zuTextEncoder::encodeSJIStoUTF8(scratch, text, capacity)) return text;
  return scratch;
}

// A normalised text under construction: bounded by its own storage, never by the caller's capacity,
// so that components dropped later can bring an over-long intermediate back within bounds.
struct Builder {
  // put writes no terminator; normalize adds it once the text has been copied to the caller's
  // buffer.
  char* out;
  size_t size = 0;
  size_t limit;
  // Stays set after the first refused character, so a text with a gap in it cannot pass for a
  // complete one.
  bool overflow = false;

  // Stores at most limit - 1 characters.
  void put(char c) {
    if (size + 1 >= limit) {
      overflow = true;
      return;
    }
    out[size++] = c;
  }
  bool endsWith(const char* tail, size_t base) const {
    const size_t n = std::strlen(tail);
    return size >= base + n && std::memcmp(out + size - n, tail, n) == 0;
  }
};

// Normalises src into b: scheme prefixes lower-cased, '\' turned into '/', repeated separators and "."
// components dropped, ".." removing the component before it when one stands after a separator. A ".."
// is only a whole component: "a/b/..c" keeps its text.
void normalizeInto(Builder& b, const char* src) {
  // Index in the output where the path proper begins. The ".." handling does not search below it,
  // so a scheme prefix survives.
  size_t base = 0;
  // Scheme prefix: a name of two or more characters, ':' and two slashes.
  if (const char* colon = std::strchr(src, ':'); colon && colon - src >= 2 && colon[1] == '/' && colon[2] == '/') {
    bool plain = true;
    for (const char* p = src; p < colon; ++p) {
      if (static_cast<unsigned char>(*p) < 0x20 || isSeparator(*p)) plain = false;
    }
    if (plain) {
      for (const char* p = src; p < colon; ++p) {
        b.put(*p >= 'A' && *p <= 'Z' ? char(*p - 'A' + 'a') : *p);
      }
      b.put(':');
      b.put('/');
      b.put('/');
      src = colon + 3;
      // The rest of a scheme path is relative to its root: "ws:///a" is "ws://a".
      while (isSeparator(*src)) ++src;
      base = b.size;
    }
  }

  const char* p = src;
  // A control character ends the path just as the terminator does: "a/b" followed by a newline
  // gives "a/b".
  while (*p && static_cast<unsigned char>(*p) >= 0x20) {
    uint32_t code = 0;
    const char* next = zuTextEncoder::classifyChar(&code, p);
    // Moves on by at least one byte when the classifier reports no character; without this the
    // loop could stand still.
    if (!next || next <= p) next = p + 1;
    if (next - p > 1) {
      // A multi-byte character is copied whole: a Shift-JIS trail byte 0x5C is no separator.
      for (const char* q = p; q < next; ++q) b.put(*q);
      p = next;
      continue;
    }
    const char c = *p++;
    const bool atEnd = *p == 0 || static_cast<unsigned char>(*p) < 0x20;
    if (isSeparator(c)) {
      if (b.size > base && b.out[b.size - 1] == '/') continue;  // repeated separator
      // "/./" collapses to "/"; a leading "./" stays.
      if (b.size >= base + 2 && b.endsWith("/.", base)) {
        // Removes the dot and keeps the slash before it. For "a/./b" the output is "a/." when the
        // second separator arrives, shrinks to "a/" and ends as "a/b".
        b.size -= 1;
        continue;
      }
      b.put('/');
      continue;
    }
    if (c == '.') {
      const bool componentStart = b.size == base || b.out[b.size - 1] == '/';
      const bool componentEnd = atEnd || isSeparator(*p);
      // "x/.." with the dots as a whole component: drop the component before them.
      if (componentEnd && b.size >= base + 2 && b.endsWith("/.", base)) {
        // The output now ends in "/." and c is the second dot. In "/a/b/.." the output "/a/b/."
        // has size 6, so slash is 4; the search back finds the '/' at 2 and the size becomes 3,
        // leaving "/a/". A separator that follows is then dropped as a repeat.
        const size_t slash = b.size - 2;
        size_t prev = slash;
        bool found = false;
        while (prev > base) {
          --prev;
          if (b.out[prev] == '/') {
            found = true;
            break;
          }
        }
        // A ".." that had to be kept cannot be cancelled by the next one: "../../.." keeps all
        // three components.
        const bool parentIsDots = found && b.size - prev >= 4 && std::memcmp(b.out + prev, "/../", 4) == 0;
        const bool parentIsRootDots = !found && slash - base == 2 && std::memcmp(b.out + base, "..", 2) == 0;
        if (found && !parentIsDots && !parentIsRootDots) {
          b.size = prev + 1;
          continue;
        }
        b.put('.');
        continue;
      }
      // A final "/." is dropped.
      if (atEnd && componentStart && b.size > base) continue;
      b.put('.');
      continue;
    }
    b.put(c);
  }
}

bool rootEmpty(Root r) { return roots_s[r][0] == 0; }

// The entries must stay in the order of the Root enumerators, which index them.
const char* schemePrefix(Root r) {
  static const char* const prefixes[ROOT_COUNT] = {"ws://", "res://", "app://", "exe://", "tmp://",
                                                     "cache://", "home://", "user://"};
  return prefixes[r];
}

void setRoot(Root r, const char* text) {
  copyText(roots_s[r], text, CAP);
}

// Folder text with a trailing '/', or "" when the folder is unknown.
std::string folderWithSlash(std::string folder) {
  if (folder.empty()) return folder;
  if (folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace

// Builds the text in a separate buffer, so dst may be the same as src. The capacity is compared
// with the finished text. On failure the result is null and dst is emptied, unless dst is src, in
// which case the caller's text is left alone.
char* zuPath::normalize(char* dst, const char* src, size_t capacity) {
  if (!dst || !src || capacity == 0) return nullptr;
  const size_t length = std::strlen(src);
  char stackBuffer[2 * CAP];
  char* scratch = stackBuffer;
  // Each character put into the output stands for one that was read, so length + 8 is enough room.
  // Longer texts move from the stack to allocated memory, which must be released on the way out.
  if (length + 8 > sizeof stackBuffer) {
    scratch = static_cast<char*>(zuMemoryAllocate(length + 8, 0));
    if (!scratch) return nullptr;
  }
  Builder b{scratch, 0, length + 8};
  normalizeInto(b, src);
  char* result = nullptr;
  // Strictly less, to leave a byte for the terminator.
  if (!b.overflow && b.size < capacity) {
    std::memmove(dst, scratch, b.size);
    dst[b.size] = 0;
    result = dst;
  } else {
    zuLogError("<zuPath::normalize(%s)> buffer is depletion.", src);
    if (dst != src) dst[0] = 0;
  }
  if (scratch != stackBuffer) zuMemoryRelease(scratch);
  return result;
}

bool zuPath::isAbsoluteQuick(const char* path) { return path && isSeparator(path[0]); }

bool zuPath::isAbsolute(const char* path) { return isAbsoluteQuick(path); }

// Joins and then normalises: "/a/b" with "../c" becomes "/a/b/../c" and then "/a/c". A path that
// is absolute or contains "://" replaces the base, and an empty path or "." gives the base alone.
// The join happens in a local buffer, so dst may also be base or path.
char* zuPath::combine(char* dst, const char* base, const char* path, size_t capacity) {
  if (!dst || capacity == 0) return nullptr;
  char baseScratch[CAP], pathScratch[CAP];
  base = asUTF8(base, baseScratch, sizeof baseScratch);
  path = asUTF8(path, pathScratch, sizeof pathScratch);
  if (path && (isAbsolute(path) || std::strstr(path, "://"))) return normalize(dst, path, capacity);
  if (!path || !*path || std::strcmp(path, ".") == 0) return normalize(dst, base ? base : "", capacity);
  char joined[2 * CAP + 2];
  // Keeps two bytes free for the slash and the terminator, however long the base is.
  const size_t baseLength = std::min(std::strlen(base ? base : ""), sizeof joined - 2);
  std::memcpy(joined, base ? base : "", baseLength);
  joined[baseLength] = '/';
  copyText(joined + baseLength + 1, path, sizeof joined - baseLength - 1);
  return normalize(dst, joined, capacity);
}

char* zuPath::absolute(char* dst, const char* path, size_t capacity) {
  if (!dst || capacity == 0) return nullptr;
  // Clears dst before path is read, so the two must not share a buffer.
  dst[0] = 0;
  if (!path || !*path) return nullptr;
  char scratch[CAP];
  path = asUTF8(path, scratch, sizeof scratch);

  if (std::strstr(path, "://")) {
    // The scheme order matters: every empty root reached before the match is reported.
    static const Root order[] = {WS, RES, APP, EXE, TMP, CACHE, HOME, USER};
    for (Root r : order) {
      if (r == RES && startsWith(path, "wsconfig://")) {
        const bool wsSet = !rootEmpty(WS);
        if (!zuASSERT(wsSet && "パスが設定されていない")) return nullptr;
        char config[CAP];
        if (!combine(config, roots_s[WS], "../config", sizeof config)) return nullptr;
        return combine(dst, config, path + std::strlen("wsconfig://"), capacity);
      }
      if (rootEmpty(r)) {
        zuLogError("<zuPath::absolute> %s... にパスが設定されていない", schemePrefix(r));
        // Goes on with the other schemes. If this was the wanted one, nothing later matches and
        // the call ends with null.
        continue;
      }
      if (startsWith(path, schemePrefix(r))) {
        return combine(dst, roots_s[r], path + std::strlen(schemePrefix(r)), capacity);
      }
    }
    if (startsWith(path, "toolkit://")) {
      const char* toolkit = zuProcess::toolkitDir();
      if (!toolkit) {
        zuLogError("ツールキットが見つかりません");
        return nullptr;
      }
      return combine(dst, toolkit, path + std::strlen("toolkit://"), capacity);
    }
    dst[0] = 0;
    return nullptr;
  }
  if (isAbsoluteQuick(path)) return normalize(dst, path, capacity);
  // Relative text is resolved against this module's own current directory, which comes from the
  // app root, and not against the working directory of the process at this moment.
  return combine(dst, currentDirectory(), path, capacity);
}

// Treats base as a folder. For "/a/b/c" against "/a/d", the empty component before the first slash
// and "a" match, "d" is left of the base and becomes "../", and the result is "../b/c". dst is
// cleared first, so it must not be path or base.
char* zuPath::relative(char* dst, const char* path, const char* base, size_t capacity) {
  if (!dst || capacity == 0) return nullptr;
  dst[0] = 0;
  char fullPath[2 * CAP], fullBase[2 * CAP];
  if (!absolute(fullPath, path, sizeof fullPath) || !absolute(fullBase, base, sizeof fullBase)) return nullptr;

  // Walk the common leading components.
  const char* p = fullPath;
  const char* q = fullBase;
  int matched = 0;
  while (*q && *p) {
    const char* pe = std::strchr(p, '/');
    const char* qe = std::strchr(q, '/');
    const size_t pl = pe ? size_t(pe - p) : std::strlen(p);
    const size_t ql = qe ? size_t(qe - q) : std::strlen(q);
    // The last component of path, having no slash after it, is not matched: "/a/b" against "/a/b"
    // gives "../b".
    if (pl != ql || std::memcmp(p, q, pl) != 0 || !pe) break;
    ++matched;
    p = pe + 1;
    // A base without a trailing slash ends here, so "/a" and "/a/" lead to the same result.
    q = qe ? qe + 1 : q + ql;
  }
  std::string result;
  // Nothing is shared, not even the empty component before a leading '/', so no chain of "../"
  // could connect the two.
  if (matched == 0) {
    result = fullPath;
  } else {
    for (const char* c = q; *c;) {
      result += "../";
      const char* e = std::strchr(c, '/');
      if (!e) break;
      c = e + 1;
    }
    result += p;
  }
  if (result.size() + 1 > capacity) {
    zuLogError("<zuPath::relative(%s,%s)> buffer is depletion.", path, base);
    return nullptr;
  }
  std::memcpy(dst, result.c_str(), result.size() + 1);
  return dst;
}

char* zuPath::toSchemePath(char* dst, const char* path, size_t capacity) {
  if (!dst || capacity == 0) return nullptr;
  char full[CAP];
  if (!path) {
    dst[0] = 0;
    return nullptr;
  }
  if (!isAbsolute(path) || std::strstr(path, "://")) {
    if (!absolute(full, path, sizeof full)) {
      dst[0] = 0;
      return nullptr;
    }
  } else {
    char scratch[CAP];
    if (!normalize(full, asUTF8(path, scratch, sizeof scratch), sizeof full)) {
      dst[0] = 0;
      return nullptr;
    }
  }
  // Nested roots come before their parents: cache inside tmp, res inside exe, app last.
  char wsconfig[CAP] = {};
  // The closing slash makes the prefix test end at a whole component; without it "/p/configs/x"
  // would match "/p/config".
  if (!rootEmpty(WS) && combine(wsconfig, roots_s[WS], "../config", sizeof wsconfig)) appendSlash(wsconfig, CAP);
  struct Candidate {
    const char* root;
    const char* format;
  };
  const Candidate candidates[] = {
      {roots_s[WS], "ws://%s"},       {wsconfig, "wsconfig://%s"},   {roots_s[RES], "res://%s"},
      {roots_s[CACHE], "cache://%s"}, {roots_s[TMP], "tmp://%s"},     {roots_s[EXE], "exe://%s"},
      {roots_s[USER], "user://%s"},   {roots_s[HOME], "home://%s"},   {roots_s[APP], "app://%s"},
  };
  for (const Candidate& c : candidates) {
    if (!*c.root || !startsWith(full, c.root)) continue;
    const int written = std::snprintf(dst, capacity, c.format, full + std::strlen(c.root));
    // A result that does not fit ends the search, and dst is emptied instead of keeping a cut
    // path.
    if (written < 0 || size_t(written) >= capacity) break;
    return dst;
  }
  dst[0] = 0;
  return nullptr;
}

// Gives "/a" for "/a/b.txt" and "" for a bare "a". A text that cannot be normalised gives "" too;
// null is returned just for an unusable dst.
char* zuPath::directory(char* dst, const char* path, size_t capacity) {
  if (!dst || capacity == 0) return nullptr;
  if (!normalize(dst, path ? path : "", capacity)) {
    dst[0] = 0;
    return dst;
  }
  char* slash = std::strrchr(dst, '/');
  if (!slash) {
    dst[0] = 0;
  } else if (slash == dst || slash[-1] == ':' || slash[-1] == '/') {
    slash[1] = 0;
  } else {
    slash[0] = 0;
  }
  return dst;
}

// Returns a pointer into path, not a copy. A path that ends in a separator gives the empty text at
// its end.
const char* zuPath::fileName(const char* path) {
  if (!path) return nullptr;
  const char* start = path;
  const char* p = path;
  while (*p) {
    uint32_t code = 0;
    const char* next = zuTextEncoder::classifyChar(&code, p);
    if (!next || next <= p) next = p + 1;
    if (next - p == 1 && isSeparator(*p)) start = next;
    p = next;
  }
  return start;
}

char* zuPath::copyFileName(char* dst, const char* path, size_t capacity) {
  if (!dst || capacity == 0) return nullptr;
  copyText(dst, path ? fileName(path) : "", capacity);
  return dst;
}

// The result includes the dot and points into path: "a.tar.gz" gives ".gz", and ".profile" gives
// ".profile". Searching from the file name on keeps a dot in a folder name out of it, so "d.x/f"
// gives "".
const char* zuPath::extension(const char* path) {
  if (!path) return "";
  const char* name = fileName(path);
  const char* dot = std::strrchr(name, '.');
  return dot ? dot : name + std::strlen(name);
}

char* zuPath::replaceExtension(char* dst, const char* path, const char* newExtension, size_t capacity) {
  if (!dst || capacity == 0) return nullptr;
  std::string text(path ? path : "");
  // The extension is the tail of the text, so lengths are enough: "a/b.png" has 7 - 4 = 3
  // characters of stem. newExtension must bring its own dot, and null just removes the old one.
  const size_t stem = text.size() - std::strlen(extension(text.c_str()));
  text.resize(stem);
  text += newExtension ? newExtension : "";
  copyText(dst, text.c_str(), capacity);
  return dst;
}

char* zuPath::concat(char* dst, const char* a, const char* b, size_t capacity) {
  if (!dst || capacity == 0) return nullptr;
  // Appends in place, since snprintf must not read from the buffer it writes. With no room left,
  // dst stays as it is.
  if (dst == a) {
    const size_t n = std::strlen(dst);
    if (n + 1 < capacity) copyText(dst + n, b ? b : "", capacity - n);
    return dst;
  }
  std::snprintf(dst, capacity, "%s%s", a ? a : "", b ? b : "");
  return dst;
}

// The result says whether the name is one that may be set, not whether the path was good. A path
// that cannot be resolved is logged and empties the root, or makes it "/" for ws.
bool zuPath::setSchemeDir(const char* name, const char* path) {
  if (!name) return false;
  Root r;
  if (std::strcmp(name, "res") == 0) {
    r = RES;
  } else if (std::strcmp(name, "cache") == 0) {
    r = CACHE;
  } else if (std::strcmp(name, "app") == 0) {
    r = APP;
  } else if (std::strcmp(name, "ws") == 0) {
    r = WS;
  } else {
    return false;
  }
  // Resolved into a local buffer first, so path may itself use the scheme that is being changed.
  char resolved[CAP] = {};
  if (!absolute(resolved, path, sizeof resolved)) {
    zuLogError("<zuPath::setSchemeDir>スキーム(%s)に不正なパスが設定されました", name);
    resolved[0] = 0;
  }
  setRoot(r, resolved);
  if (r == WS) appendSlash(roots_s[WS], CAP);
  if (r == WS && rootEmpty(WS)) setRoot(WS, "/");
  return true;
}

// Returns the table entry itself, so the text changes when the root is set again. Unknown names
// and null give "".
const char* zuPath::schemeDir(const char* name) {
  static const struct {
    const char* name;
    Root root;
  } names[] = {{"ws", WS},       {"res", RES},   {"app", APP},   {"exe", EXE},
               {"tmp", TMP},     {"cache", CACHE}, {"home", HOME}, {"user", USER}};
  for (const auto& n : names) {
    if (name && std::strcmp(name, n.name) == 0) return roots_s[n.root];
  }
  return "";
}

// Also converts the roots stored so far, so that later joins do not mix encodings. A root that
// cannot be converted keeps its bytes.
void zuPath::useUTF8() {
  if (utf8_s) return;
  utf8_s = true;
  for (char* root : roots_s) {
    if (zuTextEncoder::isUTF8String(root)) continue;
    char converted[CAP];
    if (zuTextEncoder::encodeSJIStoUTF8(converted, root, sizeof converted)) copyText(root, converted, CAP);
  }
}

char* zuPath::moduleFileName(char* dst, size_t capacity) {
  if (!dst || capacity == 0) return nullptr;
  if (!moduleFileName_s[0]) {
    const std::string program = platform::os::programPath();
    if (!program.empty()) normalize(moduleFileName_s, program.c_str(), CAP);
  }
  // A failed lookup is not cached: dst becomes "" and the next call tries again.
  if (!zuASSERT(moduleFileName_s[0])) {
    dst[0] = 0;
    return dst;
  }
  copyText(dst, moduleFileName_s, capacity);
  return dst;
}

const char* zuPath::currentDirectory() {
  if (!currentDirectory_t[0]) {
    if (isAbsolute(roots_s[APP])) {
      copyText(currentDirectory_t, roots_s[APP], CAP);
    } else if (roots_s[APP][0]) {
      char full[CAP];
      const std::string cwd = platform::os::currentDirectory();
      // A relative app root is completed with the working directory of the process. If that is
      // unknown, the cache stays empty and the next call tries again.
      if (!cwd.empty() && combine(full, cwd.c_str(), roots_s[APP], sizeof full)) {
        copyText(currentDirectory_t, full, CAP);
      }
    }
  }
  return currentDirectory_t;
}

// Converts nothing: the caller gets path back and must use the returned pointer, as out is merely
// emptied.
const char* zuPath::toSystemCodePage(const char* path, char* out, size_t capacity) {
  if (out && capacity) out[0] = 0;
  return path;
}

// The order of the steps matters, as later roots build on earlier ones: res on exe, home on app,
// user on home, zuws.conf on user, the ws fallback on res, and cache on tmp.
void zuPath::initializeRoots() {
  char text[CAP];
  // exe and res: the program's folder.
  setRoot(EXE, folderWithSlash(platform::os::programFolder()).c_str());
  // With no program folder res stays unset, instead of becoming the relative "resources/".
  setRoot(RES, rootEmpty(EXE) ? "" : (std::string(roots_s[EXE]) + "resources/").c_str());

  // app: the working folder at load.
  const std::string cwd = platform::os::currentDirectory();
  if (!cwd.empty() && normalize(text, cwd.c_str(), sizeof text)) {
    setRoot(APP, folderWithSlash(text).c_str());
  }
  // Dropped before the absolute() calls below, which may need a current directory taken from the
  // new app root.
  currentDirectory_t[0] = 0;

  // home: the documents folder's "zutoolkit", else ~/.zutoolkit, else the app root's.
  const std::string documents = platform::os::documentsFolder();
  const std::string home = platform::os::homeFolder();
  if (!documents.empty() && ::isDirectory(documents.c_str())) {
    setRoot(HOME, (folderWithSlash(documents) + "zutoolkit/").c_str());
  } else if (!home.empty()) {
    setRoot(HOME, (folderWithSlash(home) + ".zutoolkit/").c_str());
  } else {
    setRoot(HOME, (std::string(roots_s[APP]) + ".zutoolkit/").c_str());
  }

  // user: the local application data's ".zutoolkit", else the home root's "user".
  const std::string dataHome = platform::os::dataHomeFolder();
  if (!dataHome.empty()) {
    setRoot(USER, (folderWithSlash(dataHome) + ".zutoolkit/").c_str());
  } else {
    setRoot(USER, (std::string(roots_s[HOME]) + "user/").c_str());
  }

  // ws: zuWS_DIR (Base64), else the toolkit's zuws.conf, else the working folder; accepted only when a
  // sibling ".zuws/config.yaml" marks the workspace.
  std::string ws;
  // Once the variable is set it alone decides: if its path fails, neither zuws.conf nor the
  // working folder is tried, and ws falls back to res.
  if (const char* encoded = std::getenv("zuWS_DIR"); encoded && *encoded) {
    const zuMemoryBuffer::Handle bytes = zuBase64::decode(encoded);
    std::string decoded = bytes ? std::string(static_cast<const char*>(bytes->data()), bytes->size()) : std::string();
    const size_t terminator = decoded.find('\0');
    // Decoded bytes without a zero name the project folder, so "/p" becomes "/p/assets". With a
    // zero, the text before it is taken as the complete path.
    if (terminator == std::string::npos) {
      decoded += "/assets";
    } else {
      decoded.resize(terminator);
    }
    if (absolute(text, decoded.c_str(), sizeof text)) ws = text;
  } else if (zuProcess::hasToolkit()) {
    if (FILE* f = std::fopen((std::string(roots_s[USER]) + "zuws.conf").c_str(), "re")) {
      char line[CAP] = {};
      // Only the first line is read; it names the project folder, and "/assets" is added to it.
      if (std::fgets(line, sizeof line, f)) {
        std::string first(line);
        while (!first.empty() && (first.back() == '\n' || first.back() == '\r')) first.pop_back();
        if (!first.empty() && absolute(text, (first + "/assets").c_str(), sizeof text)) ws = text;
      }
      std::fclose(f);
    }
  } else {
    ws = cwd;
  }
  while (ws.size() > 1 && ws.back() == '/') ws.pop_back();
  // For "/p/assets" the marker is "/p/.zuws/config.yaml".
  if (!ws.empty() && ::isDirectory(ws.c_str()) && isRegularFile((ws + "/../.zuws/config.yaml").c_str())) {
    setRoot(WS, (ws + "/").c_str());
  } else {
    setRoot(WS, roots_s[RES]);
  }

  // tmp and cache.
  if (absolute(text, platform::os::tempFolder().c_str(), sizeof text)) setRoot(TMP, folderWithSlash(text).c_str());
  setRoot(CACHE, rootEmpty(TMP) ? "" : (std::string(roots_s[TMP]) + ".zucache/").c_str());
}

namespace {
// The roots are found while the library loads, before any caller can resolve a path.
struct RootsAtLoad {
  // Writing to the root table here is independent of constructor order within this file, as the
  // table is zero-initialised and has no constructor.
  RootsAtLoad() { zuPath::initializeRoots(); }
} rootsAtLoad_s;
}  // namespace
