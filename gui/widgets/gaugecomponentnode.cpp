/*
 * Shows a value as the width of a nine-grid child, the front. Loading takes the component part
 * before the gauge keys, so that "FrontName" can find its node among the children; onSetup then
 * records the full width from which later widths are worked out. setValue turns a value into a
 * ratio of the range, and setRatio stores it, resizes the front and tells the listeners. Only the
 * ratio is kept, so the value is computed from the current range when needed.
 */
#include "gui/widgets/gaugecomponentnode.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "gui/core/guibuiltinids.h"
#include "gui/core/guiid.h"
#include "gui/core/guilistenerlist.h"
#include "gui/core/guimanager.h"
#include "gui/layout/guilayoutfile.h"
#include "gui/nodes/guilayer.h"
#include "gui/nodes/ninegridnode.h"
#include "gui/nodes/propertyreader.h"
#include "gui/nutmeg/nmlog.h"

namespace mk::gui {

using nutmeg::NmQID;

// The "GaugeComponentNode" key handlers.
class GaugeProperties {
public:
  template <typename F>
  static PropertyReader::Handler with(F read) {
    return classKey<&GuiObject::asGaugeComponentNode>(read);
  }
  // The front a direct child of that name gives: itself when it is a nine-grid node, the last nine-grid
  // child of a plain component.
  static NineGridNode* frontOf(GuiNode* gauge, const NmQID& name) {
    GuiNode* c = gauge->findChildByName(name);
    if (c == nullptr) return nullptr;
    if (NineGridNode* grid = c->asNineGridNode()) return grid;
    if (c->getType() != 10) return nullptr;
    NineGridNode* last = nullptr;
    for (GuiNode* g = c->firstChild(); g != nullptr; g = g->nextSibling())
      if (NineGridNode* grid = g->asNineGridNode()) last = grid;
    return last;
  }
  static void registerAll(PropertyReader& reader) {
    reader.add("FrontName", with([](GaugeComponentNode* g, const GuiElement* e) {
                 // A reload keeps the front, which setFront may have changed since the load.
                 if (g->reloading_) return;
                 g->front_ = nullptr;
                 const char* text = e->getText();
                 if (text != nullptr) {
                   GuiManager* manager = g->getManager();
                   // The id follows the manager's long-id setting, which counts as off without a
                   // manager.
                   g->front_ = frontOf(g, guiMakeId(text, manager != nullptr && manager->getHashLongIds() != 0));
                 }
                 if (g->front_ == nullptr)
                   nutmeg::NmLogDebug("GaugeComponentNode 前面設定がありません %s", g->getName()->text);
               }));
    reader.add("DefaultMin", with([](GaugeComponentNode* g, const GuiElement* e) {
                 g->defaultMin_ = e->getFloat(g->defaultMin_);
               }));
    reader.add("DefaultMax", with([](GaugeComponentNode* g, const GuiElement* e) {
                 g->defaultMax_ = e->getFloat(g->defaultMax_);
               }));
    reader.add("DefaultValue", with([](GaugeComponentNode* g, const GuiElement* e) {
                 g->defaultValue_ = e->getFloat(g->defaultValue_);
               }));
    reader.add("Reference", [](GuiNode*, const GuiElement*) { return true; });
  }
};

void GaugeComponentNode::registerProperties(PropertyReader& reader) { GaugeProperties::registerAll(reader); }

GaugeComponentNode::GaugeComponentNode(GuiLayer* layer, GuiNode* parent) : ComponentNode(layer, parent) {}

void GaugeComponentNode::readKeys(const GuiElement* element) {
  readWidgetKeys(element, GuiPropertyReaderKind::Gauge, "FrontName");
}

const GuiElement* GaugeComponentNode::load(const GuiElement* element) {
  const GuiElement* stop = ComponentNode::load(element);
  readKeys(element);
  return stop;
}

const GuiElement* GaugeComponentNode::reload(const GuiElement* element) {
  const GuiElement* stop = ComponentNode::reload(element);
  // The flag spans readKeys alone: "FrontName" is passed over while the three defaults are read
  // again.
  reloading_ = true;
  readKeys(element);
  reloading_ = false;
  return stop;
}

GuiNode* GaugeComponentNode::clone(GuiNode* parent) {
  GaugeComponentNode* copy = new GaugeComponentNode(getLayer(), parent);
  copy->copyFrom(this);
  return copy;
}

void GaugeComponentNode::copyFrom(GuiObject* source) {
  ComponentNode::copyFrom(source);
  GaugeComponentNode* from = source != nullptr ? source->asGaugeComponentNode() : nullptr;
  if (from == nullptr || from == this) return;
  minimum_ = from->minimum_;
  maximum_ = from->maximum_;
  // The source's front belongs to the source's tree, so the copy looks up the node of the same
  // name in its own. It stays null when there is none or when it is no nine-grid node.
  front_ = nullptr;
  if (from->front_ != nullptr) {
    GuiNode* found = findByName(*from->front_->getName());
    front_ = found != nullptr ? found->asNineGridNode() : nullptr;
  }
}

void GaugeComponentNode::onSetup() {
  if (front_ == nullptr) return;
  float w = 0.0f, h = 0.0f;
  front_->getSize(w, h);
  // Must be measured before updateFront first resizes the front. A front of 200 already cut to 110
  // would make 110 the full width.
  frontFullWidth_ = w;
}

void GaugeComponentNode::addListener(IGaugeListener* listener) {
  if (!listeners_) {
    listeners_ = std::make_unique<std::vector<IGaugeListener*>>();
    listeners_->reserve(2);
  }
  appendOnce(*listeners_, listener);
}

void GaugeComponentNode::removeListener(IGaugeListener* listener) {
  if (!listeners_) return;
  removeFirst(*listeners_, listener);
}

void GaugeComponentNode::applyDefaults() {
  // The range goes first, because setValue clamps and scales with it.
  setRange(defaultMin_, defaultMax_);
  setValue(defaultValue_);
}

// The kept ratio takes on a new meaning: 0.5 is the value 0.5 in 0..1 and 50 after setRange(0,
// 100). Listeners are not told, and the next setRatio compares with 50.
void GaugeComponentNode::setRange(float minimum, float maximum) {
  minimum_ = minimum;
  maximum_ = maximum;
}

void GaugeComponentNode::setValue(float value) {
  const float span = maximum_ - minimum_;
  float ratio = 0.0f;
  // An empty, reversed or NaN span gives ratio 0, which also keeps std::clamp from bounds in the
  // wrong order. In 10..20 a value of 12.5 gives 0.25 and 25 gives 1.
  if (!(span < FLT_MIN) && std::fabs(span) > 1e-5f) ratio = (std::clamp(value, minimum_, maximum_) - minimum_) / span;
  setRatio(ratio);
}

void GaugeComponentNode::updateFront() {
  if (front_ == nullptr) return;
  float w = 0.0f, h = 0.0f;
  front_->getSize(w, h);
  if (ratio_ > FLT_MIN) {
    const auto& offsets = front_->offsets();
    const float borders = float(offsets[0]) + float(offsets[2]);
    // Only the part between the borders scales: a full width of 200 with borders of 10 and 10 at
    // ratio 0.5 gives 20 + 180 * 0.5 = 110.
    front_->setSize(borders + (frontFullWidth_ - borders) * ratio_, h);
  } else {
    // At zero the borders must go as well, or an empty gauge would still show a bar 20 wide in
    // that example.
    front_->setSize(0.0f, h);
  }
}

void GaugeComponentNode::setRatio(float ratio) {
  const float span = maximum_ - minimum_;
  const float before = span * ratio_ + minimum_;
  // Only the upper end is capped here; setValue never passes a ratio below 0.
  ratio_ = std::min(ratio, 1.0f);
  updateFront();
  const float value = span * ratio_ + minimum_;
  GuiManager* manager = getManager();
  // With a nonzero getOwnFontMode the listeners hear every call, even when the value is the same.
  const bool always = manager != nullptr && manager->getOwnFontMode() != 0;
  if (!always && value == before) return;
  if (!listeners_) return;
  // Indexed, with the size read each time, so a listener added during a callback may move the
  // vector's storage without breaking the loop.
  for (size_t i = 0; i < listeners_->size(); ++i) (*listeners_)[i]->onValueChanged(this, value);
}

void GaugeComponentNode::setFront(const NmQID& id) {
  if (id.isEmpty() || (front_ != nullptr && *front_->getName() == id)) return;
  GuiNode* found = findByName(id);
  NineGridNode* grid = found != nullptr ? found->asNineGridNode() : nullptr;
  // An unknown name or a node of another kind leaves the current front shown.
  if (grid == nullptr) return;
  if (front_ != nullptr) front_->hide();
  front_ = grid;
  front_->show();
  // The new front is sized from the frontFullWidth_ already recorded; its own width is not
  // measured here.
  updateFront();
}

void GaugeComponentNode::setInputEnabled(bool enabled) {
  GuiManager* manager = getManager();
  const GuiBuiltinIds* ids = manager != nullptr ? manager->getBuiltinIds() : nullptr;
  // The label needs the manager's ids, but the disabled bit below changes without them too.
  if (ids != nullptr) playLabel(enabled ? ids->off : ids->disable);
  setDisableMask(enabled ? uint16_t(ownDisableMask() & ~kDisabledBit) : uint16_t(ownDisableMask() | kDisabledBit));
}

}  // namespace mk::gui
