#pragma once

// The events the timers and the URL loader send.

#include <cstdint>
#include <string>

#include "brisk/src/fl/FLVector_impl.h"
#include "brisk/src/fl/flash/events/FLEvent_impl.h"

namespace brisk::fl::flash::net {
class FLURLRequestHeader_impl;
}  // namespace brisk::fl::flash::net

namespace brisk::fl::flash::events {

class FLTimerEvent_impl : public FLEvent_impl {
public:
  explicit FLTimerEvent_impl(const FLString& type) : FLEvent_impl(type) {}
  FLTimerEvent_impl(const FLTimerEvent_impl&) = default;
  FLString getClassName() const override { return FLString("TimerEvent"); }
  fl_shared_ptr<FLEvent_impl> clone() const override { return cloneAs(*this); }
};

using FLHeaderLines = FLVector_impl<fl_shared_ptr<net::FLURLRequestHeader_impl>>;

class FLHTTPStatusEvent_impl : public FLEvent_impl {
public:
  FLHTTPStatusEvent_impl(const FLString& type, bool bubbles = false, bool cancelable = false, int32_t status = 0,
                         bool redirected = false)
      : FLEvent_impl(type, bubbles, cancelable), status(status), redirected(redirected) {}
  FLHTTPStatusEvent_impl(const FLHTTPStatusEvent_impl&) = default;
  FLString getClassName() const override { return FLString("HttpStatusEvent"); }
  fl_shared_ptr<FLEvent_impl> clone() const override { return cloneAs(*this); }

  fl_shared_ptr<FLHeaderLines> responseHeaders;  // shared, never copied, by clones
  FLString responseURL;
  int32_t status = 0;
  bool redirected = false;

protected:
  void appendOwnItems(std::string& text) const override;
};

class FLProgressEvent_impl : public FLEvent_impl {
public:
  explicit FLProgressEvent_impl(const FLString& type) : FLEvent_impl(type) {}
  FLProgressEvent_impl(const FLProgressEvent_impl&) = default;
  FLString getClassName() const override { return FLString("ProgressEvent"); }
  fl_shared_ptr<FLEvent_impl> clone() const override { return cloneAs(*this); }

  double bytesLoaded = 0;
  double bytesTotal = 0;

protected:
  void appendOwnItems(std::string& text) const override;
};

class FLTextEvent_impl : public FLEvent_impl {
public:
  FLTextEvent_impl(const FLString& type, bool bubbles, bool cancelable, const FLString& text)
      : FLEvent_impl(type, bubbles, cancelable), text(text) {}
  FLTextEvent_impl(const FLTextEvent_impl&) = default;
  FLString getClassName() const override { return FLString("TextEvent"); }
  fl_shared_ptr<FLEvent_impl> clone() const override { return cloneAs(*this); }

  FLString text;

protected:
  void appendOwnItems(std::string& out) const override;
};

// Prints its id; its text is carried but not printed.
class FLErrorEvent_impl : public FLTextEvent_impl {
public:
  FLErrorEvent_impl(const FLString& type, bool bubbles, bool cancelable, const FLString& text, int32_t id)
      : FLTextEvent_impl(type, bubbles, cancelable, text), id(id) {}
  FLErrorEvent_impl(const FLErrorEvent_impl&) = default;
  FLString getClassName() const override { return FLString("ErrorEvent"); }
  fl_shared_ptr<FLEvent_impl> clone() const override { return cloneAs(*this); }

  int32_t id = 0;

protected:
  void appendOwnItems(std::string& out) const override;
};

class FLIOErrorEvent_impl : public FLErrorEvent_impl {
public:
  using FLErrorEvent_impl::FLErrorEvent_impl;
  FLIOErrorEvent_impl(const FLIOErrorEvent_impl&) = default;
  FLString getClassName() const override { return FLString("IOErrorEvent"); }
  fl_shared_ptr<FLEvent_impl> clone() const override { return cloneAs(*this); }
};

class FLSecurityErrorEvent_impl : public FLErrorEvent_impl {
public:
  using FLErrorEvent_impl::FLErrorEvent_impl;
  FLSecurityErrorEvent_impl(const FLSecurityErrorEvent_impl&) = default;
  FLString getClassName() const override { return FLString("SecurityErrorEvent"); }
  fl_shared_ptr<FLEvent_impl> clone() const override { return cloneAs(*this); }
};

}  // namespace brisk::fl::flash::events
