#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace brisk::fw::net::trans {

// How https transfers treat the peer's certificate.
enum class SslUsing : int32_t {
  Disabled = 0,       // libcurl starts without SSL; https is not available
  NoVerify = 1,       // refused by this build: transfers verify as with CaFile
  CaFile = 2,         // verify peer and host name against the CA file
  CaPath = 3,         // ... against the CA folder
  CaFileAndPath = 4,  // ... against both
};

// The process-wide state under every transfer: libcurl's global start with an allocator that records
// each block (leaks are reported at shut-down), the SSL mode and CA locations, and the one share
// handle through which all easy handles share cookies, DNS results and SSL sessions.
class CurlManager {
public:
  // Only before initialize (reported otherwise; the mode is still stored). Clears both CA locations.
  static void setSslUsing(SslUsing mode);
  static void setCaPath(const std::string& path);
  static void setCaFile(const std::string& path);
  static void initialize();
  static void finalize();
  static bool isInitialized();
  static SslUsing getSslUsing();
  static const std::string& getCaPath();
  static const std::string& getCaFile();
  // Set as CURLOPT_SHARE on every easy handle; null when the share could not be made.
  static CURLSH* getShare();
  // Logs and frees every block libcurl still holds.
  static void checkLeaks();

  // libcurl's memory functions (handed to curl_global_init_mem) and the share's lock functions.
  static void* allocate(size_t size);
  static void release(void* block);
  static void* reallocate(void* block, size_t size);
  static char* duplicateString(const char* text);
  static void* allocateZeroed(size_t count, size_t size);
  static void lockShare(CURL* handle, curl_lock_data data, curl_lock_access access, void* user);
  static void unlockShare(CURL* handle, curl_lock_data data, void* user);

  // Whether the share takes SSL sessions (not with SslUsing::Disabled).
  static bool sharesSslSessions();
  // Blocks libcurl holds now (the allocation table's entries).
  static size_t liveBlockCount();
};

}  // namespace brisk::fw::net::trans
