/*
 * Checks how layout elements become node trees: which type names have creators, how children are
 * built, and how component references turn into copies of a component. The fixture starts a
 * GuiSystem on in-memory files, so a test parses XML into elements and hands a type name and an
 * element to the generator. Results are read from the tree string of shape(), the captured log
 * lines by level, and the death counts by node name. Widget references search the parent widget's
 * library, while file references go through the component manager, which shares one loaded
 * component among the layers that ask for it. Log and death counts outlive a single test, so the
 * fixture empties both at the start.
 */
#include "gui/nodes/elementgenerator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gui/core/generalcomponentmanager.h"
#include "gui/core/guicrc32.h"
#include "gui/core/guimanager.h"
#include "gui/core/guisystem.h"
#include "gui/core/guisystem_testing.h"
#include "gui/tools/gutbwriter.h"
#include "gui/layout/guilayoutfile.h"
#include "gui/layout/keyframetimeline.h"
#include "gui/tests/memory_file_access.h"
#include "gui/tests/nmlog_capture.h"
#include "gui/nodes/componentnode.h"
#include "gui/nodes/guilayer.h"
#include "gui/nodes/guiobjectfactory.h"

namespace mk::gui {
namespace {

using nutmeg::NmQID;
using nutmeg::NmRefCounted;
using nutmeg::testing::capturedLines;
using nutmeg::testing::countLines;

// The tail of the level-400 lines for a failed reference. Tests put the reporting function's name
// in front, which tells a missed lookup (findRef...) from a component of the wrong class
// (Create...).
constexpr char kNotFound[] = "コンポーネントが見つかりませんでした。";

// Deaths of the components the factory made, by node name.
std::map<std::string, int>& deaths() {
  // Built at first use and kept for the whole process, so counts carry over from test to test
  // unless cleared.
  static std::map<std::string, int> counts;
  return counts;
}

struct TrackedComponent final : ComponentNode {
  using ComponentNode::ComponentNode;
  // The base part is still alive while this body runs, so the name can be read here. A name not
  // seen before starts at 0 and becomes 1.
  ~TrackedComponent() override { ++deaths()[getName()->text]; }
};

// Makes component nodes whose deaths are counted, and no text nodes (a class of the table the factory
// cannot make).
struct TrackingFactory final : GuiObjectFactory {
  GuiNode* createComponentNode(GuiLayer* layer, GuiNode* parent) override { return new TrackedComponent(layer, parent); }
  // A null here makes "TextNode" a name that is registered and still yields no node, a case the
  // tests hold against names that are not in the table.
  GuiNode* createTextNode(GuiLayer*, GuiNode*) override { return nullptr; }
};

// A component that is of a widget class (type 9) as far as the generic casts go.
struct ButtonLike final : ComponentNode {
  using ComponentNode::ComponentNode;
  // Only the reported number changes. It lets a test show that a reference copies the content of
  // such a template but not its type: the copy reports 10, not 9.
  int32_t getType() const override { return 9; }
};

// A widget's component library, as widget references look their templates up.
struct LibraryWidget final : GuiNode {
  using GuiNode::GuiNode;
  // The templates are made without a parent, so the widget itself has to delete them.
  ~LibraryWidget() override {
    for (ComponentNode* component : library) delete component;
  }
  // Compares label keys, not label text: a template is found only if its key was made the same way
  // as the one asked for. Of two templates with equal keys, the one added first is returned.
  ComponentNode* findLibraryComponent(uint32_t key) override {
    for (ComponentNode* component : library)
      if (component->labelKey() == key) return component;
    return nullptr;
  }
  std::vector<ComponentNode*> library;
};

// The names of a subtree, children in brackets: "root[a,b[c]]".
std::string shape(const GuiNode* node) {
  std::string out = node->getName()->text;
  // A leaf is its bare name, without empty brackets, so "a" in an expected string also states that
  // the node has no children.
  if (node->firstChild() == nullptr) return out;
  out += '[';
  // A comma follows a child only if a sibling comes after it. For a root with a and b, where b
  // holds c, the loop adds "a," and then "b[c]", giving "root[a,b[c]]".
  for (const GuiNode* child = node->firstChild(); child != nullptr; child = child->nextSibling())
    out += shape(child) + (child->nextSibling() != nullptr ? "," : "");
  return out + ']';
}

class ElementGeneratorTest : public ::testing::Test {
protected:
  ElementGeneratorTest() {
    nutmeg::testing::captureLog();
    // Counts left by an earlier test in the same process would spoil checks such as "died once".
    deaths().clear();
    system = new GuiSystem;
    system->initialize();
    // Has to be in place before a test generates its first component, or that component's death
    // would not be counted.
    testing::setGuiObjectFactory(new TrackingFactory);
    // The system gets the address of a fixture member. Members are destroyed after the
    // destructor's body, so the file access still exists while finalize() runs there.
    system->setFileAccess(&access);
    manager = system->createManager();
    manager->setRootPath("data");
    generator = manager->getElementGenerator();
    layer = makeLayer("layer");
    // Drops what start-up logged, so that a test counts its own lines only.
    capturedLines().clear();
  }
  ~ElementGeneratorTest() override {
    // Released by hand while the manager still exists. A layer points at its manager and its
    // release can give components back, but the member's own destruction would come after
    // destroyManager().
    layer = {};
    system->destroyManager(&manager);
    system->finalize();
  }

