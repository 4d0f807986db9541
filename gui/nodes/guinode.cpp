/*
 * Implements the base node of the GUI tree: it fills nodes from layout data, copies and relinks
 * them, and turns their design-space properties into matrices, colours, bounds and clip
 * rectangles. Setters such as setPosition store a value and raise a dirty bit, and refresh
 * resolves those bits parent first, because a node builds on the results of its parent, or of its
 * layer when it is a root. update is the separate pass that advances timelines. Size changes mark
 * anchoring as pending, and the next refresh settles it before it rebuilds the matrix. A node owns
 * its children, its timeline and its offscreen matrix; children form a doubly linked sibling list
 * whose order is also the draw order.
 */
#include "gui/nodes/guinode.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "gui/core/guidraw.h"
#include "gui/core/guifitting.h"
#include "gui/core/guiid.h"
#include "gui/core/guimanager.h"
#include "gui/layout/guilayoutfile.h"
#include "gui/layout/keyframetimeline.h"
#include "gui/menu/guiresourceloader.h"
#include "gui/menu/keyframelist.h"
#include "gui/nodes/guilayer.h"
#include "gui/nodes/propertyreader.h"
#include "gui/nodes/widgetnode.h"
#include "gui/nutmeg/nmlog.h"

namespace mk::gui {

namespace {

// Points are row vectors throughout: the translation sits in elements 12 to 14, and in
// multiplyMatrix(a, b) the transform a acts before b.
constexpr GuiNodeMatrix kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
// The low eight bits of flags_, which setAnchor replaces as a whole.
constexpr uint32_t kAnchorByte = 0xFF;
// The flag bits a copy takes from its source besides the anchor byte.
constexpr uint32_t kCopiedFlags = GuiNode::kVisible | GuiNode::kFit | GuiNode::kChildMask | GuiNode::kEdgeOffset |
                                  GuiNode::kShadow | GuiNode::kFitScale | GuiNode::kFitSize | GuiNode::kNoAspect |
                                  GuiNode::kHighReso | GuiNode::kAdditive | GuiNode::kCursorAnchorDisabled;

// A height as the unsigned value anchoring compares with; negative and NaN heights count as 0.
uint32_t heightAsUnsigned(float height) {
  // Written as a negated comparison so that NaN, which fails every ordering test, lands here as
  // well.
  if (!(height > 0.0f)) return 0;
  // As a float this constant rounds to 2^32, so whatever passes the test fits the conversion
  // below, which drops the fraction: 720.9 gives 720.
  if (height >= 4294967295.0f) return 0xFFFFFFFFu;
  return uint32_t(height);
}

// The sub-values of a vector key, taken by position; sub-elements that are missing read as 0.
template <typename Read>
void readChildren(const GuiElement* element, int32_t count, Read read) {
  const GuiElement* child = element->findChild(nullptr);
  for (int32_t i = 0; i < count; ++i) {
    // The callback runs count times even when the sub-elements run out; child then stays null, so
    // each callback has to cope with a null pointer.
    read(i, child);
    if (child != nullptr) child = child->findNextSibling(nullptr);
  }
}

std::array<int32_t, 2> readInt2(const GuiElement* element) {
  std::array<int32_t, 2> values{};
  readChildren(element, 2,
               [&](int32_t i, const GuiElement* child) { values[size_t(i)] = child ? child->getInt() : 0; });
  return values;
}

template <size_t N>
std::array<float, N> readFloats(const GuiElement* element) {
  std::array<float, N> values{};
  readChildren(element, int32_t(N),
               [&](int32_t i, const GuiElement* child) { values[size_t(i)] = child ? child->getFloat(0.0f) : 0.0f; });
  return values;
}

GuiNodeMatrix translation(float x, float y) {
  GuiNodeMatrix m = kIdentity;
  m[12] = x;
  m[13] = y;
  return m;
}

// The value in whole thousandths, cut towards 0; a value beyond the int range, or NaN, gives INT32_MIN
// (what the processor's own conversion answers, without the undefined conversion).
int32_t thousandths(float value) {
  // Cutting rather than rounding makes the result lopsided around whole numbers: 1.0004 gives 1000
  // but 0.9996 gives 999.
  const float scaled = value * 1000.0f;
  return scaled > -2147483648.0f && scaled < 2147483648.0f ? int32_t(scaled) : INT32_MIN;
}

// Angles below a thousandth of a degree and scales within a thousandth of 1 count as none.
bool significant(float value) { return thousandths(value) != 0; }

// Radians per degree; rotation_ is kept in degrees and converted where the sine and cosine are
// taken.
constexpr float kDegrees = 0.017453292f;
// The largest size a layout may give a node: 2^24 design units either way.
constexpr double kMaxDesignUnits = 16777216.0;

// Accepts the corners of either rectangle in any order. Without a shared area the result is all
// zeros, the mark isEmpty looks for: {0,0,100,100} with {50,50,200,200} gives {50,50,100,100},
// while two rectangles that merely touch at x = 100 give zeros.
std::array<int32_t, 4> intersect(const std::array<int32_t, 4>& a, const std::array<int32_t, 4>& b) {
  const int32_t x0 = std::max(std::min(a[0], a[2]), std::min(b[0], b[2]));
  const int32_t y0 = std::max(std::min(a[1], a[3]), std::min(b[1], b[3]));
  const int32_t x1 = std::min(std::max(a[0], a[2]), std::max(b[0], b[2]));
  const int32_t y1 = std::min(std::max(a[1], a[3]), std::max(b[1], b[3]));
  if (x1 - x0 <= 0 || y1 - y0 <= 0) return {};
  return {x0, y0, x1, y1};
}

// Tests for the all-zero mark, not for zero area: {5,5,5,5} is not empty here. updateClip reads
// the mark on an outer rectangle as "no clipping".
bool isEmpty(const std::array<int32_t, 4>& rect) {
  return rect[0] == 0 && rect[1] == 0 && rect[2] == 0 && rect[3] == 0;
}

// A float coordinate as an integer, saturating; NaN counts as 0.
int32_t truncated(float value) {
  // NaN is the one value unequal to itself.
  if (!(value == value)) return 0;
  // This is the largest float below 2^31, so the conversion at the end is reached with values an
  // int32_t can hold.
  if (value >= 2147483520.0f) return INT32_MAX;
  if (value <= -2147483648.0f) return INT32_MIN;
  return int32_t(value);
}

}  // namespace

// The "NodeData" key handlers.
class GuiNodeProperties {
public:
  // A key without text gives an empty id. The hash setting is the one load and reload also pass to
  // the timeline reader, so node names and timeline ids are made under the same rule.
  static nutmeg::NmQID readId(GuiNode* node, const GuiElement* element) {
    const char* text = element->getText();
    if (text == nullptr) return {};
    GuiManager* manager = node->getManager();
    return guiMakeId(text, manager != nullptr && manager->getHashLongIds() != 0);
  }
  static bool flag(GuiNode* node, const GuiElement* element, uint32_t bit, bool fallback) {
    node->setFlag(bit, false);
    node->setFlag(bit, element->getBool(fallback));
    return true;
  }
  // Anchor words: "T"op, "B"ottom, "L"eft and "R"ight skip their word, a blank skips itself; anything
  // else ends the scan.
  static bool anchor(GuiNode* node, const GuiElement* element) {
    const char* text = element->getText();
    // A key without text leaves the anchors as they are, whereas an empty text goes on, clears all
    // four bits and sets none.
    if (text == nullptr) return true;
    node->flags_ &=
        ~uint32_t(GuiNode::kAnchorTop | GuiNode::kAnchorBottom | GuiNode::kAnchorLeft | GuiNode::kAnchorRight);
    size_t at = 0;
    const size_t length = std::strlen(text);
    // "Top Left" runs as T at 0, skip 3, blank at 3, skip 1, L at 4, skip 4, and ends at 8. Only
    // the first letter of a word is looked at, and the blank is optional, so "TopLeft" gives the
    // same bits.
    while (at < length) {
      size_t skip = 0;
      switch (text[at]) {
        case 'T':
          node->flags_ |= GuiNode::kAnchorTop;
          skip = 3;
          break;
        case 'B':
          node->flags_ |= GuiNode::kAnchorBottom;
          skip = 6;
          break;
        case 'L':
          node->flags_ |= GuiNode::kAnchorLeft;
          skip = 4;
          break;
        case 'R':
          node->flags_ |= GuiNode::kAnchorRight;
          skip = 5;
          break;
        case ' ':
          skip = 1;
          break;
        default:
          // Anchors found before the unknown character stay set.
          return true;
      }
      at += skip;  // a word cut short ends the text
    }
    return true;
  }
  // Whether both parts of a size are finite and within ±2^24 design units; one that is not (no screen
  // needs more, and the fit and placement arithmetic break beyond it) leaves the node at its default
  // size, with a level-400 line naming the file, the layer and the node.
  static bool sizeInRange(GuiNode* node, const GuiElement* element) {
    bool inRange = true;
    readChildren(element, 2, [&](int32_t, const GuiElement* child) {
      const double value = child != nullptr ? child->getNumber(0.0) : 0.0;
      // Once one part has failed the other is passed over, so a key logs at most one line. A
      // missing part counts as 0 and passes, which is why child can be used without a null check
      // below.
      if (!inRange || (std::isfinite(value) && std::fabs(value) <= kMaxDesignUnits)) return;
      inRange = false;
      const GuiManager* manager = node->getManager();
      const GuiResourceLoader* loader = manager != nullptr ? manager->getResourceLoader() : nullptr;
      const char* text = child->getText();
      nutmeg::NmLogError("[mkgui] %s: layer %s: node %s: Size <%s> is not a finite number within ±%.0f design units: "
                         "the node keeps its default size",
                         loader != nullptr ? loader->fileBeingRead().c_str() : "", node->getLayerName()->text,
                         node->getName()->text, text != nullptr ? text : "", kMaxDesignUnits);
    });
    return inRange;
  }
  static void registerAll(PropertyReader& reader) {
    // The comma expression assigns first and then yields true as the handler's result; several
    // handlers below use the same form.
    reader.add("Name", [](GuiNode* node, const GuiElement* e) { return node->name_ = readId(node, e), true; });
    reader.add("Tag", [](GuiNode* node, const GuiElement* e) { return node->tag_ = readId(node, e), true; });
    reader.add("Position", [](GuiNode* node, const GuiElement* e) {
      const auto v = readInt2(e);
      node->position_ = {float(v[0]), float(v[1])};
      return true;
    });
    reader.add("Size", [](GuiNode* node, const GuiElement* e) {
      if (!sizeInRange(node, e)) return true;
      const auto v = readInt2(e);
      node->size_ = {float(v[0]), float(v[1])};
      // size_ is later changed by anchoring and fitting; designSize_ keeps the loaded value so
      // that those steps can compute from it again without piling up.
      node->designSize_ = node->size_;
      return true;
    });
    reader.add("Scale", [](GuiNode* node, const GuiElement* e) { return node->scale_ = readFloats<2>(e), true; });
    reader.add("Rot", [](GuiNode* node, const GuiElement* e) { return node->rotation_ = readFloats<2>(e), true; });
    // The pivot is stored as two int16_t, so a layout has to keep it within -32768 to 32767.
    reader.add("Center", [](GuiNode* node, const GuiElement* e) {
      const auto v = readInt2(e);
      node->center_ = {int16_t(v[0]), int16_t(v[1])};
      return true;
    });
    reader.add("Anchor", anchor);
    reader.add("IsFit", [](GuiNode* node, const GuiElement* e) { return flag(node, e, GuiNode::kFit, false); });
    reader.add("IsFitScale",
               [](GuiNode* node, const GuiElement* e) { return flag(node, e, GuiNode::kFitScale, false); });
    reader.add("IsFitSize", [](GuiNode* node, const GuiElement* e) { return flag(node, e, GuiNode::kFitSize, false); });
    reader.add("IsHighReso",
               [](GuiNode* node, const GuiElement* e) { return flag(node, e, GuiNode::kHighReso, false); });
    reader.add("ChildMask",
               [](GuiNode* node, const GuiElement* e) { return flag(node, e, GuiNode::kChildMask, false); });
    // The one flag key that hands true to getBool as its fallback; the others hand over false.
    reader.add("IsShadow", [](GuiNode* node, const GuiElement* e) { return flag(node, e, GuiNode::kShadow, true); });
    reader.add("IsVisible", [](GuiNode* node, const GuiElement* e) { return flag(node, e, GuiNode::kVisible, false); });
    reader.add("Alpha", [](GuiNode* node, const GuiElement* e) { return node->alpha_ = e->getFloat(0.0f), true; });
    reader.add("AddColor", [](GuiNode* node, const GuiElement* e) {
      // A colour record is six floats, three to add followed by three to multiply. A node without
      // a record accepts the key and ignores it.
      if (float* record = node->getColorRecord()) {
        const auto v = readFloats<3>(e);
        std::memcpy(record, v.data(), sizeof(v));
      }
      return true;
    });
    reader.add("MulColor", [](GuiNode* node, const GuiElement* e) {
      if (float* record = node->getColorRecord()) {
        const auto v = readFloats<3>(e);
        std::memcpy(record + 3, v.data(), sizeof(v));
      }
      return true;
    });
    // The one handler that answers false. load and reload then look for "TimeLine" among the
    // siblings after the element that read returns.
    reader.add("Children", [](GuiNode*, const GuiElement*) { return false; });
    reader.add("BlendMode", [](GuiNode* node, const GuiElement* e) {
      const char* text = e->getText();
      // The comparison is exact, and any other word leaves the flag as it was instead of clearing
      // it.
      if (text != nullptr && std::strcmp(text, "ADD") == 0) node->flags_ |= GuiNode::kAdditive;
      return true;
    });
    // These keys are accepted but change nothing on the node.
    for (const char* ignored : {"BindCategory", "BindLabel", "IsHitInput"})
      reader.add(ignored, [](GuiNode*, const GuiElement*) { return true; });
    reader.add("IsCursorAnchorDisable",
               [](GuiNode* node, const GuiElement* e) { return flag(node, e, GuiNode::kCursorAnchorDisabled, false); });
  }
};

void GuiNode::registerProperties(PropertyReader& reader) { GuiNodeProperties::registerAll(reader); }

// Stores the parent but does not enter its child list. addChild does the linking and in turn
// leaves parent_ alone, so a node has to be built with the same parent it is later added to.
GuiNode::GuiNode(GuiLayer* layer, GuiNode* parent) : layer_(layer), worldMatrix_(kIdentity), parent_(parent) {}

// Deletes the whole subtree without calling onDetached and without unlinking from the parent's
// list, so a node that is still linked must go through removeChild first.
GuiNode::~GuiNode() {
  delete offscreenMatrix_;
  offscreenMatrix_ = nullptr;
  delete timeline_;
  timeline_ = nullptr;
  GuiNode* child = firstChild_;
  firstChild_ = nullptr;
  while (child != nullptr) {
    // The link has to be read before the child that holds it is deleted.
    GuiNode* next = child->nextSibling_;
    delete child;
    child = next;
  }
}

// Answers a shared empty id when there is no layer, so callers such as the size log can
// dereference the result without a check.
const nutmeg::NmQID* GuiNode::getLayerName() const {
  static const nutmeg::NmQID none;
  return layer_ != nullptr ? &layer_->getId() : &none;
}

// Does nothing on a node that is already visible. Otherwise both dirty bits go up before the
// refresh, so that changes made while the node was hidden reach the matrices and colours of the
// subtree at once instead of with the next frame.
void GuiNode::show() {
  if (isVisible()) return;
  flags_ |= kVisible | kTransformDirty | kColorDirty;
  onVisibilityChanged(isVisible());
  refresh(0.0f, false);
}

void GuiNode::hide() {
  if (!isVisible()) return;
  flags_ &= ~kVisible;
  onVisibilityChanged(isVisible());
}

// The node's own layer is asked first, then the ancestors in turn; a node with neither gets null,
// which callers here check for.
GuiManager* GuiNode::getManager() const {
  if (layer_ != nullptr && layer_->manager != nullptr) return layer_->manager;
  return parent_ != nullptr ? parent_->getManager() : nullptr;
}

// Reading starts at the "Name" element, so an element without one is refused before anything on
// the node changes. The result is the element at which the property reader ended, or null on
// failure.
const GuiElement* GuiNode::load(const GuiElement* element) {
  GuiManager* manager = getManager();
  PropertyReader* reader = manager != nullptr ? manager->getPropertyReader(GuiPropertyReaderKind::Node) : nullptr;
  if (element == nullptr || reader == nullptr) return nullptr;
  const GuiElement* name = element->findChild("Name");
  if (name == nullptr) return nullptr;
  const GuiElement* stop = reader->read(name, this);
  const GuiElement* timeline = stop != nullptr ? stop->findNextSibling("TimeLine") : nullptr;
  if (timeline != nullptr) {
    delete timeline_;
    timeline_ = new KeyFrameTimeline;
    // manager needs no check here, because a reader can only have come from a manager.
    if (timeline_ != nullptr) timeline_->read(timeline, this, timeSource(), manager->getHashLongIds() != 0);
  }
  return stop;
}

// Reads new data into an existing node while keeping its children. A missing element or reader
// leaves the node untouched, but a missing "Name" is noticed only after the reset, so the node is
// then left with default properties.
const GuiElement* GuiNode::reload(const GuiElement* element) {
  GuiManager* manager = getManager();
  PropertyReader* reader = manager != nullptr ? manager->getPropertyReader(GuiPropertyReaderKind::Node) : nullptr;
  if (element == nullptr || reader == nullptr) return nullptr;
  // Resetting first makes keys that the new data leaves out fall back to their defaults instead of
  // keeping old values.
  resetProperties();
  const GuiElement* name = element->findChild("Name");
  const GuiElement* stop = name != nullptr ? reader->read(name, this) : nullptr;
  if (stop == nullptr) return nullptr;
  KeyFrameTimeline* before = timeline_;
  const GuiElement* timeline = stop->findNextSibling("TimeLine");
  if (timeline != nullptr) {
    if (timeline_ == nullptr) timeline_ = new KeyFrameTimeline;
    // A template's labels stay as they were unless the reference brings the very same ones.
    AnimationKeyFrameListBase* kept =
        before != nullptr && before->labelList() != nullptr ? before->labelList()->clone(before) : nullptr;
    if (timeline_ != nullptr) timeline_->read(timeline, this, timeSource(), manager->getHashLongIds() != 0);
    if (kept != nullptr) {
      // timeline_ cannot be null here: kept exists only when there was a timeline before the read.
      const AnimationKeyFrameListBase* now = timeline_->labelList();
      // kept was cloned with the old timeline as its owner, so what goes back is a second clone
      // made for timeline_, and kept itself is deleted.
      if (now == nullptr || !now->equals(*kept)) timeline_->setLabelList(kept->clone(timeline_));
      delete kept;
    }
  }
  for (GuiNode* child = firstChild_; child != nullptr; child = child->nextSibling_)
    if (child->timeline_ != nullptr) child->timeline_->setDriver(before);
  return stop;
}

// Sets the defaults a node has before its keys are read: visible, anchored top left, opaque,
// unscaled. Flags outside the mask below, such as kShadow or kAdditive, keep their state.
void GuiNode::resetProperties() {
  name_ = {};
  tag_ = {};
  worldMatrix_ = kIdentity;
  position_ = {};
  positionOffset_ = {};
  rotation_ = {};
  size_ = {};
  designSize_ = {};
  center_ = {};
  scale_ = {1.0f, 1.0f};
  bounds_ = {0.0f, 0.0f, 1.0f, 1.0f};
  clipRect_ = {};
  alpha_ = 1.0f;
  if (float* record = getColorRecord()) {
    // Add nothing, multiply by one: the colour record that changes nothing.
    const float defaults[6] = {0, 0, 0, 1, 1, 1};
    std::memcpy(record, defaults, sizeof(defaults));
  }
  // The whole anchor byte is cleared before top and left are set, so these two lines cannot change
  // places.
  flags_ &= ~(kFit | kChildMask | kEdgeOffset | kAnchorByte);
  flags_ |= kVisible | kAnchorTop | kAnchorLeft;
}

// Copies the subtree. The copy knows its parent but is not in the parent's child list, and the
// caller owns it until it is passed to addChild.
GuiNode* GuiNode::clone(GuiNode* parent) {
  GuiNode* copy = new GuiNode(layer_, parent);
  if (copy != nullptr) copy->copyFrom(this);
  return copy;
}

void GuiNode::copyFrom(GuiObject* source) {
  GuiNode* from = source != nullptr ? source->asNode() : nullptr;
  // Copying a node onto itself must stop here, since the steps below delete the target's children,
  // which would be the source's too.
  if (from == nullptr || from == this) return;
  // The matrices taken over belong to the source's place in the tree, so they have to be rebuilt
  // for this one.
  flags_ |= kTransformDirty | kColorDirty;
  layer_ = from->layer_;
  name_ = from->name_;
  tag_ = from->tag_;
  worldMatrix_ = from->worldMatrix_;
  position_ = from->position_;
  size_ = from->size_;
  designSize_ = from->designSize_;
  center_ = from->center_;
  bounds_ = from->bounds_;
  rotation_ = from->rotation_;
  scale_ = from->scale_;
  float* record = getColorRecord();
  const float* sourceRecord = from->getColorRecord();
  if (record != nullptr && sourceRecord != nullptr) std::memcpy(record, sourceRecord, 6 * sizeof(float));
  alpha_ = from->alpha_;
  const uint32_t taken = kAnchorByte | kCopiedFlags;
  // Takes the design flags from the source and keeps this node's other bits, among them the dirty
  // bits raised above.
  flags_ = (flags_ & ~taken) | (from->flags_ & taken);
  // A source without a timeline leaves this node's timeline in place. A cloned one is tied to this
  // node's own time source, not to the source's.
  if (from->timeline_ != nullptr) {
    delete timeline_;
    timeline_ = from->timeline_->clone(this, timeSource());
  }
  // The children this node had are replaced by copies of the source's; the node owns its children,
  // so the replaced ones go with it.
  GuiNode* old = firstChild_;
  // This clears firstChild_ but leaves the sibling links intact, so the loop below can still walk
  // the old children from the pointer saved above.
  detachAllChildren();
  while (old != nullptr) {
    GuiNode* next = old->nextSibling_;
    old->nextSibling_ = old->prevSibling_ = nullptr;
    delete old;
    old = next;
  }
  for (GuiNode* child = from->firstChild_; child != nullptr; child = child->nextSibling_) addChild(child->clone(this));
}

// The base versions of these event methods do no more than hand the event down, child by child in
// list order.
void GuiNode::onAttached() {
  for (GuiNode* child = firstChild_; child != nullptr; child = child->nextSibling_) child->onAttached();
}

void GuiNode::onDetached() {
  for (GuiNode* child = firstChild_; child != nullptr; child = child->nextSibling_) child->onDetached();
}

void GuiNode::onMenuResumed() {
  for (GuiNode* child = firstChild_; child != nullptr; child = child->nextSibling_) child->onMenuResumed();
}

void GuiNode::onMenuPaused() {
  for (GuiNode* child = firstChild_; child != nullptr; child = child->nextSibling_) child->onMenuPaused();
}

void GuiNode::onVisibilityChanged(bool visible) {
  for (GuiNode* child = firstChild_; child != nullptr; child = child->nextSibling_) child->onVisibilityChanged(visible);
}

void GuiNode::registerAssets(GuiLayer* layer) {
  for (GuiNode* child = firstChild_; child != nullptr; child = child->nextSibling_) child->registerAssets(layer);
}

// Collects the disable bits from this node up to the root, where the layer's word joins in. With
// 0x1 here and 0x4 on the parent the result is 0x5, so disabling a node also disables everything
// below it.
uint16_t GuiNode::getDisableMask() const {
  if (parent_ != nullptr) return uint16_t(disableMask_ | parent_->getDisableMask());
  if (layer_ != nullptr) return uint16_t(disableMask_ | layer_->disableWord);
  return disableMask_;
}

// A fully transparent node counts as hidden, and so does one that updateClip found outside the
// clip area.
bool GuiNode::isHiddenForDraw() const { return !isVisible() || (flags_ & kCulled) != 0 || alpha_ <= 0.0f; }

// Appends at the end, so the new child is drawn after its siblings, and takes ownership. Null and
// a node already in the list are ignored, without a second onAttached. parent_ is not written
// here.
void GuiNode::addChild(GuiNode* child) {
  if (child == nullptr) return;
  GuiNode* last = nullptr;
  for (GuiNode* node = firstChild_; node != nullptr; node = node->nextSibling_) {
    if (node == child) return;
    last = node;
  }
  child->prevSibling_ = last;
  child->nextSibling_ = nullptr;
  (last != nullptr ? last->nextSibling_ : firstChild_) = child;
  child->onAttached();
}

// Unlinks without deleting: on true the caller owns the node. Its parent_ stays set, which
// moveToLast and moveToFirst rely on when they put it back. onDetached comes after the links are
// gone.
bool GuiNode::removeChild(GuiNode* child) {
  GuiNode* node = firstChild_;
  while (node != nullptr && node != child) node = node->nextSibling_;
  if (node == nullptr || child == nullptr) return false;
  (child->prevSibling_ != nullptr ? child->prevSibling_->nextSibling_ : firstChild_) = child->nextSibling_;
  if (child->nextSibling_ != nullptr) child->nextSibling_->prevSibling_ = child->prevSibling_;
  child->prevSibling_ = child->nextSibling_ = nullptr;
  child->onDetached();
  return true;
}

// Neither deletes the children nor clears their sibling links. The caller has to save firstChild_
// beforehand, as copyFrom does, or the children can no longer be reached.
void GuiNode::detachAllChildren() {
  for (GuiNode* child = firstChild_; child != nullptr; child = child->nextSibling_) child->onDetached();
  firstChild_ = nullptr;
}

void GuiNode::setLayerRecursive(GuiLayer* layer) {
  layer_ = layer;
  for (GuiNode* child = firstChild_; child != nullptr; child = child->nextSibling_) child->setLayerRecursive(layer);
}

// Searches depth first and includes this node, so with duplicate names the first in tree order
// wins. findChildByName looks at direct children only.
GuiNode* GuiNode::findByName(const nutmeg::NmQID& name) {
  if (name_ == name) return this;
  for (GuiNode* child = firstChild_; child != nullptr; child = child->nextSibling_)
    if (GuiNode* found = child->findByName(name)) return found;
  return nullptr;
}

GuiNode* GuiNode::findChildByName(const nutmeg::NmQID& name) const {
  for (GuiNode* child = firstChild_; child != nullptr; child = child->nextSibling_)
    if (child->name_ == name) return child;
  return nullptr;
}

// The tag merely narrows the search; the match itself is by identity. As collectByTag starts with
// this node, a node contains itself.
bool GuiNode::containsNode(IGuiFacet* node) {
  IGuiNode* facet = node != nullptr ? node->getNodeFacet() : nullptr;
  if (facet == nullptr) return false;
  std::vector<IGuiNode*> tagged;
  collectByTag(tagged, *facet->getTag());
  for (IGuiNode* candidate : tagged)
    if (candidate == facet) return true;
  return false;
}

// Looks at the visible flag alone, while isShownInTree also takes culling and alpha into account
// and asks the layer a different question.
bool GuiNode::isVisibleInTree() const {
  for (const GuiNode* node = this; node != nullptr; node = node->parent_)
    if (!node->isVisible()) return false;
  return layer_ == nullptr || layer_->isDrawable();
}

bool GuiNode::isShownInTree() const {
  for (const GuiNode* node = this; node != nullptr; node = node->parent_)
    if (node->isHiddenForDraw()) return false;
  return layer_ == nullptr || !layer_->isHidden();
}

bool GuiNode::hasChildMaskInTree() const {
  if ((flags_ & kChildMask) != 0) return true;
  for (const GuiNode* child = firstChild_; child != nullptr; child = child->nextSibling_)
    if (child->hasChildMaskInTree()) return true;
  return false;
}

// Prepares a subtree before its first refresh. Children are set up before the node's own onSetup,
// so that hook finds them ready.
void GuiNode::setup() {
  if (timeline_ != nullptr) timeline_->start();
  if (parent_ != nullptr) {
    // Starting from the present height makes the first applyAnchor see a difference of 0 for whole
    // heights, so an anchored node moves only once the parent's height changes.
    lastParentHeight_ = heightAsUnsigned(parent_->size_[1]);
  } else if (layer_ != nullptr) {
    lastParentHeight_ = heightAsUnsigned(layer_->resolution[1]);
  }
  flags_ |= kAnchorPending;
  for (GuiNode* child = firstChild_; child != nullptr; child = child->nextSibling_) child->setup();
  onSetup();
}

// The four open and close notifications reach the children before the node itself.
void GuiNode::notifyMenuOpenStart() {
  for (GuiNode* child = firstChild_; child != nullptr; child = child->nextSibling_) child->notifyMenuOpenStart();
  onMenuOpenStart();
}

void GuiNode::notifyMenuOpened() {
  for (GuiNode* child = firstChild_; child != nullptr; child = child->nextSibling_) child->notifyMenuOpened();
  onMenuOpened();
}

void GuiNode::notifyMenuCloseStart() {
  for (GuiNode* child = firstChild_; child != nullptr; child = child->nextSibling_) child->notifyMenuCloseStart();
  onMenuCloseStart();
}

void GuiNode::notifyMenuClosed() {
  for (GuiNode* child = firstChild_; child != nullptr; child = child->nextSibling_) child->notifyMenuClosed();
  onMenuClosed();
}

// Unlike the open and close notifications, this one reaches the node before its children.
void GuiNode::notifyDuplicatedTree() {
  onDuplicated();
  for (GuiNode* child = firstChild_; child != nullptr; child = child->nextSibling_) child->notifyDuplicatedTree();
}

bool GuiNode::hasLabel(const nutmeg::NmQID& label) const {
  return timeline_ != nullptr && timeline_->labelList() != nullptr &&
         timeline_->labelList()->findLabel(label) != nullptr;
}

// A parent without a timeline gives null; the layer's timeline serves root nodes only.
KeyFrameTimeline* GuiNode::timeSource() const {
  if (parent_ != nullptr) return parent_->timeline_;
  return layer_ != nullptr ? layer_->timeline : nullptr;
}

void GuiNode::invertAffineMatrix(const GuiNodeMatrix& m, GuiNodeMatrix& out) {
  const float a = m[0], b = m[1], c = m[2];
  const float d = m[4], e = m[5], f = m[6];
  const float g = m[8], h = m[9], i = m[10];
  const float c00 = e * i - f * h, c01 = f * g - d * i, c02 = d * h - e * g;
  const float det = a * c00 + b * c01 + c * c02;
  const float inv = 1.0f / det;
  // The result is built in a local matrix, so out may be the same object as m.
  GuiNodeMatrix r{};
  r[0] = c00 * inv;
  r[1] = (c * h - b * i) * inv;
  r[2] = (b * f - c * e) * inv;
  r[4] = c01 * inv;
  r[5] = (a * i - c * g) * inv;
  r[6] = (c * d - a * f) * inv;
  r[8] = c02 * inv;
  r[9] = (b * g - a * h) * inv;
  r[10] = (a * e - b * d) * inv;
  const float tx = m[12], ty = m[13], tz = m[14];
  // The inverse offset is the negated old offset passed through the inverted 3x3 part.
  for (int32_t col = 0; col < 3; ++col)
    r[size_t(12 + col)] = -(tx * r[size_t(col)] + ty * r[size_t(4 + col)] + tz * r[size_t(8 + col)]);
  r[15] = 1.0f;
  out = r;
}

// Gives the world-space box as updateBounds last left it; a setter called since then does not show
// until the next refresh.
void GuiNode::getRect(float& x0, float& y0, float& x1, float& y1) const {
  x0 = bounds_[0];
  y0 = bounds_[1];
  x1 = bounds_[2];
  y1 = bounds_[3];
}

void GuiNode::getRotation(float& z, float& y) const {
  z = rotation_[0];
  y = rotation_[1];
}

void GuiNode::getPosition(float& x, float& y) const {
  x = position_[0];
  y = position_[1];
}

void GuiNode::getCenter(float& x, float& y) const {
  x = float(center_[0]);
  y = float(center_[1]);
}

void GuiNode::getScale(float& x, float& y) const {
  x = scale_[0];
  y = scale_[1];
}

void GuiNode::getSize(float& w, float& h) const {
  w = size_[0];
  h = size_[1];
}

// Shared by the setters: raises the bit only when at least one value differs, so that setting the
// same value every frame does not make the subtree recompute.
bool GuiNode::storeChanged(float* fields, const float* values, int32_t count, uint32_t bit) {
  bool changed = false;
  for (int32_t i = 0; i < count; ++i) {
    if (fields[i] == values[i]) continue;  // a NaN never compares equal, so it is stored
    fields[i] = values[i];
    changed = true;
  }
  if (changed) flags_ |= bit;
  return changed;
}

// Takes the wanted centre in pixels and stores a top left corner in design units, hence the half
// size taken off and the division by the fit scale at the end. Without a layer there is no scale
// or screen size, and nothing happens.
void GuiNode::setPositionClamped(float x, float y, float margin) {
  if (layer_ == nullptr) return;
  const float s = layer_->fitScale;
  const float screenW = layer_->screenSize[0], screenH = layer_->screenSize[1];
  const float r = layer_->resolutionScale;
  float off = 0.0f;
  if (layer_->orientation == 1)
    off = (layer_->resolution[1] - r) * 0.5f;
  else if (layer_->orientation == 0)
    off = (layer_->resolution[0] - r) * 0.5f;
  const float w = size_[0] * s, h = size_[1] * s, offScaled = off * s, m = margin * s;
  float px = x - w * 0.5f;
  float py = y - h * 0.5f + offScaled;
  px = std::max(px, margin);
  // With scale 2, size 100, margin 10 and a 1280 pixel screen, x = 1250 gives px 1150; 1150 + 200
  // passes 1270, so px becomes 1070 and the position 535. This test runs last, so a node wider
  // than the screen lines up with the far edge.
  if (px + w > screenW - margin) px = screenW - w - margin;
  py = std::max(py, m + offScaled);
  if (py + h > screenH - m + offScaled) py = screenH - h - m + offScaled;
  setPosition(px / s, py / s);
}

float GuiNode::getLayerScale() const { return layer_ != nullptr ? layer_->fitScale : 1.0f; }

void GuiNode::setRotation(float z, float y) {
  const float values[2] = {z, y};
  storeChanged(rotation_.data(), values, 2, kTransformDirty);
}

void GuiNode::setPosition(float x, float y) {
  const float values[2] = {x, y};
  storeChanged(position_.data(), values, 2, kTransformDirty);
}

void GuiNode::setScale(float x, float y) {
  const float values[2] = {x, y};
  storeChanged(scale_.data(), values, 2, kTransformDirty);
}

void GuiNode::setSize(float w, float h) {
  // Sizes over the limit are logged but still stored, and the log is tied to a change so that
  // repeating the same call stays quiet.
  const bool wChanged = !(size_[0] == w), hChanged = !(size_[1] == h);
  if (wChanged && w > 65535.0f) nutmeg::NmLogError("size over w %f", double(w));
  if (hChanged && h > 65535.0f) nutmeg::NmLogError("size over h %f", double(h));
  const float values[2] = {w, h};
  storeChanged(size_.data(), values, 2, kTransformDirty);
  // Set even when the size is unchanged, so each call makes the next refresh anchor the node
  // again.
  flags_ |= kAnchorPending;
}

// Kept apart from position_ and added in updateTransform, so that applyFit can shift a node
// without losing its layout position.
void GuiNode::setPositionOffset(float x, float y) {
  const float values[2] = {x, y};
  storeChanged(positionOffset_.data(), values, 2, kTransformDirty);
}

void GuiNode::getPositionOffset(float& x, float& y) const {
  x = positionOffset_[0];
  y = positionOffset_[1];
}

void GuiNode::setScreenPosition(float x, float y) {
  const GuiNodeMatrix* matrix = parent_ != nullptr  ? &parent_->worldMatrix_
                                : layer_ != nullptr ? &layer_->worldMatrix
                                                    : nullptr;
  if (matrix == nullptr) {
    setPosition(x, y);
    return;
  }
  // The stored position is relative to the parent, so the screen point goes back through the
  // parent's world matrix, or the layer's for a root. That matrix is as old as its last refresh.
  GuiNodeMatrix inverse;
  invertAffineMatrix(*matrix, inverse);
  setPosition(x * inverse[0] + y * inverse[4] + inverse[12], x * inverse[1] + y * inverse[5] + inverse[13]);
}

void GuiNode::getBoundsOrigin(float& x0, float& y0) const {
  x0 = bounds_[0];
  y0 = bounds_[1];
}

float GuiNode::getBoundsSize(float& w, float& h) const {
  w = bounds_[2] - bounds_[0];
  h = bounds_[3] - bounds_[1];
  return w;
}

void GuiNode::setPixelPosition(float x, float y) {
  if (layer_ == nullptr) {
    setPosition(x, y);
    return;
  }
  const float s = layer_->fitScale;
  // Pixels to design units: 300 pixels at a fit scale of 1.5 give 200.
  setPosition(x / s, y / s);
}

// A node without a colour record reports neutral values: 0 to add here, 1 to multiply in
// getMulColor.
void GuiNode::getAddColor(float& r, float& g, float& b) const {
  const float* record = getColorRecord();
  r = record != nullptr ? record[0] : 0.0f;
  g = record != nullptr ? record[1] : 0.0f;
  b = record != nullptr ? record[2] : 0.0f;
}

void GuiNode::getMulColor(float& r, float& g, float& b) const {
  const float* record = getColorRecord();
  r = record != nullptr ? record[3] : 1.0f;
  g = record != nullptr ? record[4] : 1.0f;
  b = record != nullptr ? record[5] : 1.0f;
}

float* GuiNode::setAddColor(float r, float g, float b) {
  float* record = getColorRecord();
  if (record == nullptr) return nullptr;
  const float values[3] = {r, g, b};
  storeChanged(record, values, 3, kColorDirty);
  return record;
}

// Returns the start of the whole record, not its multiply part, or null when the node has none.
float* GuiNode::setMulColor(float r, float g, float b) {
  float* record = getColorRecord();
  if (record == nullptr) return nullptr;
  const float values[3] = {r, g, b};
  storeChanged(record + 3, values, 3, kColorDirty);
  return record;
}

void GuiNode::setAlpha(float alpha) { storeChanged(&alpha_, &alpha, 1, kColorDirty); }

void GuiNode::setFitScale() {
  // The two fit modes exclude each other, so choosing one drops the other before the fit is
  // applied.
  flags_ = (flags_ | kFitScale) & ~kFitSize;
  applyFit();
}

void GuiNode::setFitSize() {
  flags_ = (flags_ | kFitSize) & ~kFitScale;
  applyFit();
}

void GuiNode::setAnchor(uint8_t anchorBits, bool edgeMode) {
  flags_ = (flags_ & ~kAnchorByte) | anchorBits;
  // The old offset goes first because applyScreenEdgeOffset writes only the axes its rules cover.
  // The new anchor bits must already be in place, since setEdgeOffsetMode runs those rules at
  // once.
  if (float* extra = getExtraOffset()) extra[0] = extra[1] = 0.0f;
  setEdgeOffsetMode(edgeMode);
  // The extra offset is written directly, not through storeChanged, so the bit has to be raised by
  // hand.
  flags_ |= kTransformDirty;
}

void GuiNode::setEnabled(bool enabled) {
  disableMask_ = enabled ? uint16_t(disableMask_ & ~kDisabledBit) : uint16_t(disableMask_ | kDisabledBit);
}

bool GuiNode::playLabel(const nutmeg::NmQID& label) {
  if (timeline_ == nullptr) return false;
  const bool played = timeline_->play(label);
  if (!played) return false;
  // The node and its children show the first frame of the label at once.
  timeline_->update(0.0f);
  timeline_->applyLists();
  for (GuiNode* child = firstChild_; child != nullptr; child = child->nextSibling_) {
    // Only direct children with a timeline are brought to the first frame here; deeper nodes wait
    // for the next update.
    if (child->timeline_ == nullptr) continue;
    child->timeline_->update(0.0f);
    child->timeline_->applyLists();
  }
  return true;
}

bool GuiNode::playLabelRecursive(const nutmeg::NmQID& label) {
  bool result = playLabel(label);
  for (GuiNode* child = firstChild_; child != nullptr; child = child->nextSibling_)
    result = child->playLabelRecursive(label);
  return result;
}

void GuiNode::playLabelOnTagged(const nutmeg::NmQID& tag, const nutmeg::NmQID& label) {
  playLabelOnTaggedResult(tag, label);
}

bool GuiNode::playLabelOnTaggedResult(const nutmeg::NmQID& tag, const nutmeg::NmQID& label) {
  std::vector<IGuiNode*> tagged;
  collectByTag(tagged, tag);
  bool result = false;
  for (IGuiNode* node : tagged) result = node->playLabelAlias(label);
  return result;
}

void GuiNode::setTimelinePaused(bool paused) {
  if (timeline_ != nullptr) timeline_->setPaused(paused ? 1 : 0);
}

void GuiNode::setTimelinePausedWithChildren(bool paused) {
  for (GuiNode* child = firstChild_; child != nullptr; child = child->nextSibling_) child->setTimelinePaused(paused);
  setTimelinePaused(paused);
}

void GuiNode::setTimelineSpeed(float speed) {
  if (timeline_ != nullptr) timeline_->setSpeed(speed);
}

void GuiNode::setTimelineSpeedRecursive(float speed) {
  setTimelineSpeed(speed);
  for (GuiNode* child = firstChild_; child != nullptr; child = child->nextSibling_)
    child->setTimelineSpeedRecursive(speed);
}

// Tests the axis-aligned world box, so a rotated node also answers in the corners of its enclosing
// box. Left and top edges count, right and bottom do not: with bounds 100 to 200, x = 100 hits and
// x = 200 misses, so neighbours never share a pixel.
bool GuiNode::hitTest(int32_t x, int32_t y) const {
  const float fx = float(x), fy = float(y);
  return bounds_[0] <= fx && fx < bounds_[2] && bounds_[1] <= fy && fy < bounds_[3];
}

// Adds to the list without clearing it, this node first and then its subtree depth first. An empty
// tag matches every node.
void GuiNode::collectByTag(std::vector<IGuiNode*>& list, const nutmeg::NmQID& tag) {
  if (tag.isEmpty() || tag_ == tag) list.push_back(this);
  for (GuiNode* child = firstChild_; child != nullptr; child = child->nextSibling_) child->collectByTag(list, tag);
}

void GuiNode::collectChildrenByTag(std::vector<IGuiNode*>& list, const nutmeg::NmQID& tag) {
  for (GuiNode* child = firstChild_; child != nullptr; child = child->nextSibling_)
    if (tag.isEmpty() || child->tag_ == tag) list.push_back(child);
}

void GuiNode::setEdgeOffsetMode(bool on) {
  setFlag(kEdgeOffset, on);
  applyScreenEdgeOffset();
}

// Measures from the node's origin to the farthest right and bottom edges of its direct children,
// using plain positions and sizes without scale or rotation. Children at 10 with width 50 and at
// 40 with width 100 give 140; no children give 0.
void GuiNode::getContentsSize(float& w, float& h) const {
  w = h = 0.0f;
  bool any = false;
  for (const GuiNode* child = firstChild_; child != nullptr; child = child->nextSibling_) {
    if ((child->flags_ & kExcludedFromContents) != 0) continue;
    any = true;
    w = std::max(w, child->position_[0] + child->size_[0]);
    h = std::max(h, child->position_[1] + child->size_[1]);
  }
  if (any && (w > 65535.0f || h > 65535.0f)) nutmeg::NmLogError("contents size over %f %f", double(w), double(h));
}

// Works on childless nodes only, since children would be left with matrices built on the old
// parent. The dirty bit stays up, so the next refresh rebuilds once more.
void GuiNode::updateTransformNow() {
  if (firstChild_ != nullptr || (flags_ & kTransformDirty) == 0) return;
  updateTransform();
  updateBounds();
}

// Makes the node the last one drawn among its siblings. The children hooks run as for a real
// removal: onDetached, then onAttached.
void GuiNode::moveToLast() {
  if (parent_ == nullptr || nextSibling_ == nullptr) return;
  GuiNode* parent = parent_;
  if (!parent->removeChild(this)) return;
  parent->addChild(this);
}

void GuiNode::moveToFirst() {
  if (parent_ == nullptr || prevSibling_ == nullptr) return;
  GuiNode* parent = parent_;
  if (!parent->removeChild(this)) return;
  // addChild can only append, so the links at the front are set by hand and onAttached is called
  // here. removeChild has already cleared prevSibling_.
  nextSibling_ = parent->firstChild_;
  if (nextSibling_ != nullptr) nextSibling_->prevSibling_ = this;
  parent->firstChild_ = this;
  onAttached();
}

// Clones a node into this one, which then owns the copy; the returned pointer is for use, not for
// deletion. Null or a widget as source gives null.
IGuiNode* GuiNode::duplicateAsChild(IGuiFacet* source, const nutmeg::NmQID& tag) {
  GuiObject* object = source != nullptr ? source->getObject() : nullptr;
  if (object == nullptr) return nullptr;
  if (object->queryWidgetNode() != nullptr) {
    nutmeg::NmLogError("duplicateAsChild ウィジェットは複製できません");
    return nullptr;
  }
  GuiNode* original = object->asNode();
  GuiNode* copy = original != nullptr ? original->clone(this) : nullptr;
  if (copy == nullptr) return nullptr;
  // Set after cloning, because copyFrom brings along the source's tag.
  copy->tag_ = tag;
  addChild(copy);
  copy->setup();
  copy->onDuplicated();
  for (GuiNode* child = copy->firstChild_; child != nullptr; child = child->nextSibling_) child->notifyDuplicatedTree();
  return copy;
}

// Takes the address of the caller's pointer so that it can be nulled once the node is gone. On
// failure, for instance when the node is not a direct child, both the pointer and the node stay as
// they were.
bool GuiNode::removeDuplicatedChild(IGuiNode** child) {
  GuiObject* object = child != nullptr && *child != nullptr ? (*child)->getObject() : nullptr;
  if (object == nullptr) return false;
  if (object->queryWidgetNode() != nullptr) {
    nutmeg::NmLogError("duplicateAsChild ウィジェットは削除できません");
    return false;
  }
  GuiNode* node = object->asNode();
  if (node == nullptr || !removeChild(node)) return false;
  delete node;
  *child = nullptr;
  return true;
}

bool GuiNode::removeChildrenByTag(const nutmeg::NmQID& tag) {
  // The matches are gathered first because each removal changes the sibling list. An empty tag is
  // no wildcard here, unlike in collectChildrenByTag.
  std::vector<IGuiNode*> tagged;
  for (GuiNode* child = firstChild_; child != nullptr; child = child->nextSibling_)
    if (child->tag_ == tag) tagged.push_back(child);
  bool result = false;
  for (IGuiNode* node : tagged) result = removeDuplicatedChild(&node);
  return result;
}

// The timeline is applied before onUpdate, so the hook sees this frame's animated values, and both
// come before the children. A hidden node skips its whole subtree unless force is set.
void GuiNode::update(float dt, bool force) {
  if (isHiddenForUpdate() && !force) return;
  if (timeline_ != nullptr) {
    timeline_->update(dt);
    timeline_->applyLists();
  }
  onUpdate(dt);
  for (GuiNode* child = firstChild_; child != nullptr; child = child->nextSibling_) child->update(dt, force);
}

void GuiNode::refresh(float dt, bool force) {
  if (isHiddenForUpdate() && !force) return;
  // Has to run before updateClip, which works from the bounds computed here.
  updateDirtyState();
  updateClip();
  // A dirty bit the node's own late update sets is kept for the next frame; its children see the
  // bits as they were before the hook.
  const uint32_t before = flags_ & (kTransformDirty | kColorDirty);
  onLateUpdate(dt);
  const uint32_t after = flags_ & (kTransformDirty | kColorDirty);
  flags_ = (flags_ & ~(kTransformDirty | kColorDirty)) | before;
  // Children inherit the dirty bits straight from this node's flags_ in updateDirtyState, so the
  // bits may be cleared only after this loop.
  for (GuiNode* child = firstChild_; child != nullptr; child = child->nextSibling_) child->refresh(dt, force);
  // The hook's value of a bit stays where it differs from the bit now; every other bit is cleared.
  const uint32_t current = flags_ & (kTransformDirty | kColorDirty);
  // If the node was transform dirty and the hook raises the colour bit, after holds both and
  // current only the transform bit: the transform bit is cleared and the colour bit waits for the
  // next frame.
  flags_ = (flags_ & ~(kTransformDirty | kColorDirty)) | (after & ~current);
}

void GuiNode::updateDirtyState() {
  if (parent_ != nullptr) {
    flags_ |= parent_->flags_ & (kTransformDirty | kColorDirty);
  } else if (layer_ != nullptr) {
    if (layer_->transformDirty != 0) flags_ |= kTransformDirty;
    if (layer_->colorDirty != 0) flags_ |= kColorDirty;
  }
  updateColor();
  // Anchoring comes before the transform step because it moves and resizes the node through
  // setters that may raise kTransformDirty.
  if ((flags_ & kAnchorPending) != 0) {
    applyAnchor();
    // Cleared after the call, since applyAnchor goes through setSize, which raises the bit again.
    flags_ &= ~kAnchorPending;
  }
  if ((flags_ & kTransformDirty) != 0) {
    updateTransform();
    updateBounds();
  }
}

void GuiNode::updateTransform() {
  float tx = position_[0] + positionOffset_[0], ty = position_[1] + positionOffset_[1];
  if (const float* extra = getExtraOffset()) {
    tx += extra[0];
    ty += extra[1];
  }
  // Each later step is multiplied in on the left and so acts earlier. A point is moved by minus
  // the centre, scaled, turned about y, turned about z, moved back by the centre and then placed.
  // With centre 50, scale 2 and position 100, local 50 lands on 150 and local 0 on 50.
  GuiNodeMatrix local = translation(tx, ty);
  const float cx = float(center_[0]), cy = float(center_[1]);
  const bool centred = center_[0] != 0 || center_[1] != 0;
  if (centred) local = multiplyMatrix(translation(cx, cy), local);
  if (significant(rotation_[0])) {
    const float c = std::cos(rotation_[0] * kDegrees), s = std::sin(rotation_[0] * kDegrees);
    // A positive angle turns the x axis towards the y axis.
    local = multiplyMatrix(GuiNodeMatrix{c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, local);
  }
  if (significant(rotation_[1])) {
    const float c = std::cos(rotation_[1] * kDegrees), s = std::sin(rotation_[1] * kDegrees);
    local = multiplyMatrix(GuiNodeMatrix{c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1}, local);
  }
  if (thousandths(scale_[0]) != 1000 || thousandths(scale_[1]) != 1000)
    local = multiplyMatrix(GuiNodeMatrix{scale_[0], 0, 0, 0, 0, scale_[1], 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, local);
  if (centred) local = multiplyMatrix(translation(-cx, -cy), local);
  if (parent_ != nullptr) {
    worldMatrix_ = multiplyMatrix(local, parent_->worldMatrix_);
  } else if (layer_ != nullptr) {
    worldMatrix_ = multiplyMatrix(local, layer_->worldMatrix);
  }
  // A node inside a widget that draws into its own texture also keeps its place in that texture.
  if ((flags_ & kOffscreenTested) == 0 && offscreenMatrix_ == nullptr) {
    for (GuiNode* node = this; node != nullptr; node = node->parent_) {
      if (WidgetNode* widget = node->asWidgetNode()) {
        if (widget->isOffscreen()) offscreenMatrix_ = new GuiNodeMatrix(kIdentity);
        break;
      }
    }
  }
  flags_ |= kOffscreenTested;
  if (offscreenMatrix_ != nullptr) {
    if (parent_ != nullptr && parent_->offscreenMatrix_ != nullptr) {
      *offscreenMatrix_ = multiplyMatrix(local, *parent_->offscreenMatrix_);
    } else if (parent_ == nullptr ? layer_ != nullptr : true) {
      // A root, or the offscreen widget itself under a parent outside the texture: its flat place.
      *offscreenMatrix_ = worldMatrix_;
    }
  }
}

// Encloses all four transformed corners, as rotation can make any of them the extreme one. A 100
// by 50 node turned 90 degrees about the origin gives -50, 0, 0, 100.
void GuiNode::updateBounds() {
  const float corners[4][2] = {{0, 0}, {0, size_[1]}, {size_[0], 0}, {size_[0], size_[1]}};
  const GuiNodeMatrix& m = worldMatrix_;
  for (int32_t i = 0; i < 4; ++i) {
    const float x = corners[i][0] * m[0] + corners[i][1] * m[4] + m[12];
    const float y = corners[i][0] * m[1] + corners[i][1] * m[5] + m[13];
    if (i == 0) {
      bounds_ = {x, y, x, y};
      continue;
    }
    bounds_[0] = std::min(bounds_[0], x);
    bounds_[1] = std::min(bounds_[1], y);
    bounds_[2] = std::max(bounds_[2], x);
    bounds_[3] = std::max(bounds_[3], y);
  }
}

void GuiNode::updateColor() {
  if ((flags_ & kColorDirty) == 0 || getColorMatrix() == nullptr) return;
  float ar = 0, ag = 0, ab = 0, mr = 1, mg = 1, mb = 1;
  getAddColor(ar, ag, ab);
  getMulColor(mr, mg, mb);
  // The diagonal multiplies, the last row adds, and the last element is the alpha. Multiplying by
  // the parent's matrix chains them: multiply 0.5 and add 0.2 under a parent that only multiplies
  // by 0.5 become 0.25 and 0.1, and alphas 0.5 and 0.5 become 0.25.
  const GuiNodeMatrix local{mr, 0, 0, 0, 0, mg, 0, 0, 0, 0, mb, 0, ar, ag, ab, alpha_};
  const GuiNodeMatrix* parentMatrix = parent_ != nullptr ? parent_->getColorMatrix() : nullptr;
  if (parentMatrix != nullptr) {
    setColorMatrix(multiplyMatrix(local, *parentMatrix));
  } else if (parent_ == nullptr && layer_ != nullptr) {
    // A root takes nothing but the layer's alpha from above.
    setColorMatrix(multiplyMatrix(local, GuiNodeMatrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, layer_->alpha}));
  } else {
    // A parent without a colour matrix composes as no change.
    setColorMatrix(local);
  }
}

// Adjusts position and size to the parent's present size. A kFit node fills its parent; others
// react to the change in the parent's height. Left and right anchors play no part here, only in
// applyScreenEdgeOffset.
void GuiNode::applyAnchor() {
  if ((flags_ & kFit) != 0) {
    if (parent_ == nullptr) return;
    // The old size is saved before setSize so that the pivot keeps its relative place: centre 50
    // of width 100 becomes 100 of width 200. A zero old size would divide by zero and leaves the
    // pivot alone.
    const float w0 = size_[0], h0 = size_[1];
    setPosition(0.0f, 0.0f);
    setSize(parent_->size_[0], parent_->size_[1]);
    if (w0 > 0.0f && h0 > 0.0f) {
      center_[0] = int16_t(truncated(float(center_[0]) * size_[0] / w0));
      center_[1] = int16_t(truncated(float(center_[1]) * size_[1] / h0));
    }
    if ((flags_ & (kFitScale | kFitSize)) != 0) applyFit();
    return;
  }
  const float parentHeight = parent_ != nullptr ? parent_->size_[1] : layer_ != nullptr ? layer_->resolution[1] : 0.0f;
  const float d = parentHeight - float(lastParentHeight_);
  float x = position_[0], y = position_[1], w = size_[0], h = size_[1];
  const bool top = (flags_ & kAnchorTop) != 0, bottom = (flags_ & kAnchorBottom) != 0;
  // If the parent grows from 720 to 800, d is 80: a bottom node at y 600 moves to 680, while a
  // node anchored both ways grows by 80 and moves up by 40. A top node stays put.
  if (top && bottom) {
    h += d;
    y -= d * 0.5f;
  } else if (bottom) {
    y += d;
  }
  setPosition(x, y);
  setSize(w, h);
  // Remembering the height keeps the same change from being applied again on the next call.
  lastParentHeight_ = heightAsUnsigned(parentHeight);
  applyScreenEdgeOffset();
  applyFit();
}

// Stretches a node of a letterboxed layer to the full screen along one axis: width for orientation
// 1, height otherwise. Without letterboxing on both manager and layer, or without a fit flag,
// nothing changes.
void GuiNode::applyFit() {
  GuiManager* manager = getManager();
  if (layer_ == nullptr || manager == nullptr || !manager->isLetterboxed() || !layer_->letterboxed) return;
  const bool landscape = layer_->orientation == 1;
  const float a = float(landscape ? manager->screenSize()[0] : manager->screenSize()[1]);
  const float b = landscape ? layer_->resolution[0] : layer_->resolution[1];
  // The screen extent divided by the layer's scaled extent: a 1600 pixel screen over a resolution
  // of 1280 at fit scale 1 gives 1.25.
  const float k = 1.0f / (b * layer_->fitScale / a);
  if ((flags_ & kFitScale) != 0) {
    setScale(k, k);
    return;
  }
  if ((flags_ & kFitSize) == 0) return;
  // Starting from the design size gives the same result on every call. Half the growth goes into a
  // negative offset to keep the node centred: 720 at 1.25 becomes 900 with an offset of -90.
  const float dw = designSize_[0], dh = designSize_[1];
  if (!landscape) {
    setSize(size_[0], k * dh);
    setPositionOffset(0.0f, (dh * k - dh) * -0.5f);
  } else {
    setSize(k * dw, size_[1]);
    setPositionOffset((dw * k - dw) * -0.5f, 0.0f);
  }
}

// Works out the rectangle the children are clipped to and whether this node can be skipped in
// drawing. The parent must have been refreshed first, as its clip rectangle and flags are read
// here.
void GuiNode::updateClip() {
  flags_ &= ~(kCulled | kCullExempt);
  const std::array<int32_t, 4> box{truncated(bounds_[0]), truncated(bounds_[1]), truncated(bounds_[2]),
                                   truncated(bounds_[3])};
  const std::array<int32_t, 4> outer = parent_ != nullptr  ? parent_->clipRect_
                                       : layer_ != nullptr ? layer_->scissor
                                                           : std::array<int32_t, 4>{};
  if ((flags_ & kChildMask) == 0) {
    if (isEmpty(outer)) {
      clipRect_ = {};
    } else {
      if (parent_ != nullptr) {
        // A zero-sized group has no box to test and would always be culled along with its
        // children, so it is exempt, and the exemption passes down from parent to child.
        if ((parent_->flags_ & (kNoCull | kCullExempt)) != 0 || (size_[0] == 0.0f && size_[1] == 0.0f))
          flags_ |= kCullExempt;
      }
      // A root goes by its own kNoCull; below the root that flag on a node takes effect for its
      // children.
      const bool exempt = parent_ != nullptr ? (flags_ & kCullExempt) != 0 : (flags_ & kNoCull) != 0;
      if (!exempt && isEmpty(intersect(box, outer))) {
        // clipRect_ keeps its old value here, which does not matter to the children: the last line
        // of this method culls them too.
        flags_ |= kCulled;
      } else {
        clipRect_ = outer;
      }
    }
  } else {
    // A masking node narrows the area for its children: box {80,0,180,50} inside {0,0,100,100}
    // leaves {80,0,100,50}. With no outer limit its own box is the limit.
    clipRect_ = isEmpty(outer) ? box : intersect(box, outer);
    if (!isEmpty(outer) && isEmpty(clipRect_)) flags_ |= kCulled;
  }
  if (parent_ != nullptr && (parent_->flags_ & kCulled) != 0) flags_ |= kCulled;
}

// draw and drawEnd enclose the children, and a hidden node skips both, so the two stay paired.
void GuiNode::drawTree() {
  if (isHiddenForDraw()) return;
  draw();
  for (GuiNode* child = firstChild_; child != nullptr; child = child->nextSibling_) child->drawTree();
  drawEnd();
}

void GuiNode::drawShadowTree() {
  // A node without kShadow ends the shadow pass for its whole subtree, whatever the children's own
  // flags say.
  if (isHiddenForDraw() || (flags_ & kShadow) == 0) return;
  drawShadow();
  for (GuiNode* child = firstChild_; child != nullptr; child = child->nextSibling_) child->drawShadowTree();
  drawShadowEnd();
}

// Goes parent first, because children take their place from the parent's new size.
void GuiNode::relayoutTree() {
  applyScreenEdgeOffset();
  applyFit();
  onRelayout();
  for (GuiNode* child = firstChild_; child != nullptr; child = child->nextSibling_) child->relayoutTree();
}

void GuiNode::markAnchorPendingTree() {
  flags_ |= kAnchorPending;
  for (GuiNode* child = firstChild_; child != nullptr; child = child->nextSibling_) child->markAnchorPendingTree();
}

// Moves or stretches edge-anchored nodes into the screen area outside the design frame. The shift
// goes into the extra offset, which updateTransform adds, so position_ keeps its layout value. A
// node without storage for that offset is left alone.
void GuiNode::applyScreenEdgeOffset() {
  GuiManager* manager = getManager();
  if ((flags_ & kEdgeOffset) == 0 && !(manager != nullptr && manager->getUserFlagA() != 0 && getType() == 8)) return;
  float* extra = getExtraOffset();
  if (layer_ == nullptr || extra == nullptr || manager == nullptr) return;
  const float s = layer_->fitScale;
  const float width = layer_->resolution[0], height = layer_->resolution[1];
  const float r = layer_->resolutionScale, u = layer_->usedShortSide;
  const bool boxed = layer_->letterboxed;
  const float bx = layer_->visibleBounds[0], by = layer_->visibleBounds[1];
  const bool aspect = manager->isLetterboxed();
  const bool insets = (flags_ & kNoAspect) != 0;
  const bool top = (flags_ & kAnchorTop) != 0, bottom = (flags_ & kAnchorBottom) != 0;
  const bool left = (flags_ & kAnchorLeft) != 0, right = (flags_ & kAnchorRight) != 0;
  // A plain sum of the ancestors' positions, without their scale or offsets; it serves only to
  // judge how close to a design edge the node lies.
  float ax = 0.0f, ay = 0.0f;  // the absolute design position
  for (const GuiNode* node = this; node != nullptr; node = node->parent_) {
    ax += node->position_[0];
    ay += node->position_[1];
  }
  float& ex = extra[0];
  float& ey = extra[1];
  if (layer_->orientation == 1) {
    const float q = (height - r) * 0.25f;
    if (top && bottom && left && right) {
      ey = insets ? -by / s : std::min((height - float(manager->screenSize()[1])) * 0.5f / s, 2.0f * q);
      // The offset is negative when the node reaches past the edge, so this enlarges it on both
      // sides: with by 40 and s 2, ey is -20 and the height grows by 40.
      size_[1] = height - 2.0f * ey;
      if (aspect && boxed && insets) {
        ex = -bx / s;
        size_[0] = width - 2.0f * ex;
      }
      // size_ was written directly, so the subtree is told to anchor again. When the call comes
      // from applyAnchor, updateDirtyState clears this node's own bit, but the children keep
      // theirs and settle later in the same refresh.
      markAnchorPendingTree();
      return;
    }
    // Half the spare fitted length in design units: 960 fitted, 720 used and s 1 give 120.
    const float v = (float(layer_->fittedSize[1]) - u) * 0.5f / s;
    if (top && bottom) {
      if (q <= ay) {
        ey = -v;
        // Computed from designSize_ so that repeated calls do not keep growing the node: 720 with
        // v 120 gives 960, starting 120 higher.
        size_[1] = 2.0f * v + designSize_[1];
        markAnchorPendingTree();
      }
    } else if (top) {
      if (ay >= q) ey = -v;
    } else if (bottom) {
      // The bottom edge is tested rather than the top, the mirror of the rule above: the node
      // moves down only if it ends at least q above the design's lower edge.
      if (height - q >= ay + size_[1]) ey = v;
    }
    // Applies to a node anchored to exactly one side; without letterboxing a shift left from
    // before is set back to 0.
    if (aspect && insets && left != right) ex = boxed ? (left ? -bx / s : bx / s) : 0.0f;
  } else if (layer_->orientation == 0) {
    // The same rules with the axes swapped: width and x now play the part that height and y play
    // above.
    const float q = (width - r) * 0.25f;
    if (top && bottom && left && right) {
      if (insets) {
        ex = -bx / s;
        size_[0] = width - 2.0f * ex;
        if (aspect && boxed) {
          ey = -by / s;
          size_[1] = height - 2.0f * ey;
        }
      }
      markAnchorPendingTree();
      return;
    }
    const float v = (float(layer_->fittedSize[0]) - u) * 0.5f / s;
    if (left && right) {
      if (q <= ax) {
        ex = -v;
        size_[0] = 2.0f * v + designSize_[0];
        markAnchorPendingTree();
      }
    } else if (left) {
      if (ax >= q) ex = -v;
    } else if (right) {
      if (width - q >= ax + size_[0]) ex = v;
    }
    if (aspect && insets) {
      if (top && bottom) {
        ey = boxed ? -by / s : 0.0f;
        // Taken from the design size, so the result does not depend on how often this runs.
        size_[1] = designSize_[1] - 2.0f * ey;
        markAnchorPendingTree();
      } else if (top || bottom) {
        ey = boxed ? (top ? -by / s : by / s) : 0.0f;
      }
    }
  }
}

void GuiNode::drawDebugFrame() {
  GuiManager* manager = getManager();
  if (manager == nullptr || manager->getUserFlagC() == 0) return;
  // Red, green and blue by type code.
  static constexpr uint8_t kColors[30][3] = {
      {0, 0, 0},      {0, 0, 0},      {0, 0, 0},      {255, 0, 255},  {255, 0, 0},    {0, 255, 0},
      {255, 255, 0},  {0, 255, 255},  {210, 105, 18}, {30, 144, 255}, {30, 144, 255}, {30, 144, 255},
      {30, 144, 255}, {30, 144, 255}, {30, 144, 255}, {30, 144, 255}, {30, 144, 255}, {30, 144, 255},
      {30, 144, 255}, {30, 144, 255}, {30, 144, 255}, {30, 144, 255}, {30, 144, 255}, {30, 144, 255},
      {30, 144, 255}, {30, 144, 255}, {30, 144, 255}, {0, 0, 0},      {97, 0, 122},   {0, 192, 55}};
  const int32_t type = getType();
  // Type codes outside the table use its first entry, black.
  const uint8_t* rgb = type >= 0 && type < 30 ? kColors[type] : kColors[0];
  // Packed with alpha in the top byte, then blue, green and red: 210, 105, 18 becomes 0xFF1269D2.
  const uint32_t color = 0xFF000000u | uint32_t(rgb[2]) << 16 | uint32_t(rgb[1]) << 8 | rgb[0];
  // The rectangle is in the node's own space; the world matrix places it, so the outline follows
  // rotation and scale, unlike bounds_.
  const float rect[4] = {0.0f, 0.0f, size_[0], size_[1]};
  GuiDraw::drawRectOutline(rect, worldMatrix_.data(), color);
}

}  // namespace mk::gui
