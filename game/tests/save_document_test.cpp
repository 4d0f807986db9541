// The save document: its printed form, round trips of both sections (escaping, interleaved
// elements, line order), merging into a store, the documents refused, and elements missing an
// attribute.

#include <gtest/gtest.h>

#include <string>

#include <tinyxml2.h>

#include "game/save/savedocument.h"

namespace brisk::game {
namespace {

// The writer tests compare whole strings, so this line and its newline have to match the printed
// text byte for byte. On its own it also serves as a refused document, since it has no root
// element.
constexpr const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// The body goes in as it stands, neither escaped nor checked. Writer tests pass lines with their
// indentation and newlines; reader tests pass a section on one line, which the loaders take just
// as well.
std::string saveText(const std::string& body) { return std::string(kDeclaration) + "<save>\n" + body + "</save>\n"; }

TEST(SaveDocument, PlayDataIsPrintedOneElementALineInMapOrder) {
  AdvValueStore store;
  // Given in the opposite order to the expected text: the map sorts "__script_path__" first,
  // because 'a' comes before 'o' after the shared "__script_p".
  store.playValues = {{"__script_pos__", "12"}, {"__script_path__", "scr/demo01.xml"}};
  store.callArguments = {{"who", "ai"}};
  // Filled so that a system value slipping into the play section would break the whole-string
  // comparison.
  store.systemValues = {{"not", "written"}};
  EXPECT_EQ(makePlayDataDocument(store), saveText("    <play_data>\n"
                                                  "        <value key=\"__script_path__\" value=\"scr/demo01.xml\"/>\n"
                                                  "        <value key=\"__script_pos__\" value=\"12\"/>\n"
                                                  "        <arg key=\"who\" value=\"ai\"/>\n"
                                                  "    </play_data>\n"));
}

TEST(SaveDocument, SystemDataWritesValuesThenLinesAscendingThenLabels) {
  AdvValueStore store;
  store.systemValues = {{"clear", "1"}};
  // Lines are sorted as numbers, giving 7, 31, 120; sorted as text they would come out as 120, 31,
  // 7. The files themselves follow the order of their paths, so "scr/a.xml" is printed first.
  store.readLines = {{"scr/b.xml", {120, 7, 31}}, {"scr/a.xml", {-2}}};
  store.readLabels = {{"scr/a.xml", {"start", "end"}}};
  store.playValues = {{"not", "written"}};
  EXPECT_EQ(makeSystemDataDocument(store), saveText("    <system_data>\n"
                                                    "        <value key=\"clear\" value=\"1\"/>\n"
                                                    "        <read_line key=\"scr/a.xml\">\n"
                                                    "            <line value=\"-2\"/>\n"
                                                    "        </read_line>\n"
                                                    "        <read_line key=\"scr/b.xml\">\n"
                                                    "            <line value=\"7\"/>\n"
                                                    "            <line value=\"31\"/>\n"
                                                    "            <line value=\"120\"/>\n"
                                                    "        </read_line>\n"
                                                    "        <read_label key=\"scr/a.xml\">\n"
                                                    "            <label value=\"end\"/>\n"
                                                    "            <label value=\"start\"/>\n"
                                                    "        </read_label>\n"
                                                    "    </system_data>\n"));
}

TEST(SaveDocument, EmptyPartsGiveAnEmptySectionThatReadsBackAsNothing) {
  const AdvValueStore empty;
  const std::string play = makePlayDataDocument(empty);
  // The section element is written even with nothing in it. A loader refuses a document without
  // its own section, so this element is what lets an empty save load as a success.
  EXPECT_EQ(play, saveText("    <play_data/>\n"));
  EXPECT_EQ(makeSystemDataDocument(empty), saveText("    <system_data/>\n"));
  AdvValueStore store;
  EXPECT_TRUE(loadPlayDataDocument(store, play));
  EXPECT_TRUE(store.playValues.empty());
  EXPECT_TRUE(store.callArguments.empty());
}

TEST(SaveDocument, BothPartsRoundTripWithEscapedAndJapaneseTexts) {
  AdvValueStore store;
  // The line break inside a value has to come back as a line break, and the key "empty" has to
  // come back with an empty text instead of being dropped like an element without a value.
  store.playValues = {{"a&b", "<tag attr=\"x\">"}, {"名前", "漢字:かんじ\n次の行"}, {"empty", ""}};
  store.callArguments = {{"q\"uote", "1 > 0 & 0 < 1"}};
  // The value is the five characters "&amp;" themselves. Its ampersand has to be escaped once more
  // when written, or it would read back as a lone "&".
  store.systemValues = {{"'single'", "&amp;"}};
  // Both ends of a 32-bit int. The lowest is written as a subtraction because 2147483648 by itself
  // does not fit in an int.
  store.readLines = {{"scr/<odd>.xml", {0, -2147483647 - 1, 2147483647}}};
  store.readLabels = {{"scr/a&b.xml", {"ラベル", "x\"y"}}};

  // Loading merges into what a store holds, so each section is read into a fresh one; anything
  // found there came from the document.
  AdvValueStore play;
  ASSERT_TRUE(loadPlayDataDocument(play, makePlayDataDocument(store)));
  EXPECT_EQ(play.playValues, store.playValues);
  EXPECT_EQ(play.callArguments, store.callArguments);
  // The source store had system values, so an empty map here shows that the play document carries
  // none of them.
  EXPECT_TRUE(play.systemValues.empty());

  AdvValueStore system;
  ASSERT_TRUE(loadSystemDataDocument(system, makeSystemDataDocument(store)));
  EXPECT_EQ(system.systemValues, store.systemValues);
  EXPECT_EQ(system.readLines, store.readLines);
  EXPECT_EQ(system.readLabels, store.readLabels);
  EXPECT_TRUE(system.playValues.empty());
}

TEST(SaveDocument, InterleavedElementsAreAllReadAndOthersSkipped) {
  AdvValueStore store;
  // The two kinds alternate on purpose: a reader that stopped at the first sibling of another name
  // would return "a1" and lose "a2" and "a3".
  ASSERT_TRUE(loadPlayDataDocument(store, saveText("<play_data>"
                                                   "<arg key=\"a1\" value=\"1\"/>"
                                                   "<value key=\"v1\" value=\"x\"/>"
                                                   "<other key=\"o\" value=\"o\"/>"
                                                   "<arg key=\"a2\" value=\"2\"/>"
                                                   "<value key=\"v2\" value=\"y\"/>"
                                                   "<arg key=\"a3\" value=\"3\"/>"
                                                   "</play_data>")));
  EXPECT_EQ(store.callArguments, (std::map<std::string, std::string>{{"a1", "1"}, {"a2", "2"}, {"a3", "3"}}));
  EXPECT_EQ(store.playValues, (std::map<std::string, std::string>{{"v1", "x"}, {"v2", "y"}}));
}

TEST(SaveDocument, ReadingMergesIntoTheStoreAndTheLastOfAKeyWins) {
  AdvValueStore store;
  // "kept" does not occur in the document, while "twice" goes from "old" to "first" to "second" as
  // the elements are read in order.
  store.systemValues = {{"kept", "old"}, {"twice", "old"}};
  store.readLines = {{"scr/a.xml", {5}}};
  store.readLabels = {{"scr/a.xml", {"l0"}}};
  ASSERT_TRUE(loadSystemDataDocument(store, saveText("<system_data>"
                                                     "<value key=\"twice\" value=\"first\"/>"
                                                     "<value key=\"twice\" value=\"second\"/>"
                                                     "<read_line key=\"scr/a.xml\"><line value=\"31\"/>"
                                                     "<line value=\"7\"/><line value=\"x1\"/></read_line>"
                                                     "<read_line key=\"scr/none.xml\"/>"
                                                     "<read_label key=\"scr/a.xml\"><label value=\"l1\"/></read_label>"
                                                     "</system_data>")));
  // "kept" survives because loading does not clear the store first; a caller that wants only the
  // document's values has to start from an empty store.
  EXPECT_EQ(store.systemValues, (std::map<std::string, std::string>{{"kept", "old"}, {"twice", "second"}}));
  // "x1" is no number: it reads as line 0. A "read_line" without lines makes no set.
  EXPECT_EQ(store.readLines, (std::map<std::string, std::set<int>>{{"scr/a.xml", {0, 5, 7, 31}}}));
  // Sets are joined, not replaced: "l0" was there before the load and "l1" came from the document.
  EXPECT_EQ(store.readLabels, (std::map<std::string, std::set<std::string>>{{"scr/a.xml", {"l0", "l1"}}}));
}

TEST(SaveDocument, ElementsMissingAnAttributeAreSkipped) {
  AdvValueStore store;
  // An incomplete element costs only itself: the load still succeeds and the complete elements
  // around it are kept.
  ASSERT_TRUE(loadSystemDataDocument(store, saveText("<system_data>"
                                                     "<value key=\"no value\"/>"
                                                     "<value value=\"no key\"/>"
                                                     "<value key=\"whole\" value=\"1\"/>"
                                                     "<read_line><line value=\"1\"/></read_line>"
                                                     "<read_line key=\"scr/a.xml\"><line/><line value=\"2\"/></read_line>"
                                                     "<read_label><label value=\"lost\"/></read_label>"
                                                     "<read_label key=\"scr/b.xml\"><label/></read_label>"
                                                     "</system_data>")));
  EXPECT_EQ(store.systemValues, (std::map<std::string, std::string>{{"whole", "1"}}));
  EXPECT_EQ(store.readLines, (std::map<std::string, std::set<int>>{{"scr/a.xml", {2}}}));
  // "lost" has no file to belong to, and "scr/b.xml" has no usable label, so not even an empty set
  // is made for it.
  EXPECT_TRUE(store.readLabels.empty());

  AdvValueStore play;
  ASSERT_TRUE(loadPlayDataDocument(play, saveText("<play_data><arg key=\"k\"/><arg value=\"v\"/></play_data>")));
  EXPECT_TRUE(play.callArguments.empty());
}

TEST(SaveDocument, RefusedDocumentsLeaveTheStoreUntouched) {
  AdvValueStore filled;
  filled.playValues = {{"p", "1"}};
  filled.systemValues = {{"s", "1"}};
  // Made by the real writers, so the two rows that swap the sections are well-formed and are
  // refused only for lacking the section asked for.
  const std::string play = makePlayDataDocument(filled);
  const std::string system = makeSystemDataDocument(filled);
  struct Row {
    const char* what;
    std::string text;
    bool asSystem;
  };
  const Row rows[] = {
      {"empty text", "", false},
      {"empty text", "", true},
      {"declaration only", kDeclaration, true},
      {"not XML", "<save><play_data>", false},
      {"root other than save", "<data><play_data><value key=\"k\" value=\"v\"/></play_data></data>", false},
      {"save not the first element", "<other/><save><system_data/></save>", true},
      {"play document read as system data", play, true},
      {"system document read as play data", system, false},
  };
  for (const Row& row : rows) {
    // A new store for each row, holding one value beforehand, so that both a cleared store and a
    // partly loaded one would show.
    AdvValueStore store;
    store.playValues = {{"before", "x"}};
    const AdvValueStore before = store;
    const bool read = row.asSystem ? loadSystemDataDocument(store, row.text) : loadPlayDataDocument(store, row.text);
    EXPECT_FALSE(read) << row.what;
    EXPECT_EQ(store.playValues, before.playValues) << row.what;
    EXPECT_TRUE(store.systemValues.empty() && store.callArguments.empty() && store.readLines.empty()) << row.what;
  }
}

TEST(SaveDocument, AWriterThatFailsGivesTheEmptyTextAndTheReaderAnswerIsPassedOn) {
  // The empty text is also one that both loaders refuse, so the result of a failed write cannot be
  // loaded as an empty save.
  EXPECT_EQ(writeSaveDocument([](tinyxml2::XMLDocument&, tinyxml2::XMLElement&) { return false; }), "");
  bool called = false;
  // A save element without any section still reaches the callback, so the check for a section
  // belongs to the callback and not to this function.
  EXPECT_FALSE(readSaveDocument(saveText(""), [&](const tinyxml2::XMLElement& root) {
    called = std::string(root.Name()) == "save";
    return false;
  }));
  // Without this, the false above could equally mean that the document was refused before the
  // callback ran.
  EXPECT_TRUE(called);
}

}  // namespace
}  // namespace brisk::game
