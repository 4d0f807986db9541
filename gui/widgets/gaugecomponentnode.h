#pragma once

// A horizontal bar gauge: a value within a range shows that share of its "front" nine-grid child, whose
// width runs from its two fixed borders up to its full width. Listeners hear when the value changes.

#include <cstdint>
#include <memory>
#include <vector>

#include "gui/nodes/componentnode.h"
#include "gui/nodes/guinodefacets.h"

namespace mk::gui {

class GaugeComponentNode;
class NineGridNode;
class PropertyReader;

// Told by a gauge when its value changed.
class IGaugeListener {
public:
  virtual ~IGaugeListener() = default;
  virtual void onValueChanged(GaugeComponentNode* gauge, float value) = 0;
};

class IGaugeComponentNode : public virtual IGuiFacet {
public:
  // Appends the listener unless it is there already.
  virtual void addListener(IGaugeListener* listener) = 0;
  // Removes its first occurrence.
  virtual void removeListener(IGaugeListener* listener) = 0;
  // The default range, then the default value.
  virtual void applyDefaults() = 0;
  // Stores the range; the ratio and the front stay as they are.
  virtual void setRange(float minimum, float maximum) = 0;
  // The value clamped into the range, as a ratio of it (0 for an empty range).
  virtual void setValue(float value) = 0;
  virtual void setRatio(float ratio) = 0;
  // The nine-grid node of that name (the gauge itself first) becomes the shown front.
  virtual void setFront(const nutmeg::NmQID& id) = 0;
  virtual void setInputEnabled(bool enabled) = 0;
};

class GaugeComponentNode : public ComponentNode, public IGaugeComponentNode {
public:
  static constexpr int32_t kType = 11;

  explicit GaugeComponentNode(GuiLayer* layer = nullptr, GuiNode* parent = nullptr);

  static void registerProperties(PropertyReader& reader);

  GuiObject* getObject() override { return this; }
  IGuiNode* getNodeFacet() override { return this; }
  IGaugeComponentNode* queryGaugeComponentNode() override { return this; }
  GaugeComponentNode* asGaugeComponentNode() override { return this; }
  int32_t getType() const override { return kType; }

  // The component keys and children, then the gauge keys from "FrontName" on.
  const GuiElement* load(const GuiElement* element) override;
  // As load, but "FrontName" keeps the front already chosen.
  const GuiElement* reload(const GuiElement* element) override;
  GuiNode* clone(GuiNode* parent) override;
  void copyFrom(GuiObject* source) override;
  // The front's width now is its full width.
  void onSetup() override;
  void setEnabled(bool enabled) override { setInputEnabled(enabled); }

  // The facet.
  void addListener(IGaugeListener* listener) override;
  void removeListener(IGaugeListener* listener) override;
  void applyDefaults() override;
  void setRange(float minimum, float maximum) override;
  void setValue(float value) override;
  void setRatio(float ratio) override;
  void setFront(const nutmeg::NmQID& id) override;
  void setInputEnabled(bool enabled) override;

  NineGridNode* front() const { return front_; }
  float ratio() const { return ratio_; }
  float minimum() const { return minimum_; }
  float maximum() const { return maximum_; }
  float frontFullWidth() const { return frontFullWidth_; }
  float defaultMinimum() const { return defaultMin_; }
  float defaultMaximum() const { return defaultMax_; }
  float defaultValue() const { return defaultValue_; }

private:
  friend class GaugeProperties;

  void readKeys(const GuiElement* element);
  // The front's width for the ratio.
  void updateFront();

  std::unique_ptr<std::vector<IGaugeListener*>> listeners_;
  NineGridNode* front_ = nullptr;
  float defaultMax_ = 1.0f;
  float defaultMin_ = 0.0f;
  float defaultValue_ = 0.0f;
  float maximum_ = 1.0f;
  float minimum_ = 0.0f;
  float ratio_ = 0.0f;
  float frontFullWidth_ = 0.0f;
  bool reloading_ = false;
};

}  // namespace mk::gui
