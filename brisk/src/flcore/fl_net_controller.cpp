/*
 * Keeps per-handle state for libcurl transfers in two mutex-guarded tables, one from handle to
 * loader and one from handle to retained strings, next to a share object for the DNS cache.
 * initialize creates all three and finalize destroys them, so the other calls test whether their
 * table exists before using it. A transfer's handle is registered, configured with
 * setDefaultOptions, looked up from callbacks with findLoader, and finally unregistered and its
 * strings released. Objects taken out of a table are destroyed after its lock is released.
 */
#include "brisk/src/flcore/fl_net_controller.h"

#include <cstring>
#include <forward_list>
#include <map>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "brisk/fw/net/servicelibraries.h"
#include "brisk/fw/util/fileutil.h"
#include "brisk/src/fl/fl_util.h"
#include "brisk/src/fl/flash/net/FLURLLoader_impl.h"

namespace brisk::flcore {

namespace {

constexpr const char* kNetControllerSource = "flcore/fl_net_controller";

struct HandleTable {
  HandleTable() { loaders.reserve(16); }
  std::mutex lock;
  std::unordered_map<CURL*, fl_shared_ptr<fl_net_controller::Loader>> loaders;
};

// A handle may own several texts, and they are all freed together.
struct StringPool {
  std::mutex lock;
  std::map<CURL*, std::forward_list<std::string>> texts;  // list nodes never move: pointers stay valid
};

// The DNS cache the FL transfers share, with one lock per kind of shared data.
struct Share {
  Share() {
    handle = curl_share_init();
    if (!handle) return;
    curl_share_setopt(handle, CURLSHOPT_LOCKFUNC, &Share::lock);
    curl_share_setopt(handle, CURLSHOPT_UNLOCKFUNC, &Share::unlock);
    // libcurl hands this pointer back to the lock callbacks, so the object must stay at one
    // address; the optional below constructs it in place.
    curl_share_setopt(handle, CURLSHOPT_USERDATA, this);
    curl_share_setopt(handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  }
  // The body runs before the members are destroyed, so the mutexes still exist if libcurl locks
  // during the cleanup.
  ~Share() {
    if (handle) curl_share_cleanup(handle);
  }
  // The access kind is ignored: readers of shared data also take the mutex exclusively.
  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    static_cast<Share*>(self)->locks[data].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* self) { static_cast<Share*>(self)->locks[data].unlock(); }

