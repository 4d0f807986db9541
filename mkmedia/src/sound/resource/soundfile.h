#pragma once

#include <cstdint>
#include <string>

// File access of the sound half: the host's four hooks when installed, otherwise the platform's
// files. Only the file provider uses it.
namespace mk::sound::file {

using OpenHook = int (*)(const char* path, int flags, int mode);
using ReadHook = int (*)(int handle, void* buffer, unsigned int size);
using CloseHook = int (*)(int handle);
using SeekHook = int64_t (*)(int handle, int64_t offset, int origin);

void setOpenHook(OpenHook hook);
void setReadHook(ReadHook hook);
void setCloseHook(CloseHook hook);
void setSeekHook(SeekHook hook);

// The flags and mode the open hook is called with.
constexpr int kOpenBinary = 0x8000;
constexpr int kOpenMode = 0x1FF;
constexpr size_t kMaxPath = 512;

// Runs of '/' and '\' become one '/' (a leading one kept); empty when the result is longer than
// kMaxPath bytes.
std::string normalizePath(const char* path);

// A handle, or a negative value when the file cannot be opened.
int openSoundFile(const char* path);
int readSoundFile(int handle, void* buffer, unsigned int size);
int64_t seekSoundFile(int handle, int64_t offset, int origin);
void closeSoundFile(int handle);

}  // namespace mk::sound::file