  NmRefCounted<GuiLayer> makeLayer(const char* name) {
    NmRefCounted<GuiLayer> made(new GuiLayer(NmQID(name)));
    // The constructor gets a name only, and the layer is not loaded through the manager, so the
    // link is set here.
    made->manager = manager;
    return made;
  }

  // The root element of a layout held in memory under `name` (".gut" text, ".gutb" the writer's
  // binary twin of `xml`).
  const GuiElement* parse(const std::string& name, const std::string& xml) {
    if (name.ends_with(".gutb")) {
      std::string error;
      // The XML goes through the writer first, so both forms of a layout come from one source
      // text. The error string must stay empty.
      access.files[name] = tools::writeBinaryLayout(xml, "GUTL", error);
      EXPECT_EQ(error, "");
    } else {
      access.files[name] = xml;
    }
    // Keeps the layout alive until the fixture goes, because callers hold bare pointers to its
    // elements. Each file sits behind its own pointer, so growth of the vector does not move it.
    files.push_back(std::make_unique<GuiLayoutFile>());
    // EXPECT rather than ASSERT, since ASSERT returns without a value and cannot be used in a
    // function that returns one. A failed load is reported and the test runs on.
    EXPECT_EQ(files.back()->load(name.c_str(), true), 0) << name;
    return files.back()->elements();
  }

  std::unique_ptr<GuiNode> generate(const char* type, const GuiElement* element, GuiNode* parent = nullptr,
                                    GuiLayer* in = nullptr) {
    // The caller owns the result even when a parent is given, and a null result stays null.
    // Without `in`, the node belongs to the fixture's layer.
    return std::unique_ptr<GuiNode>(generator->GenerateElement(type, element, in != nullptr ? in : layer.get(), parent));
  }

