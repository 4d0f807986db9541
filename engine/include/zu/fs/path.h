#pragma once

#include <cstddef>
#include <cstdint>

// Engine file names: scheme paths ("ws://textures/a.dds"), absolute paths ("/data/a.dds") and relative
// paths. Every function works on zero-terminated texts in caller buffers with an explicit capacity
// (including the terminator) and never allocates. Results use '/' separators; '\' is accepted on input.
//
// Scheme roots: "ws://" workspace data, "wsconfig://" (ws + "../config"), "res://" built-in resources,
// "app://" working folder at load, "exe://" the program's folder, "tmp://", "cache://" (tmp + ".zucache"),
// "home://" the user's toolkit folder, "user://" per-user data, "toolkit://" the toolkit folder.
class zuPath {
public:
  static constexpr size_t kCapacity = 512;

  static char* absolute(char* dst, const char* path, size_t capacity);
  static char* normalize(char* dst, const char* src, size_t capacity);
  static char* combine(char* dst, const char* base, const char* path, size_t capacity);
  static char* relative(char* dst, const char* path, const char* base, size_t capacity);
  static char* toSchemePath(char* dst, const char* path, size_t capacity);
  static char* directory(char* dst, const char* path, size_t capacity);
  static const char* fileName(const char* path);
  static char* copyFileName(char* dst, const char* path, size_t capacity);
  static const char* extension(const char* path);
  static char* replaceExtension(char* dst, const char* path, const char* newExtension, size_t capacity);
  static char* concat(char* dst, const char* a, const char* b, size_t capacity);
  static bool isAbsolute(const char* path);
  static bool isAbsoluteQuick(const char* path);

  // Replaces the root of "res", "cache", "app" or "ws"; any other name is refused.
  static bool setSchemeDir(const char* name, const char* path);
  // The stored root of a scheme name ("ws", "res", ...), "" when unknown.
  static const char* schemeDir(const char* name);
  // From now on input that is not valid UTF-8 is taken as Shift-JIS and converted.
  static void useUTF8();
  static char* moduleFileName(char* dst, size_t capacity);
  // The calling thread's base for relative paths: the app root until changed.
  static const char* currentDirectory();
  // Paths and the system share UTF-8: the path itself comes back and `out` is emptied.
  static const char* toSystemCodePage(const char* path, char* out, size_t capacity);

  // Finds every root from the environment and the program's location; runs once at load.
  static void initializeRoots();

  // File queries (the file layer implements them). Scheme paths are resolved first; isFile and
  // isDirectory ask the host's file functions when installed, the *Native forms always the system.
  static int64_t fileSize(const char* path);          // -1 when missing
  static int64_t modificationTime(const char* path);  // seconds since 1970, 0 when unknown
  static bool isFile(const char* path);               // false for a path ending in a separator
  static bool isDirectory(const char* path);
  static bool isFileNative(const char* path);
  static bool isDirectoryNative(const char* path);
  // Creates the folder and every missing parent; true when it exists afterwards.
  static bool createDirectory(const char* path);
  // Only '*' is special (any run of characters); ASCII letters match either case. An empty pattern
  // matches nothing.
  static bool matchWildcard(const char* name, const char* pattern);
};
