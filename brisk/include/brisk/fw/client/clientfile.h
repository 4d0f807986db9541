#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace brisk::fw::client {

using ClientScanCallback = std::function<bool(const char* name)>;

// The content client's fifteen file functions. Every hook is empty until the application fills it;
// an empty hook falls back to the POSIX call.
struct ClientFileHooks {
  int64_t (*seek)(int handle, int64_t offset, int origin);
  int (*makeFolder)(const char* path, int mode);
  int64_t (*modificationTime)(const char* path);
  int (*rename)(const char* oldPath, const char* newPath);
  int (*open)(const char* path, int flags, int mode);
  int (*write)(int handle, const void* data, int length);
  bool (*isFolder)(const char* path);
  int (*read)(int handle, void* buffer, int length);
  int (*remove)(const char* path);
  int (*scanFolder)(const char* path, const ClientScanCallback& callback);
  int (*changeMode)(const char* path, int mode);
  void (*normalizePath)(char* path);
  int (*makeParentFolders)(const char* path, int mode);
  void (*close)(int handle);
  int (*removeFolder)(const char* path);
};

// The process-wide table: filled once before the content client starts, read afterwards.
ClientFileHooks& clientFileHooks();

// The mode given to created files and folders (511 until the client sets the application's).
int clientFileMode();
void setClientFileMode(int mode);

// A native path keeps '/' and collapses runs of separators ('\' becomes '/'); a path of more than
// 512 bytes is refused (false), never cut.
constexpr size_t kClientPathCapacity = 512;
bool toNativePath(const char* path, std::string& native);

int clientOpen(const char* path, int flags, int mode);
int clientRead(int handle, void* buffer, int length);
int clientWrite(int handle, const void* data, int length);
int64_t clientSeek(int handle, int64_t offset, int origin);
void clientClose(int handle);
int clientDelete(const char* path);
// The new path is deleted first, then renamed over.
int clientRename(const char* oldPath, const char* newPath);
int clientChangeMode(const char* path, int mode);
bool clientIsFolder(const char* path);
int clientMakeFolder(const char* path, int mode);
// Creates the folders named by every '/' but the first; failures are left to the later open. 0.
int clientMakeParentFolders(const char* path, int mode);
int clientScanFolder(const char* path, const ClientScanCallback& callback);
int clientRemoveFolder(const char* path);

// The whole file in a client-pool block (the caller frees it with clientFree), or null.
char* readWholeFile(const char* path, int64_t* size);
// The text as log lines show it (the console takes UTF-8 as it is).
std::string toDisplayText(const std::string& text);
// Formats into at most 1023 characters and prints the line to the standard output.
void clientConsoleLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace brisk::fw::client