  testing::MemoryAccess access;
  GuiSystem* system = nullptr;
  GuiManager* manager = nullptr;
  ElementGenerator* generator = nullptr;
  NmRefCounted<GuiLayer> layer;
  std::vector<std::unique_ptr<GuiLayoutFile>> files;
};

TEST_F(ElementGeneratorTest, TypeNamesAreRegisteredExactlyAsLayoutsSpellThem) {
  // Names match by exact spelling and case. The "Flie" names are the registered ones, so
  // "correcting" one in the table would turn away layouts that spell it that way.
  const struct {
    const char* name;
    bool registered;
  } rows[] = {
      {"TextNode", true},
      {"WidgetNode", true},
      {"ComponentNode", true},
      {"textnode", false},
      {"widgetNode", false},
      {"SliderBarComponentRefNodeOfComponentReferenceFlie", true},
      {"MagneticSliderBarComponentRefNodeOfComponentReferenceFlie", true},
      {"SliderBarComponentRefNodeOfComponentReferenceFile", false},
      {"MagneticSliderComponentRefNodeOfComponentReferenceFlie", false},
      {"ScrollbarComponentRefNodeOfComponentReferenceWidget", true},
      {"ScrollbarComponentRefNodeOfComponentReferenceFile", false},
      {"ListItemComponentRefNodeOfComponentReferenceFile", true},
  };
  for (const auto& row : rows) EXPECT_EQ(generator->isRegistered(row.name), row.registered) << row.name;
  // The rows are a sample; the total catches a name added or lost outside them. Two later tests
  // expect the same number, so a new creator means changing it there too.
  EXPECT_EQ(generator->registeredCount(), 56u);
  EXPECT_TRUE(capturedLines().empty()) << "no name registered twice";
}

TEST_F(ElementGeneratorTest, UnsupportedNamesAreLoggedAndLeaveNothingBehind) {
  const GuiElement* element = parse("n.gut", "<ComponentNode><Name>n</Name><Children/></ComponentNode>");
  // Unknown names, and a known name whose class cannot be made yet, alike.
  for (const char* name : {"textnode", "ScrollbarComponentRefNodeOfComponentReferenceFile",
                           "SliderBarComponentRefNodeOfComponentReferenceFile", "TextNode", ""}) {
    // Emptied for each name, so that the counts below stand for one request.
    capturedLines().clear();
    EXPECT_EQ(generate(name, element), nullptr) << name;
    EXPECT_EQ(countLines(300, std::string("GenerateElement::未対応 ") + name), 1) << name;
    EXPECT_EQ(capturedLines().size(), 1u) << name;
  }
  // Asking for an unknown name must not add an entry to the table.
  EXPECT_EQ(generator->registeredCount(), 56u);
}

TEST_F(ElementGeneratorTest, ALaterRegistrationOfANameIsLoggedAndWins) {
  generator->registerCreator("ComponentNode", [](const GuiElement*, GuiLayer*, GuiNode*) -> GuiNode* { return nullptr; });
  EXPECT_EQ(countLines(400, "ElementGenerator key already exits [ComponentNode]"), 1);
  // The name was in the table already, so its entry is replaced and the total does not grow.
  EXPECT_EQ(generator->registeredCount(), 56u);
  capturedLines().clear();
  EXPECT_EQ(generate("ComponentNode", parse("n.gut", "<ComponentNode><Name>n</Name></ComponentNode>")), nullptr);
  // An unregistered name would have logged a line, so the null came from the creator above. It
  // also shows that a creator's null is passed on without a message.
  EXPECT_TRUE(capturedLines().empty()) << "the later creator ran";
}

TEST_F(ElementGeneratorTest, ComponentsBuildTheirChildTreesInBothForms) {
  const std::string xml =
      "<ComponentNode><Name>root</Name><Children>"
      "<ComponentNode><Name>a</Name><Children/></ComponentNode>"
      "<Nothing><Name>x</Name></Nothing>"
      "<ComponentNode><Name>b</Name><Children><ComponentNode><Name>c</Name><Children/></ComponentNode></Children>"
      "</ComponentNode></Children><Label>lab</Label></ComponentNode>";
  // The same tree is read as text and in binary form, and each check must hold for both.
  for (const char* name : {"tree.gut", "tree.gutb"}) {
    SCOPED_TRACE(name);
    capturedLines().clear();
    std::unique_ptr<GuiNode> root = generate("ComponentNode", parse(name, xml));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(shape(root.get()), "root[a,b[c]]");  // the unknown child skipped, its siblings made
    EXPECT_EQ(countLines(300, "GenerateElement::未対応 Nothing"), 1);
    EXPECT_EQ(root->firstChild()->getParent(), root.get());
    EXPECT_EQ(root->firstChild()->getLayer(), layer.get());
    // The key covers the three bytes of the label, without the terminating zero.
    EXPECT_EQ(root->asComponentNode()->labelKey(), crc32Buffer("lab", 3));
  }
}

TEST_F(ElementGeneratorTest, GeneratingChildrenOfAnElementWithoutChildrenMakesNothing) {
  ComponentNode parent(layer.get(), nullptr);
  const GuiElement* root = parse("e.gut", "<ComponentNode><Children/><Name>n</Name></ComponentNode>");
  // An empty Children element and a null one both give false without a log line, so a caller can
  // pass on the result of findChild() unchecked.
  EXPECT_FALSE(generator->generateChildren(root->findChild("Children"), &parent));
  EXPECT_FALSE(generator->generateChildren(nullptr, &parent));
  EXPECT_EQ(parent.firstChild(), nullptr);
  EXPECT_TRUE(capturedLines().empty());
  // New children go after those the parent has; a child of an unknown type is skipped.
  auto* first = new ComponentNode(layer.get(), &parent);
  first->setName(NmQID("first"));
  parent.addChild(first);
  // Still true although one of the two elements is skipped: one node was made.
  EXPECT_TRUE(generator->generateChildren(
      parse("c.gut", "<Children><Odd/><ComponentNode><Name>next</Name><Children/></ComponentNode></Children>"),
      &parent));
  // The parent was never given a name, so the string begins with the bracket.
  EXPECT_EQ(shape(&parent), "[first,next]");
  EXPECT_EQ(countLines(300, "GenerateElement::未対応 Odd"), 1);
}

TEST_F(ElementGeneratorTest, WidgetReferencesCopyTheLabelledComponentOfTheParentWidget) {
  LibraryWidget widget(layer.get(), nullptr);
  const auto addTemplate = [&](ComponentNode* component, const char* name, const char* label) {
    // load() gives the template its name, its child and its label key, so it has to run before a
    // reference can find the template.
    component->load(parse(std::string(name) + ".gut", std::string("<ComponentNode><Name>") + name +
                                                          "</Name><Children><ComponentNode><Name>inner</Name>"
                                                          "<Children/></ComponentNode></Children><Label>" +
                                                          label + "</Label></ComponentNode>"));
    widget.library.push_back(component);
  };
  addTemplate(new ComponentNode(layer.get(), nullptr), "plain", "plainlabel");
  addTemplate(new ButtonLike(layer.get(), nullptr), "button", "buttonlabel");
  // A plain node has no library, so even an existing label is not found through it.
  GuiNode notAWidget(layer.get(), nullptr);

  const std::string component = "ComponentRefNodeOfComponentReferenceWidget";
  const std::string button = "ButtonComponentRefNodeOfComponentReferenceWidget";
  const std::string lookupLine = std::string("findRefComponentNodeFromWidget: ") + kNotFound;
  // Each row runs one reference. Asking for a button with "plainlabel" finds the template, but a
  // plain component fails the class check, so the creator's line is expected instead of the
  // lookup's. An empty label, an empty Reference and a missing one all count as not found.
  const struct {
    std::string type;
    const char* reference;  // the element's "Reference"
    bool toWidget;
    const char* made;  // the copy's shape, null: none
    std::string line;  // its level-400 line
  } rows[] = {
      {component, "<Reference><Label>plainlabel</Label></Reference>", true, "copy[inner]", ""},
      // A button is a component too.
      {component, "<Reference><Label>buttonlabel</Label></Reference>", true, "copy[inner]", ""},
      {button, "<Reference><Label>plainlabel</Label></Reference>", true, nullptr,
       std::string("CreateButtonComponentNodeReferenceWidget: ") + kNotFound},
      {component, "<Reference><Label>nobody</Label></Reference>", true, nullptr, lookupLine},
      {component, "<Reference><Label></Label></Reference>", true, nullptr, lookupLine},
      {component, "<Reference/>", true, nullptr, lookupLine},
      {component, "", true, nullptr, lookupLine},
      {component, "<Reference><Label>plainlabel</Label></Reference>", false, nullptr, lookupLine},
  };
  int index = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(index);
    const GuiElement* element = parse("r" + std::to_string(index++) + ".gut",
                                      "<" + row.type + ">" + row.reference + "<Name>copy</Name><Children/></" +
                                          row.type + ">");
    capturedLines().clear();
    std::unique_ptr<GuiNode> made = generate(row.type.c_str(), element, row.toWidget ? &widget : &notAWidget);
    // Both sides turn null into "(none)", because a string must not be built from a null pointer.
    // In "copy[inner]" the name comes from the reference and the child from the template.
    EXPECT_EQ(made != nullptr ? shape(made.get()) : "(none)", row.made != nullptr ? row.made : "(none)");
    if (made != nullptr) {
      // This holds for the copy of the button template as well, which itself reports 9.
      EXPECT_EQ(made->getType(), 10);
      EXPECT_EQ(made->getParent(), &widget);
      // The child is a copy too and hangs under the new node, not under the template.
      EXPECT_EQ(made->firstChild()->getParent(), made.get());
    }
    // An empty text matches every line of the level, so this rules out any level-400 line beyond
    // the expected one.
    EXPECT_EQ(countLines(400, ""), row.line.empty() ? 0 : 1);
    if (!row.line.empty()) {
      EXPECT_EQ(countLines(400, row.line), 1);
    }
  }
  // References copy templates and never take them out of the library.
  EXPECT_EQ(widget.library.size(), 2u);
}

TEST_F(ElementGeneratorTest, LongLabelsAreFoundUnderTheHashSettingTheyWereMadeWith) {
  const char* label = "ABCDEFGHIJKLMNOPQRS";  // over 15 characters
  for (const bool madeHashed : {false, true}) {
    for (const bool askedHashed : {false, true}) {
      SCOPED_TRACE(std::to_string(madeHashed) + "/" + std::to_string(askedHashed));
      LibraryWidget widget(layer.get(), nullptr);
      // The template's key is fixed by load() under this setting, and the reference's key is made
      // later under the one set before generate(). The 19-character label is therefore found for
      // false/false and true/true and missed for the two mixed pairs.
      manager->setHashLongIds(madeHashed);
      auto* component = new ComponentNode(layer.get(), nullptr);
      component->load(parse("t.gut", std::string("<ComponentNode><Name>t</Name><Children/><Label>") + label +
                                         "</Label></ComponentNode>"));
      widget.library.push_back(component);
      manager->setHashLongIds(askedHashed);
      capturedLines().clear();
      std::unique_ptr<GuiNode> made =
          generate("ComponentRefNodeOfComponentReferenceWidget",
                   parse("r.gut", std::string("<ComponentRefNodeOfComponentReferenceWidget><Reference><Label>") +
                                      label + "</Label></Reference><Name>c</Name><Children/>"
                                              "</ComponentRefNodeOfComponentReferenceWidget>"),
                   &widget);
      EXPECT_EQ(made != nullptr, madeHashed == askedHashed);
      EXPECT_EQ(countLines(400, "findRefComponentNodeFromWidget"), madeHashed == askedHashed ? 0 : 1);
    }
  }
}

// A component file: a component named `name` with one child, "inner".
std::string componentFile(const char* name) {
  // The file path and the node name are the same, so deaths() counts a component under the name it
  // is requested by.
  return std::string("<ComponentNode xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                     "xsi:type=\"ComponentNode\"><FilePath>") +
         name + "</FilePath><Name>" + name +
         "</Name><Children><ComponentNode><Name>inner</Name><Children/></ComponentNode></Children>"
         "</ComponentNode>";
}

std::string fileReference(const std::string& type, const std::string& reference) {
  // `reference` goes in as it stands; an empty string gives an element with no Reference at all.
  return "<" + type + ">" + reference + "<Name>ref</Name><Children/></" + type + ">";
}

TEST_F(ElementGeneratorTest, FileReferencesShareOneLoadOfTheComponentAndBelongToTheAskingLayer) {
  // A reference to "frame.gut" leads to this path under the root "data", while the component is
  // then known as "frame", without the extension.
  access.files["data/components/frame.gut"] = componentFile("frame");
  const std::string type = "ComponentRefNodeOfComponentReferenceFile";
  const GuiElement* reference =
      parse("r.gut", fileReference(type, "<Reference><FilePath>frame.gut</FilePath></Reference>"));
  NmRefCounted<GuiLayer> first = makeLayer("first"), second = makeLayer("second");
  std::unique_ptr<GuiNode> a = generate(type.c_str(), reference, nullptr, first.get());
  // Taken after the first load instead of assuming 1, so the test holds however often one load
  // opens the file. Only a further open by the second reference would fail it.
  const int opens = access.opens["data/components/frame.gut"];
  std::unique_ptr<GuiNode> b = generate(type.c_str(), reference, nullptr, second.get());
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_GT(opens, 0);
  EXPECT_EQ(access.opens["data/components/frame.gut"], opens) << "loaded once";
  GeneralComponentManager* components = manager->getComponentManager();
  ComponentNode* shared = components->findComponent("frame");
  ASSERT_NE(shared, nullptr);
  // One use for each of the two layers that asked.
  EXPECT_EQ(shared->userCount, 2u);
  EXPECT_EQ(shape(a.get()), "ref[inner]");
  EXPECT_EQ(a->getLayer(), first.get());
  // The copied children also move to the asking layer, not to the one whose request loaded the
  // file.
  EXPECT_EQ(a->firstChild()->getLayer(), first.get());
  EXPECT_EQ(b->firstChild()->getLayer(), second.get());
  EXPECT_TRUE(capturedLines().empty());

  // The component goes with the last layer that asked for it.
  a.reset();
  b.reset();
  // Takes the uses from 2 to 1, so the component stays. The copies are named "ref", so their
  // deaths above do not count under "frame".
  first = {};
  EXPECT_EQ(components->findComponent("frame"), shared);
  EXPECT_EQ(deaths()["frame"], 0);
  second = {};
  EXPECT_EQ(components->componentCount(), 0u);
  EXPECT_EQ(deaths()["frame"], 1);
}

TEST_F(ElementGeneratorTest, FileReferencesThatFindNoComponentOfTheirClass) {
  access.files["data/components/frame.gut"] = componentFile("frame");
  const std::string lookupLine = std::string("findRefComponentNodeFromFile: ") + kNotFound;
  // The first row finds "frame" but fails on its class. The others stop at the lookup: no such
  // file, a label where a file path is needed, and no Reference.
  const struct {
    std::string type;
    const char* reference;
    std::string line;
  } rows[] = {
      // Registered in its misspelled form, so it gets as far as the class check.
      {"SliderBarComponentRefNodeOfComponentReferenceFlie", "<Reference><FilePath>frame</FilePath></Reference>",
       std::string("CreateSliderComponentNodeReferenceFile: ") + kNotFound},
      {"ComponentRefNodeOfComponentReferenceFile", "<Reference><FilePath>none.gut</FilePath></Reference>",
       lookupLine},
      {"ComponentRefNodeOfComponentReferenceFile", "<Reference><Label>frame</Label></Reference>", lookupLine},
      {"ComponentRefNodeOfComponentReferenceFile", "", lookupLine},
  };
  int index = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.type + " " + row.reference);
    const GuiElement* element = parse("r" + std::to_string(index++) + ".gut", fileReference(row.type, row.reference));
    capturedLines().clear();
    EXPECT_EQ(generate(row.type.c_str(), element), nullptr);
    // A failed file load logs its own line at level 300, which this count leaves out.
    EXPECT_EQ(countLines(400, ""), 1);
    EXPECT_EQ(countLines(400, row.line), 1);
  }
}

