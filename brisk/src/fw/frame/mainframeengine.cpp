// The engine instance as the main frame writes to it: the binding's one instance.

#include <cstring>

#include "brisk/fw/frame/mainframeservices.h"
#include "brisk/fw/platform/tov/tovwrap.h"
#include "zu/tov/instance.h"
#include "zu/tov/tov.h"

namespace brisk::fw::frame {
namespace {

// Keeps no state. Each call asks the binding for the current instance, so the object can be made
// before the engine exists.
class BoundEngineInstance final : public EngineInstance {
public:
  bool exists() const override { return tovwrap::instance() != nullptr; }

  void setProperty(const char* key, int64_t value) override {
    tovHandleData* node = tovwrap::getInstanceNode(tovwrap::instance());
    // Without a node the property is dropped, and there is no reference to give back.
    if (!node) return;
    tovwrap::setInstanceProperty(node, key, value);
    // Balances the reference obtained from getInstanceNode(); leaving it out would leak one on
    // each call.
    tovReleaseReference(node);
  }

  void displayDebugText(const char* text, uint32_t colour) override {
    tovDebugDisplayTextArgs args{};
    args.version = tovDEBUG_DISPLAY_TEXT_ARGS_VERSION;
    args.text = text;
    static_assert(sizeof(args.color) == sizeof(colour));
    // Copies the 32 bits unchanged, so the caller must supply the channel order that the engine's
    // struct expects.
    std::memcpy(&args.color, &colour, sizeof colour);
    tovDebugDisplayText(tovwrap::instance(), &args);
  }

  void stepSingleFrame() override {
    // With no engine instance the request is ignored.
    if (tov::Instance* instance = tovwrap::itov()) instance->setSingleFrameStep();
  }

  void setClearColor(float r, float g, float b, float a) override { tovwrap::setClearColor(r, g, b, a); }
  void applyRunSettings() override { tovwrap::applyRunSettings(); }
};

}  // namespace

std::unique_ptr<EngineInstance> boundEngineInstance() { return std::make_unique<BoundEngineInstance>(); }

}  // namespace brisk::fw::frame
