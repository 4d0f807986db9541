/*
 * Process-wide setup of libcurl: it records the certificate settings, starts the library with
 * memory hooks that track live blocks, and creates one share object through which easy handles
 * pool cookies, DNS results and, if accepted, SSL sessions. The settings go in first, then
 * initialize runs, then transfers, then finalize. The hooks keep a table of live blocks under
 * sAllocationMutex, which finalize inspects once libcurl has given its memory back. The share has
 * a separate set of mutexes, one for each kind of data.
 */
#include "brisk/fw/net/trans/curlmanager.h"

#include <array>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "brisk/fw/frame/logoutput.h"
#include "brisk/fw/util/stringutil.h"
#include "zu/foundation/memory.h"

namespace brisk::fw::net::trans {
namespace {

constexpr const char* kCurlManagerSource = "fw/net/trans/CurlManager";

// The size is kept because reallocate has to know how many bytes of the old block may be copied.
struct Allocation {
  void* block;
  size_t size;
};

bool sCurlIsInitialized_ = false;
SslUsing sSslUsing = SslUsing::CaFile;
std::string sCaPath;
std::string sCaFile;
CURLSH* sCurlShare = nullptr;
bool sSharesSslSessions = false;
// One per kind of shared data the share can hold (index 0, no data, is never locked).
std::array<std::mutex, CURL_LOCK_DATA_CONNECT + 1> sShareMutexes;
std::unordered_map<void*, Allocation> sAllocations;
std::mutex sAllocationMutex;

void curlAssertion(int line, const char* expression) { reportAssertion(kCurlManagerSource, line, nullptr, expression); }

bool validLockData(curl_lock_data data) { return data > CURL_LOCK_DATA_NONE && data <= CURL_LOCK_DATA_CONNECT; }

}  // namespace

// Clears both paths, so the mode has to be chosen before setCaPath and setCaFile are called.
void CurlManager::setSslUsing(SslUsing mode) {
  if (sCurlIsInitialized_) curlAssertion(__LINE__, "!sCurlIsInitialized_");
  sSslUsing = mode;
  sCaPath.clear();
  sCaFile.clear();
}

void CurlManager::setCaPath(const std::string& path) { sCaPath = path; }
void CurlManager::setCaFile(const std::string& path) { sCaFile = path; }
bool CurlManager::isInitialized() { return sCurlIsInitialized_; }
SslUsing CurlManager::getSslUsing() { return sSslUsing; }
const std::string& CurlManager::getCaPath() { return sCaPath; }
const std::string& CurlManager::getCaFile() { return sCaFile; }
CURLSH* CurlManager::getShare() { return sCurlShare; }

void CurlManager::initialize() {
  if (sCurlIsInitialized_) curlAssertion(__LINE__, "!sCurlIsInitialized_");
  sCurlIsInitialized_ = true;
  {
    // The table has to be ready before curl_global_init_mem, since libcurl may call the hooks from
    // there on.
    std::lock_guard<std::mutex> lock(sAllocationMutex);
    sAllocations.clear();
    sAllocations.reserve(1024);
  }
  const long flags = sSslUsing == SslUsing::Disabled ? CURL_GLOBAL_WIN32 : CURL_GLOBAL_ALL;
  curl_global_init_mem(flags, &CurlManager::allocate, &CurlManager::release, &CurlManager::reallocate,
                       &CurlManager::duplicateString, &CurlManager::allocateZeroed);
  sSharesSslSessions = false;
  sCurlShare = curl_share_init();
  if (!sCurlShare) {
    curlAssertion(__LINE__, "sCurlShare");
    return;
  }
  // The lock callbacks go in before the share is handed out by getShare, because handles on
  // different threads may then use it at once.
  curl_share_setopt(sCurlShare, CURLSHOPT_LOCKFUNC, &CurlManager::lockShare);
  curl_share_setopt(sCurlShare, CURLSHOPT_UNLOCKFUNC, &CurlManager::unlockShare);
  curl_share_setopt(sCurlShare, CURLSHOPT_USERDATA, nullptr);
  curl_share_setopt(sCurlShare, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
  curl_share_setopt(sCurlShare, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  // A libcurl build may refuse to share SSL sessions. That is no failure here: the answer is kept
  // for sharesSslSessions.
  if (sSslUsing != SslUsing::Disabled)
    sSharesSslSessions = curl_share_setopt(sCurlShare, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) == CURLSHE_OK;
}

void CurlManager::finalize() {
  if (!sCurlIsInitialized_) curlAssertion(__LINE__, "sCurlIsInitialized_");
  sCurlIsInitialized_ = false;
  // The share and the library's global state go first, because their memory comes back through
  // release. What is still in the table afterwards counts as a leak.
  if (sCurlShare) curl_share_cleanup(sCurlShare);
  sCurlShare = nullptr;
  curl_global_cleanup();
  checkLeaks();
  std::lock_guard<std::mutex> lock(sAllocationMutex);
  sAllocations.clear();
}

void CurlManager::checkLeaks() {
  std::lock_guard<std::mutex> lock(sAllocationMutex);
  if (sAllocations.empty()) return;
  logPrintf("[ERROR] fw::net::CurlManager: Memory leak detected(%d)\n", int(sAllocations.size()));
  curlAssertion(__LINE__, "false");
  // Frees directly instead of through release, which would lock sAllocationMutex a second time and
  // erase from the map during the loop.
  for (const auto& [address, allocation] : sAllocations) zuMemoryRelease_OverrideNew(allocation.block);
  sAllocations.clear();
}

bool CurlManager::sharesSslSessions() { return sSharesSslSessions; }

size_t CurlManager::liveBlockCount() {
  std::lock_guard<std::mutex> lock(sAllocationMutex);
  return sAllocations.size();
}

void CurlManager::lockShare(CURL*, curl_lock_data data, curl_lock_access, void*) {
  if (!validLockData(data)) {
    curlAssertion(__LINE__, "data > CURL_LOCK_DATA_NONE && data < CURL_LOCK_DATA_LAST");
    return;
  }
  // Every lock is exclusive, whatever libcurl asks for.
  sShareMutexes[data].lock();
}

void CurlManager::unlockShare(CURL*, curl_lock_data data, void*) {
  if (!validLockData(data)) {
    curlAssertion(__LINE__, "data > CURL_LOCK_DATA_NONE && data < CURL_LOCK_DATA_LAST");
    return;
  }
  sShareMutexes[data].unlock();
}

void* CurlManager::allocate(size_t size) {
  void* block = zuMemoryAllocate_OverrideNew(size, 0);
  if (!block) {
    curlAssertion(__LINE__, "ptr");
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(sAllocationMutex);
  sAllocations[block] = Allocation{block, size};
  return block;
}

void CurlManager::release(void* block) {
  if (!block) return;
  bool known;
  {
    std::lock_guard<std::mutex> lock(sAllocationMutex);
    // The entry goes before the memory does. In the other order another thread could be given the
    // same address and have its new entry erased here.
    known = sAllocations.erase(block) != 0;
  }
  if (!known) {
    curlAssertion(__LINE__, "false");
    return;
  }
  zuMemoryRelease_OverrideNew(block);
}

// With 100 bytes recorded, a request for 60 returns the same block and the record stays at 100. A
// request for 150 allocates a new block, copies 100 bytes and releases the old one. If that
// allocation fails, the old block stays valid and recorded.
void* CurlManager::reallocate(void* block, size_t size) {
  if (!block) return allocate(size);
  size_t recorded;
  {
    std::lock_guard<std::mutex> lock(sAllocationMutex);
    const auto it = sAllocations.find(block);
    if (it == sAllocations.end()) {
      // SIZE_MAX marks an unknown block, so that the assertion is raised after the lock has been
      // dropped.
      recorded = SIZE_MAX;
    } else {
      recorded = it->second.size;
    }
  }
  if (recorded == SIZE_MAX) {
    curlAssertion(__LINE__, "false");
    return nullptr;
  }
  // Blocks never shrink.
  if (recorded >= size) return block;
  void* grown = allocate(size);
  if (!grown) return nullptr;
  std::memcpy(grown, block, recorded);
  release(block);
  return grown;
}

char* CurlManager::duplicateString(const char* text) {
  if (!text) return nullptr;
  const size_t length = std::strlen(text);
  auto* copy = static_cast<char*>(allocate(length + 1));
  if (copy) std::memcpy(copy, text, length + 1);
  return copy;
}

void* CurlManager::allocateZeroed(size_t count, size_t size) {
  size_t total;
  // A product that doesn't fit in size_t fails like an exhausted heap, instead of yielding a block
  // smaller than the caller expects.
  if (__builtin_mul_overflow(count, size, &total)) return nullptr;
  void* block = allocate(total);
  if (block) std::memset(block, 0, total);
  return block;
}

}  // namespace brisk::fw::net::trans