TEST_F(ElementGeneratorTest, AFailedComponentLoadIsTriedAgainAtTheNextReference) {
  const std::string type = "ComponentRefNodeOfComponentReferenceFile";
  const GuiElement* reference = parse("r.gut", fileReference(type, "<Reference><FilePath>late</FilePath></Reference>"));
  EXPECT_EQ(generate(type.c_str(), reference), nullptr);
  EXPECT_EQ(countLines(300, "GeneralComponentManager::loadComponentFile(late) コンポーネントファイルの読み込みに失敗"), 1);
  // The failure leaves no entry behind. A remembered one would keep the next request from reading
  // the file that appears below.
  EXPECT_EQ(manager->getComponentManager()->componentCount(), 0u);

  access.files["data/components/late.gut"] = componentFile("late");
  std::unique_ptr<GuiNode> made = generate(type.c_str(), reference);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(shape(made.get()), "ref[inner]");
  // The failed request added no use.
  EXPECT_EQ(manager->getComponentManager()->findComponent("late")->userCount, 1u);
  // The layer noted the name at both requests.
  EXPECT_EQ(layer->componentFiles, (std::vector<std::string>{"late", "late"}));
}

TEST_F(ElementGeneratorTest, AComponentFileThatRefersToItselfIsNotLoadedWithoutEnd) {
  // "a" holds a reference to "b", which holds one back to "a".
  const auto holding = [](const char* name, const char* other) {
    return std::string("<ComponentNode><FilePath>") + name + "</FilePath><Name>" + name +
           "</Name><Children><ComponentRefNodeOfComponentReferenceFile><Reference><FilePath>" + other +
           "</FilePath></Reference><Name>to_" + other + "</Name><Children/></ComponentRefNodeOfComponentReferenceFile>"
           "</Children></ComponentNode>";
  };
  access.files["data/components/a.gut"] = holding("a", "b");
  access.files["data/components/b.gut"] = holding("b", "a");
  GeneralComponentManager* components = manager->getComponentManager();
  // Loading "a" meets the reference to "b" and loads that, which asks for "a" again while it is
  // still unfinished. This inner request fails instead of starting over, so "b" ends up without
  // children, and "a" gets a copy of it named "to_b".
  ComponentNode* a = components->getComponent("a", layer.get());
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(shape(a), "a[to_b]");  // a copy of b, whose reference back to a failed and was skipped
  EXPECT_EQ(countLines(300, "GeneralComponentManager::loadComponentFile(a) コンポーネントファイルの読み込みに失敗"), 1);
  EXPECT_EQ(countLines(400, "findRefComponentNodeFromFile"), 1);
  // Only the outer request counts; the failed one from inside "b" added nothing.
  EXPECT_EQ(a->userCount, 1u);
  EXPECT_EQ(components->findComponent("b")->userCount, 1u);
  // Once loaded, "a" is shared as any component.
  EXPECT_EQ(components->getComponent("a", layer.get()), a);
}

