#pragma once

#include "brisk/fw/frame/mainframeservices.h"

namespace brisk::fw::frame {

// The program's content client service: the process's server content client, started with the main
// frame as its application and stopped at shutdown, and the responder contexts closed with it. The
// client keeps no allocator or JSON manager of its own, so those steps do nothing.
class ServerContentClient : public ContentClient {
public:
  void createAllocator() override {}
  // Sets the client's default file mode and starts it with the main frame as its application.
  void initializeClient(::purchase::IPurchaseApplication& application, int fileMode) override;
  void setArchiverLogging(bool on) override;
  void initializeJson() override {}
  void accountElapsed() override {}
  int64_t trackedJsonBytes() const override { return -1; }
  // Destroys every live responder context (their workers end).
  void closeResponder() override;
  // Stops the server content client when it was started (its worker ends, its socket closes).
  void shutdown() override;
  void finalizeJson() override {}
};

}  // namespace brisk::fw::frame
