#pragma once

namespace brisk::fw::util {

// The C run-time open flags that callers pass as numbers (the shapes of the sound library's and the
// content client's file hooks), as the system's O_* flags with close-on-exec.
enum CrtOpenFlag : int {
  kCrtWriteOnly = 0x0001,
  kCrtReadWrite = 0x0002,
  kCrtAppend = 0x0008,
  kCrtCreate = 0x0100,
  kCrtTruncate = 0x0200,
  kCrtExclusive = 0x0400,
  kCrtText = 0x4000,    // ignored: files are bytes
  kCrtBinary = 0x8000,  // ignored: files are bytes
};

constexpr int kCrtReadBinary = kCrtBinary;                                            // 0x8000
constexpr int kCrtWriteCreate = kCrtBinary | kCrtCreate | kCrtWriteOnly;              // 0x8101
constexpr int kCrtWriteCreateTruncate = kCrtWriteCreate | kCrtTruncate;               // 0x8301

// The O_* flags (with O_CLOEXEC) of a flag set, or -1 when it holds any other bit.
int systemOpenFlags(int crtFlags);

}  // namespace brisk::fw::util
