#pragma once

// The text facet of a node double that a timeline animates: a timeline's keys reach only
// setTextColorBytes, which the double defines; every other call of the facet does nothing.

#include <cstdint>

#include "gui/nodes/guinodefacets.h"

namespace mk::gui::testing {

struct TextFacetStub : ITextNode {
  void setText(const char*) override {}
  void setTextWithImage(const char*, GuiTextImage*) override {}
  const char* getText() const override { return ""; }
  void setTextColor(float, float, float) override {}
  GuiTextImage* getTextImage() const override { return nullptr; }
  void releaseTextImage() override {}
  const nutmeg::NmQID* getBindDirect() const override { return nullptr; }
  void setBindDirect(const nutmeg::NmQID&) override {}
  void fitHeightToText(bool) override {}
  void measureText(const char*, float&, float&) override {}
  void getTextExtent(float&, float&) const override {}
  void setNoBreakRules(bool) override {}
  void setOutlineColor(int32_t, int32_t, int32_t) override {}
  void setShadowColor(int32_t, int32_t, int32_t) override {}
  void setWrapping(bool) override {}
  void setSegmentWrap(bool) override {}
  uint8_t getFontSize() const override { return 0; }
  void setFontSize(uint8_t) override {}
  void setEllipsis(bool) override {}
};

}  // namespace mk::gui::testing
