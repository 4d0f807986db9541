// The widget classes as a layer file names them: each by its type name, by a reference to a
// component of its widget's library and by a reference to a component file, in the text form and in
// the binary twin the project's writer makes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/tests/layer_fixture.h"
#include "gui/nodes/componentnode.h"
#include "gui/nodes/guilayer.h"
#include "gui/nodes/widgetnode.h"

namespace mk::gui {
namespace {

using nutmeg::NmQID;

// One widget class under test: type serves both as the element name in the library and as the
// xsi:type of the component file, while code is what getType() must return for every form.
struct Row {
  const char* type;
  const char* widgetReference;
  const char* fileReference;
  int32_t code;
};

// The position in this table is a row's key: row i gets library label l<i>, file c<i>.gut and the
// node names plain<i>, wref<i> and fref<i>.
const Row kRows[] = {
    {"IconComponentNode", "IconComponentRefNodeOfComponentReferenceWidget",
     "IconComponentRefNodeOfComponentReferenceFile", 12},
    {"InputTextComponentNode", "InputTextComponentRefNodeOfComponentReferenceWidget",
     "InputTextComponentRefNodeOfComponentReferenceFile", 25},
    {"ButtonSetComponentNode", "ButtonSetComponentRefNodeOfComponentReferenceWidget",
     "ButtonSetComponentRefNodeOfComponentReferenceFile", 19},
    {"TabComponentNode", "TabComponentRefNodeOfComponentReferenceWidget", "TabComponentRefNodeOfComponentReferenceFile",
     23},
    {"WindowComponentNode", "WindowComponentRefNodeOfComponentReferenceWidget",
     "WindowComponentRefNodeOfComponentReferenceFile", 16},
    // The file reference's name is spelt as the layout files spell it.
    {"SliderBarComponentNode", "SliderBarComponentRefNodeOfComponentReferenceWidget",
     "SliderBarComponentRefNodeOfComponentReferenceFlie", 17},
    {"AttachmentListComponentNode", "AttachmentListComponentRefNodeOfComponentReferenceWidget",
     "AttachmentListComponentRefNodeOfComponentReferenceFile", 20},
    {"AutoScrollListComponentNode", "AutoScrollListComponentRefNodeOfComponentReferenceWidget",
     "AutoScrollListComponentRefNodeOfComponentReferenceFile", 24},
    {"MagneticSliderComponentNode", "MagneticSliderComponentRefNodeOfComponentReferenceWidget",
     "MagneticSliderBarComponentRefNodeOfComponentReferenceFlie", 18},
};

class WidgetRegistrationTest : public ::testing::Test, public testing::LayerFileFixture {};

// Builds one layer that holds every row in three forms, loads it as text and then as binary, and
// checks the type code of each node and each library template.
TEST_F(WidgetRegistrationTest, EachWidgetByItsNameAndBothReferenceForms) {
  std::string library, children;
  for (size_t i = 0; i < std::size(kRows); ++i) {
    const Row& row = kRows[i];
    const std::string n = std::to_string(i);
    // Templates are appended in table order, and the check on components()[i] at the end relies on
    // that.
    library += std::string("<") + row.type + "><Name>t" + n + "</Name><Children/><Label>l" + n + "</Label></" +
               row.type + ">";
    children += std::string("<") + row.type + "><Name>plain" + n + "</Name><Children/></" + row.type + ">";
    // The reference finds its template through the label, so row 3 points at l3, the library entry
    // made from the same row.
    children += std::string("<") + row.widgetReference + "><Reference><Label>l" + n + "</Label></Reference><Name>wref" +
                n + "</Name><Children/></" + row.widgetReference + ">";
    // This form names a file instead of a label. Its path must match the file registered just
    // below under data/components/.
    children += std::string("<") + row.fileReference + "><Reference><FilePath>c" + n +
                ".gut</FilePath></Reference><Name>fref" + n + "</Name><Children/></" + row.fileReference + ">";
    // Here the root element is the general ComponentNode and the class is given by xsi:type,
    // unlike the library entries, whose element name is the class.
    access.files["data/components/c" + n + ".gut"] =
        std::string("<ComponentNode xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:type=\"") + row.type +
        "\"><FilePath>c" + n + "</FilePath><Name>c" + n + "</Name><Children/></ComponentNode>";
  }
  const std::string xml =
      "<Layer xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><ResolutionWidth>1280</ResolutionWidth>"
      "<ResolutionHeight>720</ResolutionHeight><Widgets><WidgetNode><Name>w</Name><Children>" +
      children + "</Children><Components>" + library + "</Components></WidgetNode></Widgets></Layer>";
  // Both passes use the same XML string and the same expectations, under different layer names.
  for (bool binary : {false, true}) {
    SCOPED_TRACE(binary ? "binary" : "text");
    GuiLayer* layer = loadLayerFile(binary ? "widgetsb" : "widgets", xml, binary);
    ASSERT_NE(layer, nullptr);
    ASSERT_EQ(layer->widgets().size(), 1u);
    WidgetNode* widget = layer->widgets()[0];
    for (size_t i = 0; i < std::size(kRows); ++i) {
      const Row& row = kRows[i];
      SCOPED_TRACE(row.type);
      for (const char* prefix : {"plain", "wref", "fref"}) {
        // For row 0 the names looked up are plain0, wref0 and fref0.
        GuiNode* node = widget->findChildByName(NmQID((prefix + std::to_string(i)).c_str()));
        ASSERT_NE(node, nullptr) << prefix;
        EXPECT_EQ(node->getType(), row.code) << prefix;
      }
      // The size is asserted first because the next line indexes the library, and a short one must
      // end the test rather than be read past its end.
      ASSERT_GT(widget->components().size(), i);
      EXPECT_EQ(widget->components()[i]->getType(), row.code) << "the library's template";
    }
  }
}

}  // namespace
}  // namespace mk::gui
