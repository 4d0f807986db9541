#pragma once

#include <cstddef>
#include <cstdint>

namespace brisk::fw::net::trans {

// The objects libcurl's four callbacks reach, through the easy handle they are registered under.
class IOnProgressTrans {
public:
  virtual ~IOnProgressTrans() = default;
  // Non-zero aborts the transfer.
  virtual int32_t onProgress(int64_t downloadTotal, int64_t downloaded, int64_t uploadTotal, int64_t uploaded) = 0;
};

class IOnHeaderTrans {
public:
  virtual ~IOnHeaderTrans() = default;
  virtual size_t onHeader(const char* data, size_t size, size_t count) = 0;  // bytes taken
};

class IOnWriteTrans {
public:
  virtual ~IOnWriteTrans() = default;
  virtual size_t onWrite(const char* data, size_t size, size_t count) = 0;  // bytes taken
};

class IOnReadTrans {
public:
  virtual ~IOnReadTrans() = default;
  virtual size_t onRead(char* buffer, size_t size, size_t count) = 0;  // bytes placed; 0 ends the upload
};

}  // namespace brisk::fw::net::trans
