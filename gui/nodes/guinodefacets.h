#pragma once

// The facets of a node: every facet pointer leads back to its node object and to the node facet, and
// deleting through a facet deletes the node. `IGuiNode` is the facet through which the application,
// the menus, the input code, the widgets and the timelines work with any node; a timeline reaches the
// facets it animates through the queries of `GuiAnimTarget`, which answer null for a facet the node
// lacks.

#include <cstdint>
#include <vector>

#include "gui/nutmeg/nmqid.h"

namespace mk::gui {

class GuiNode;
class GuiObject;
class IGuiNode;
class KeyFrameTimeline;

// The shared virtual base of every facet of a node object.
class IGuiFacet {
public:
  // The node facet of the object.
  virtual IGuiNode* getNodeFacet() = 0;
  virtual GuiObject* getObject() = 0;
  virtual ~IGuiFacet() = default;
};

// Geometry and colour setters keep the node's dirty bits right: a changed component marks the
// transform (geometry) or the colour (colours, alpha) for the next frame; an unchanged one marks
// nothing.
class IGuiNode : public virtual IGuiFacet {
public:
  virtual void getRect(float& x0, float& y0, float& x1, float& y1) const = 0;
  virtual void getRotation(float& z, float& y) const = 0;
  virtual void getPosition(float& x, float& y) const = 0;
  virtual void getCenter(float& x, float& y) const = 0;
  virtual void getScale(float& x, float& y) const = 0;
  virtual void getSize(float& w, float& h) const = 0;
  virtual void setPositionClamped(float x, float y, float margin) = 0;
  virtual float getLayerScale() const = 0;
  virtual void setRotation(float z, float y) = 0;
  virtual void setPosition(float x, float y) = 0;
  virtual void setScale(float x, float y) = 0;
  virtual void setSize(float w, float h) = 0;
  virtual void setPositionOffset(float x, float y) = 0;
  virtual void getPositionOffset(float& x, float& y) const = 0;
  virtual void setScreenPosition(float x, float y) = 0;
  virtual void getBoundsOrigin(float& x0, float& y0) const = 0;
  virtual float getBoundsSize(float& w, float& h) const = 0;
  virtual void setPixelPosition(float x, float y) = 0;
  virtual void getAddColor(float& r, float& g, float& b) const = 0;
  virtual void getMulColor(float& r, float& g, float& b) const = 0;
  virtual float getAlpha() const = 0;
  // The node's colour record, null (and nothing stored) when it has none.
  virtual float* setAddColor(float r, float g, float b) = 0;
  virtual float* setMulColor(float r, float g, float b) = 0;
  virtual void setAlpha(float alpha) = 0;
  virtual void setExcludedFromContentsSize(bool excluded) = 0;
  virtual void setFitScale() = 0;
  virtual void setFitSize() = 0;
  virtual void setAnchor(uint8_t anchorBits, bool edgeMode) = 0;
  virtual void setEnabled(bool enabled) = 0;
  virtual bool isEnabled() const = 0;
  virtual GuiNode* getParent() const = 0;
  virtual KeyFrameTimeline* getTimeline() const = 0;
  virtual bool playLabel(const nutmeg::NmQID& label) = 0;
  virtual bool playLabelRecursive(const nutmeg::NmQID& label) = 0;
  virtual void playLabelOnTagged(const nutmeg::NmQID& tag, const nutmeg::NmQID& label) = 0;
  virtual void setTimelinePaused(bool paused) = 0;
  virtual void setTimelinePausedWithChildren(bool paused) = 0;
  virtual void setUserFlag(bool on) = 0;
  virtual bool getUserFlag() const = 0;
  virtual void setTimelineSpeed(float speed) = 0;
  virtual void setTimelineSpeedRecursive(float speed) = 0;
  virtual bool hitTest(int32_t x, int32_t y) const = 0;
  virtual void showWithLabel(const nutmeg::NmQID& label) = 0;
  virtual void hideWithLabel(const nutmeg::NmQID& label) = 0;
  virtual const nutmeg::NmQID* getTag() const = 0;
  // Every node of the subtree (the node first, then each child's subtree in order) whose tag is `tag`,
  // or every node for the null id.
  virtual void collectByTag(std::vector<IGuiNode*>& list, const nutmeg::NmQID& tag) = 0;
  // The direct children whose tag is `tag` (every child for the null id).
  virtual void collectChildrenByTag(std::vector<IGuiNode*>& list, const nutmeg::NmQID& tag) = 0;
  virtual void setEdgeOffsetMode(bool on) = 0;
  virtual void getContentsSize(float& w, float& h) const = 0;
  virtual void updateTransformNow() = 0;
  virtual bool playLabelAlias(const nutmeg::NmQID& label) = 0;
  virtual bool playLabelOnTaggedResult(const nutmeg::NmQID& tag, const nutmeg::NmQID& label) = 0;
  virtual void moveToLast() = 0;
  virtual void moveToFirst() = 0;
  virtual void setNoCull(bool on) = 0;
  // A deep copy of the source as this node's last child, carrying `tag`; null for a widget.
  virtual IGuiNode* duplicateAsChild(IGuiFacet* source, const nutmeg::NmQID& tag) = 0;
  // Removes and deletes a child made by duplicateAsChild and clears the caller's pointer.
  virtual bool removeDuplicatedChild(IGuiNode** child) = 0;
  virtual bool removeChildrenByTag(const nutmeg::NmQID& tag) = 0;
};

// The picture of an image node: an image asset's chip or a rectangle of it, a rectangle of an engine
// texture, a plain rectangle, or a picture the application draws.
class IImageNode : public virtual IGuiFacet {
public:
  // The asset of that label in the node's layer (none when the layer has no such label).
  virtual void setImageAsset(const nutmeg::NmQID& id) = 0;
  // As setImageAsset, loading the new asset's texture and releasing the previous asset's.
  virtual void changeImageAsset(const nutmeg::NmQID& id) = 0;
  // An engine texture and the part of it to show in texture coordinates (0 to 1); the flips set at the
  // time of the call exchange the edges.
  virtual void setTextureUV(int64_t handle, float left, float top, float right, float bottom) = 0;
  // An engine texture of `textureWidth` x `textureHeight` of which the top-left width x height shows.
  virtual void setTextureSize(int64_t handle, int32_t width, int32_t height, int32_t textureWidth,
                              int32_t textureHeight) = 0;
  virtual void clearTexture() = 0;
  // No texture, no asset (its texture released) and no source rectangle.
  virtual void clearImage() = 0;
  // The part of the asset's picture to show, in its pixels; right or bottom 0 reach the picture's edge.
  virtual void setSourceRect(float left, float top, float right, float bottom) = 0;
  virtual void setFlipH(bool on) = 0;
  virtual void setFlipV(bool on) = 0;
  // An index outside the asset's chips is logged and ignored.
  virtual void setChipIndex(int32_t index) = 0;
  virtual int32_t getChipIndex() const = 0;
  // The rectangle shown, in pixels of the full-resolution picture; nothing is written without an asset.
  virtual void getSourceRect(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) const = 0;
  // A plain rectangle in the draw colour when there is no picture.
  virtual void setNoTexture(bool on) = 0;
  virtual void loadTexture() = 0;
  virtual void unloadTexture() = 0;
  virtual void setGrayscale(bool on) = 0;
  virtual void fitSizeToImage() = 0;
  virtual nutmeg::NmQID getImageAssetId() const = 0;
  // The application draws the picture and tells its size through the manager's callbacks.
  virtual void setExternalImage(bool on) = 0;
  virtual void setReservedFlag(bool on) = 0;
};

// The image asset of a nine-grid node.
class INineGridNode : public virtual IGuiFacet {
public:
  virtual void setImageAsset(const nutmeg::NmQID& id) = 0;
  virtual void changeImageAsset(const nutmeg::NmQID& id) = 0;
  virtual void loadTexture() = 0;
  virtual void unloadTexture() = 0;
  virtual nutmeg::NmQID getImageAssetId() const = 0;
};

// The text of a numerical node, which it draws with glyphs cut from its image asset.
class INumericalNode : public virtual IGuiFacet {
public:
  virtual void setInteger(int32_t value) = 0;
  // Texts of 20 characters or more are logged and refused.
  virtual void setNumber(const char* text) = 0;
  virtual void setFraction(int32_t numerator, int32_t denominator) = 0;
  // Groups of three digits split by ',' (style 3: '.').
  virtual void setSeparatedNumber(int32_t style, int32_t value) = 0;
  // Currency 0 none, 1-3 the strip's three currency symbols (3 also swaps the separators).
  virtual void setPrice(int32_t currency, float value) = 0;
  virtual void setZeroPadding(bool on) = 0;
  virtual void getTextOrigin(float& x, float& y) const = 0;
};

class GuiTextImage;

// The text of a text node: its text and colour, its rendering and a few layout switches. Colour
// setters take effect at the next draw and never render again.
class ITextNode : public virtual IGuiFacet {
public:
  // Stores the text and renders it (markup, wrapping and ellipsis applied); an empty text shows nothing.
  virtual void setText(const char* text) = 0;
  // Stores the text and shows the given image, rendering nothing.
  virtual void setTextWithImage(const char* text, GuiTextImage* image) = 0;
  virtual const char* getText() const = 0;
  // Each of r, g, b from 0 to 1.
  virtual void setTextColor(float r, float g, float b) = 0;
  // The three bytes red, green, blue (the order the node keeps its "TextColorValue" in).
  virtual void setTextColorBytes(int32_t first, int32_t second, int32_t third) = 0;
  virtual GuiTextImage* getTextImage() const = 0;
  // Drops the image and its bytes from the manager's text count.
  virtual void releaseTextImage() = 0;
  virtual const nutmeg::NmQID* getBindDirect() const = 0;
  virtual void setBindDirect(const nutmeg::NmQID& id) = 0;
  // The node's height becomes the image's, rounded up to whole lines when asked.
  virtual void fitHeightToText(bool roundToLines) = 0;
  // The size the text (tags removed) would take with the node's settings, in design units.
  virtual void measureText(const char* text, float& width, float& height) = 0;
  // The size of the current image in design units; (0, 0) without pixels.
  virtual void getTextExtent(float& width, float& height) const = 0;
  virtual void setNoBreakRules(bool on) = 0;
  // Only for a node with an outline (respectively a shadow).
  virtual void setOutlineColor(int32_t r, int32_t g, int32_t b) = 0;
  virtual void setShadowColor(int32_t r, int32_t g, int32_t b) = 0;
  // A change renders the text again.
  virtual void setWrapping(bool on) = 0;
  virtual void setSegmentWrap(bool on) = 0;
  virtual uint8_t getFontSize() const = 0;
  // The size of the next rendering.
  virtual void setFontSize(uint8_t size) = 0;
  virtual void setEllipsis(bool on) = 0;
};

// What a timeline animates: a node, reached through its facet queries.
class GuiAnimTarget {
public:
  virtual ~GuiAnimTarget() = default;
  virtual IGuiNode* queryNode() { return nullptr; }
  virtual IImageNode* queryImageNode() { return nullptr; }
  virtual INineGridNode* queryNineGridNode() { return nullptr; }
  virtual INumericalNode* queryNumericalNode() { return nullptr; }
  virtual ITextNode* queryTextNode() { return nullptr; }
  // The node's name, also for log lines.
  virtual const nutmeg::NmQID* getName() const = 0;
};

}  // namespace mk::gui