TEST_F(ElementGeneratorTest, AResetOfTheManagerDestroysEveryComponentStillInUse) {
  access.files["data/components/frame.gut"] = componentFile("frame");
  access.files["data/components/knob.gut"] = componentFile("knob");
  const std::string type = "ComponentRefNodeOfComponentReferenceFile";
  for (const char* name : {"frame", "knob"}) {
    const GuiElement* reference =
        parse(std::string(name) + ".gut",
              fileReference(type, std::string("<Reference><FilePath>") + name + "</FilePath></Reference>"));
    // The copy dies at the end of this statement, yet the component stays loaded, because the use
    // belongs to the layer and not to the copy.
    EXPECT_NE(generate(type.c_str(), reference), nullptr);
  }
  EXPECT_EQ(manager->getComponentManager()->componentCount(), 2u);
  // Destroys both components although the layer still counts as their user.
  manager->reset();
  EXPECT_EQ(deaths()["frame"], 1);
  EXPECT_EQ(deaths()["knob"], 1);
  EXPECT_EQ(manager->getComponentManager()->componentCount(), 0u);
  layer = {};  // the layer's release finds nothing left to release
  // A second deletion through the layer's release would make this 2.
  EXPECT_EQ(deaths()["frame"], 1);
}

TEST_F(ElementGeneratorTest, ALayerTimelineIsReadWithoutTargetOrDriver) {
  EXPECT_EQ(readLayerTimeLine(nullptr, false), nullptr);
  const GuiElement* root = parse("t.gut", "<Layer><TimeLine><Fps>60</Fps></TimeLine></Layer>");
  // The caller owns the timeline it gets. A null element, as above, simply gives null.
  std::unique_ptr<KeyFrameTimeline> timeline(readLayerTimeLine(root->findChild("TimeLine"), false));
  ASSERT_NE(timeline, nullptr);
  EXPECT_EQ(timeline->fps(), 60.0f);
  EXPECT_EQ(timeline->node(), nullptr);
  EXPECT_EQ(timeline->driver(), nullptr);
  // A timeline that names neither target nor driver is accepted without a log line.
  EXPECT_TRUE(capturedLines().empty());
}

}  // namespace
}  // namespace mk::gui