  CURLSH* handle = nullptr;
  std::mutex locks[CURL_LOCK_DATA_LAST];
};

std::optional<HandleTable> sHandleTable;
std::optional<StringPool> sStringPool;
std::optional<Share> sShare;
bool sCurlStarted = false;

// Gives findLoader an empty pointer with static lifetime to refer to when it has no entry.
const fl_shared_ptr<fl_net_controller::Loader> kNoLoader;

}  // namespace

void fl_net_controller::initialize() {
  // libcurl is started once however often this runs; after a failed start the next call tries
  // again.
  if (!sCurlStarted) sCurlStarted = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  sHandleTable.emplace();
  sStringPool.emplace();
  sShare.emplace();
}

// The share is cleaned up while libcurl is still running, hence before the global cleanup. The
// global cleanup is skipped if the start never succeeded.
void fl_net_controller::finalize() {
  sHandleTable.reset();
  sStringPool.reset();
  sShare.reset();
  if (sCurlStarted) curl_global_cleanup();
  sCurlStarted = false;
}

void fl_net_controller::registerHandle(CURL* handle, fl_shared_ptr<Loader> loader) {
  if (!sHandleTable) return fl_report_check(kNetControllerSource, __LINE__, "handleTable");
  std::unique_lock<std::mutex> guard(sHandleTable->lock);
  // try_emplace leaves an existing entry untouched. The guard is released before the report, so
  // reporting does not hold up other threads.
  const bool inserted = sHandleTable->loaders.try_emplace(handle, std::move(loader)).second;
  guard.unlock();
  if (!inserted) fl_report_check(kNetControllerSource, __LINE__, "map.find(key) == map.end()");
}

void fl_net_controller::unregisterHandle(CURL* handle) {
  if (!sHandleTable) return fl_report_check(kNetControllerSource, __LINE__, "handleTable");
  // Declared before the guard and therefore destroyed after it. If this was the last reference,
  // the loader's destructor runs unlocked and cannot deadlock on this non-recursive mutex.
  fl_shared_ptr<Loader> released;  // the loader goes after the lock is let go
  std::unique_lock<std::mutex> guard(sHandleTable->lock);
  const auto it = sHandleTable->loaders.find(handle);
  if (it == sHandleTable->loaders.end()) {
    guard.unlock();
    return fl_report_check(kNetControllerSource, __LINE__, "iter != map.end()");
  }
  released = std::move(it->second);
  sHandleTable->loaders.erase(it);
}

// The reference is used after the lock is gone. Registering other handles may rehash the map, but
// that does not move its elements; only removing this entry invalidates the reference.
const fl_shared_ptr<fl_net_controller::Loader>& fl_net_controller::findLoader(CURL* handle) {
  if (!sHandleTable) {
    fl_report_check(kNetControllerSource, __LINE__, "handleTable");
    return kNoLoader;
  }
  std::unique_lock<std::mutex> guard(sHandleTable->lock);
  const auto it = sHandleTable->loaders.find(handle);
  if (it == sHandleTable->loaders.end()) {
    guard.unlock();
    fl_report_check(kNetControllerSource, __LINE__, "iter != map.end()");
    return kNoLoader;
  }
  // Only the job that registered the handle unregisters it, after its transfer: the entry outlives
  // every callback that asks.
  return it->second;
}

const char* fl_net_controller::keepString(CURL* handle, std::string&& text) {
  if (!sStringPool) {
    fl_report_check(kNetControllerSource, __LINE__, "stringPool");
    return nullptr;
  }
  std::lock_guard<std::mutex> guard(sStringPool->lock);
  auto& texts = sStringPool->texts[handle];
  texts.push_front(std::move(text));
  // Later texts go in front as new nodes, so this pointer is unaffected by them.
  return texts.front().c_str();
}

const char* fl_net_controller::keepString(CURL* handle, const std::string& text) {
  return keepString(handle, std::string(text));
}

void fl_net_controller::releaseStrings(CURL* handle) {
  if (!sStringPool) return;
  // Receives the list under the lock and frees the strings after the inner block has ended.
  std::forward_list<std::string> released;
  {
    std::lock_guard<std::mutex> guard(sStringPool->lock);
    const auto it = sStringPool->texts.find(handle);
    if (it == sStringPool->texts.end()) return;
    released = std::move(it->second);
    sStringPool->texts.erase(it);
  }
}

void fl_net_controller::setDefaultOptions(CURL* handle) {
  // Keeps libcurl from using signals, which are process-wide and unsuited to transfers on several
  // threads.
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_HEADER, 0L);
  curl_easy_setopt(handle, CURLOPT_FILETIME, 1L);
  curl_easy_setopt(handle, CURLOPT_TCP_KEEPALIVE, 1L);
  // Probing starts after 120 idle seconds and repeats every 60.
  curl_easy_setopt(handle, CURLOPT_TCP_KEEPIDLE, 120L);
  curl_easy_setopt(handle, CURLOPT_TCP_KEEPINTVL, 60L);
  curl_easy_setopt(handle, CURLOPT_FRESH_CONNECT, 0L);
  curl_easy_setopt(handle, CURLOPT_DNS_CACHE_TIMEOUT, 300L);
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  // The framework's CA file and folder under the work directory when they are there; libcurl's own
  // store otherwise.
  const std::string caPath = fw::net::ServiceLibraries::caPathFor(fl::fl_work_directory());
  const std::string caFile = fw::net::ServiceLibraries::caFileFor(fl::fl_work_directory());
  // libcurl copies the string, so the local path may go out of scope after the call.
  if (fw::util::FileUtil::isDirectory(caPath.c_str())) curl_easy_setopt(handle, CURLOPT_CAPATH, caPath.c_str());
  if (fw::util::FileUtil::exists(caFile.c_str())) curl_easy_setopt(handle, CURLOPT_CAINFO, caFile.c_str());
  // Without a share the handle simply uses its own DNS cache. With one, the share must outlive the
  // transfer.
  if (sShare && sShare->handle) curl_easy_setopt(handle, CURLOPT_SHARE, sShare->handle);
}

// Uses a temporary handle just for the decoding. "a%20b" gives "a b", while "a%00b" gives "a"
// because the decoded length is not used; a null text gives the null string.
fl::FLString fl_net_controller::unescape(const char* text) {
  CURL* handle = curl_easy_init();
  if (!handle) {
    fl_report_check(kNetControllerSource, __LINE__, "handle");
    return {};
  }
  int length = 0;
  char* decoded = text ? curl_easy_unescape(handle, text, static_cast<int>(std::strlen(text)), &length) : nullptr;
  fl::FLString result;
  if (decoded) {
    result = fl::FLString(std::string(decoded));  // up to the first NUL
    curl_free(decoded);
  }
  curl_easy_cleanup(handle);
  return result;
}

}  // namespace brisk::flcore
