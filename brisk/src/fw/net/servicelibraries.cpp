#include "brisk/fw/net/servicelibraries.h"

#include <openssl/crypto.h>

#include "brisk/fw/frame/logoutput.h"
#include "brisk/fw/frame/mainframe.h"
#include "brisk/fw/json/jsonmanager.h"
#include "brisk/fw/net/trans/transutil.h"
#include "brisk/fw/util/fileutil.h"

namespace brisk::fw::net {
namespace {

int32_t sStartCount = 0;
std::optional<bool> sCryptoHooksInstalled;

// OpenSSL's memory goes to the crypto pool, once per process: OpenSSL refuses new hooks once it has
// allocated, and blocks it holds must be freed where they came from.
void installCryptoHooks() {
  if (sCryptoHooksInstalled) return;
  client::ClientPool* pool = client::ClientAllocator::createCryptoPool(serviceSettings().cryptoPoolSize);
  const int installed = pool ? CRYPTO_set_mem_functions(&client::cryptoPoolAllocate, &client::cryptoPoolReallocate,
                                                        &client::cryptoPoolFree)
                             : 0;
  sCryptoHooksInstalled = installed == 1;
  if (installed != 1)
    logPrintf("[ERROR] fw::net::ServiceLibraries: OpenSSL allocated before its memory hooks; crypto pool unused\n");
}

}  // namespace

ServiceSettings& serviceSettings() {
  static ServiceSettings settings;
  return settings;
}

std::string ServiceLibraries::caPathFor(const std::string& dataFolder) { return dataFolder + "/root/ssl"; }
std::string ServiceLibraries::caFileFor(const std::string& dataFolder) { return caPathFor(dataFolder) + "/cacert.pem"; }

void ServiceLibraries::initialize() {
  if (sStartCount != 0) return;
  sStartCount = 1;
  installCryptoHooks();
  json::JsonManager::initialize();

  std::string caPath, caFile;
  if (const auto frame = frame::getMainFrame()) {
    const std::string data = frame->getWorkDirectoryCStr() ? frame->getWorkDirectoryCStr() : "";
    if (!data.empty()) {
      caPath = caPathFor(data);
      caFile = caFileFor(data);
    }
  }
  const bool hasPath = !caPath.empty() && util::FileUtil::isDirectory(caPath.c_str());
  const bool hasFile = !caFile.empty() && util::FileUtil::exists(caFile.c_str());
  trans::SslUsing mode = hasPath && hasFile ? trans::SslUsing::CaFileAndPath
                         : hasPath          ? trans::SslUsing::CaPath
                                            : trans::SslUsing::CaFile;
  if (const auto configured = serviceSettings().sslUsing) {
    if (*configured == trans::SslUsing::NoVerify) {
      logPrintf("[ERROR] fw::net::ServiceLibraries: SSL without verification is refused; peers are verified\n");
    } else {
      mode = *configured;
    }
  }
  trans::CurlManager::setSslUsing(mode);
  if (hasPath) trans::CurlManager::setCaPath(caPath);
  if (hasFile) trans::CurlManager::setCaFile(caFile);
  trans::CurlManager::initialize();
  trans::TransUtil::initialize();
}

void ServiceLibraries::finalize() {
  if (sStartCount-- != 1) {
    if (sStartCount < 0) sStartCount = 0;
    return;
  }
  trans::TransUtil::finalize();
  trans::CurlManager::finalize();
  json::JsonManager::finalize();
}

bool ServiceLibraries::isInitialized() { return sStartCount == 1; }

std::optional<bool> ServiceLibraries::cryptoHooksInstalled() { return sCryptoHooksInstalled; }

}  // namespace brisk::fw::net
