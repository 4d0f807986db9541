#pragma once

#include <curl/curl.h>

#include <string>

#include "brisk/flcore/fl_shared_ptr.h"
#include "brisk/flcore/fl_string.h"

namespace brisk::fl::flash::net {
class FLURLLoader_impl;
}

namespace brisk::flcore {

// The FL runtime's process-wide service around libcurl easy handles: which loader owns each handle
// in use (libcurl's callbacks receive only the handle), texts kept alive for a handle until it is
// cleaned up, the options every FL handle gets, and percent-decoding. The table operations are safe
// on any thread; initialize and finalize run on the frame thread while no transfer runs.
class fl_net_controller {
public:
  using Loader = fl::flash::net::FLURLLoader_impl;

  // Starts libcurl and makes empty tables and the controller's share (DNS cache only), replacing
  // any earlier ones.
  static void initialize();
  // Releases every loader and text still registered, the share, and libcurl.
  static void finalize();

  // A handle registered twice is reported and keeps its first loader.
  static void registerHandle(CURL* handle, fl_shared_ptr<Loader> loader);
  // A handle that is not registered is reported; nothing is removed.
  static void unregisterHandle(CURL* handle);
  // The handle's loader; valid until the handle is unregistered. A handle that is not registered
  // is reported and gets an empty pointer.
  static const fl_shared_ptr<Loader>& findLoader(CURL* handle);

  // Keeps the text until releaseStrings for the handle and answers its characters.
  static const char* keepString(CURL* handle, std::string&& text);
  static const char* keepString(CURL* handle, const std::string& text);
  // Frees every text kept for the handle (none kept: nothing happens).
  static void releaseStrings(CURL* handle);

  // Options every FL transfer runs with: no signals, HTTP and HTTPS only (redirects too), peer and
  // host verification on (against the work directory's "root/ssl" CA file and folder when present),
  // keep-alive probes, the DNS cache shared through the controller's share.
  static void setDefaultOptions(CURL* handle);

  // The percent-decoded text up to its first NUL; the null text when libcurl gives no result.
  static fl::FLString unescape(const char* text);
};

}  // namespace brisk::flcore
