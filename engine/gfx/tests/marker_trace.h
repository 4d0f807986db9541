#pragma once

// Records the debug markers opened and closed, in order, per context, while it lives (one at a
// time: it is the marker scopes' listener from construction to destruction).

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "zu/gfx/device.h"

namespace gfx::testing {

class MarkerTrace final : public zuDebugMarkerListener {
public:
  struct Event {
    bool opened;  // false: closed
    std::string name;
    bool operator==(const Event&) const = default;
  };

  MarkerTrace();
  ~MarkerTrace();
  MarkerTrace(const MarkerTrace&) = delete;
  MarkerTrace& operator=(const MarkerTrace&) = delete;

  void markerOpened(zuContext* context, const char* name) override;
  void markerClosed(zuContext* context, const char* name) override;

  // Every open and close on the context, in order.
  std::vector<Event> events(zuContext* context) const;
  // The texts opened on the context, in order.
  std::vector<std::string> opened(zuContext* context) const;
  // Each opened marker with the ones around it, outermost first, joined by '/' ("frame/G-Buffer").
  std::vector<std::string> paths(zuContext* context) const;
  // Whether every marker opened on the context was closed, innermost first.
  bool balanced(zuContext* context) const;
  // The contexts that recorded a marker, in order of their first one.
  std::vector<zuContext*> contexts() const;
  void clear();

private:
  mutable std::mutex mutex_;
  std::map<zuContext*, std::vector<Event>> events_;
  std::vector<zuContext*> order_;
};

}  // namespace gfx::testing
