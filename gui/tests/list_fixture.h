/*
 * Assembles layout XML as strings and turns it into a live list node for the list tests. listXml
 * builds the whole element and calls stateTimeline twice, so the item template and the list itself
 * carry the same labels. makeList constructs the node on the inherited layer, then runs load,
 * setup and refresh in that order. The readers indexes and position go through the list it stored,
 * so makeList has to come before them.
 */
#pragma once

// Lists made from layout XML: a list 300 x 200 whose item template "item" (100 x 40, a collision
// child covering it, state labels on its timeline) is cloned into the content of the list's view.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gui/tests/picture_fixture.h"
#include "gui/widgets/listcomponentnode.h"
#include "gui/widgets/listitemcomponentnode.h"

namespace mk::gui::testing {

// A timeline with one label segment for each name, ten frames apiece.
inline std::string stateTimeline(const std::vector<std::string>& labels) {
  std::string keys;
  int32_t frame = 0;
  for (const std::string& label : labels) {
    // Label number i plays from frame 10i and stops at 10i + 9: "none" covers 0 to 9, with its
    // stop key named "none_end", and "on_start" covers 10 to 19.
    keys += "<AnimationKey><Frame>" + std::to_string(frame) + "</Frame><LabelType>Play</LabelType><Label>" + label +
            "</Label></AnimationKey><AnimationKey><Frame>" + std::to_string(frame + 9) +
            "</Frame><LabelType>Stop</LabelType><Label>" + label + "_end</Label></AnimationKey>";
    frame += 10;
  }
  // The xsi prefix is not declared here; it resolves because listXml declares it on the root
  // element around this fragment.
  return "<TimeLine><Fps>30</Fps><KeyFrameListContainer><AnimationKeyFrameListBase "
         "xsi:type=\"AnimationKeyFrameListOfLabelKey\"><Keys>" +
         keys + "</Keys></AnimationKeyFrameListBase></KeyFrameListContainer></TimeLine>";
}

inline const std::vector<std::string> kStateLabels = {"none", "on_start", "down_start", "off", "over_start"};

// The list; `keys` follow "ItemName" (and "ViewName" unless `withView` is false).
inline std::string listXml(const std::string& keys, bool withView = true, const std::string& viewKeys = "",
                           float itemW = 100, float itemH = 40) {
  const std::string w = std::to_string(int(itemW)), h = std::to_string(int(itemH));
  // `viewKeys` land inside the scroll view, after its own names, while `keys` land at the end of
  // the list element. Without `withView` the view element is still a child, but the list no longer
  // names it.
  return "<ListComponentNode xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><Name>list</Name>"
         "<Size><W>300</W><H>200</H></Size><Children>"
         "<ListItemComponentNode><Name>item</Name><Size><W>" + w + "</W><H>" + h + "</H></Size><Children>"
         "<CollisionNode><Name>hit</Name><Size><W>" + w + "</W><H>" + h + "</H></Size></CollisionNode></Children>" +
         stateTimeline(kStateLabels) +
         "<CollisionName>hit</CollisionName></ListItemComponentNode>"
         "<ScrollviewComponentNode><Name>view</Name><Size><W>300</W><H>200</H></Size><Children>"
         "<ComponentNode><Name>content</Name><Size><W>300</W><H>200</H></Size></ComponentNode>"
         "<CollisionNode><Name>drag</Name><Size><W>300</W><H>200</H></Size></CollisionNode></Children>"
         "<ViewName>content</ViewName><CollisionName>drag</CollisionName>" + viewKeys +
         "</ScrollviewComponentNode></Children>" + stateTimeline(kStateLabels) +
         "<ItemName>item</ItemName>" + (withView ? "<ViewName>view</ViewName>" : "") + keys + "</ListComponentNode>";
}

class ListFixture : public ::testing::Test, public PictureFixture {
protected:
  // Drops the list while the layer it was constructed with still exists in the base fixture.
  ~ListFixture() override { list.reset(); }
  ListComponentNode& makeList(const std::string& xml) {
    // A second call destroys the previous list, so references returned earlier must not be used
    // after it.
    list = std::make_unique<ListComponentNode>(layer.get(), nullptr);
    list->load(element(xml));
    list->setup();
    list->refresh(0.0f, true);
    return *list;
  }
  // Item i's (column, row, index) as "c,r,i".
  std::string indexes(int32_t i) {
    // Gives a string for a missing item too, so a test can probe one past the end.
    IGuiListItem* item = list->getItem(i);
    if (item == nullptr) return "none";
    return std::to_string(item->getListIndex()) + "," + std::to_string(item->getRow()) + "," +
           std::to_string(item->getDataIndex());
  }
  std::array<float, 2> position(int32_t i) {
    // Item i must exist, since the pointer is used directly.
    std::array<float, 2> p{};
    list->scrollView()->item(i)->getPosition(p[0], p[1]);
    return p;
  }

  std::unique_ptr<ListComponentNode> list;
};

}  // namespace mk::gui::testing
