#pragma once

#include <cstddef>
#include <optional>

#include "brisk/fw/client/clientallocator.h"
#include "brisk/fw/net/trans/curlmanager.h"

namespace brisk::fw::net {

// What the network start-up reads: set them before ServiceLibraries::initialize.
struct ServiceSettings {
  // Empty: CaFileAndPath, CaFile or CaPath by which CA locations exist (CaFile when neither does,
  // libcurl's built-in locations then apply). NoVerify is refused (logged; the default applies).
  std::optional<trans::SslUsing> sslUsing;
  // The crypto pool's arena, taken once per process.
  size_t cryptoPoolSize = client::ClientAllocator::kDefaultCryptoArenaSize;
};
ServiceSettings& serviceSettings();

// The one-time start-up and shut-down of the framework's shared libraries: OpenSSL's memory in the
// crypto pool, the JSON flag, the SSL mode and CA locations, libcurl with its share, TransUtil's
// tables. Runs on the frame thread while no transfer exists; a second start-up does nothing.
class ServiceLibraries {
public:
  static void initialize();
  static void finalize();
  static bool isInitialized();
  // Whether OpenSSL took the crypto pool's hooks (false when OpenSSL had allocated before the
  // first start-up; the pool then stays unused). Empty before the first start-up.
  static std::optional<bool> cryptoHooksInstalled();
  // The CA folder and file under a data folder: "<data>/root/ssl" and "<data>/root/ssl/cacert.pem".
  static std::string caPathFor(const std::string& dataFolder);
  static std::string caFileFor(const std::string& dataFolder);
};

}  // namespace brisk::fw::net
