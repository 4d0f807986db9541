#pragma once

// The behaviour piece that wraps a host's user behaviour; a `tov::Behavior*` is its address.

#include "zu/amf/behavior.h"
#include "zu/tov/behavior.h"

namespace tov {

class zuUserBehavior : public zu::sg::zuMatterTrait<zuUserBehavior, zu::amf::zuBehavior> {
public:
  zuUserBehavior(Instance* instance, IUserBehavior* user);
  ~zuUserBehavior() override;

  zuPackVar getPropertyFallback(const zuKey& key) override;
  bool setPropertyFallback(const zuKey& key, const zuPackVar& value) override;
  void dump(zuPackWriter& writer, int depth) override;
  // The behaviour's teardown, then the user behaviour is let go.
  void destroy() override;

  Instance* instance() const { return instance_; }
  IUserBehavior* userBehavior() const { return user_; }

private:
  Instance* instance_;
  IUserBehavior* user_;
};

}  // namespace tov
