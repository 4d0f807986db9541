// What the patch screen shows while it works: "root/system/patch.config" read into the patch
// configuration (a slideshow needs its text pack, which also keeps a movie from being looked at), and
// the slides a real run against net_standin hands to the slideshow menu: numbered pictures, their
// titles and messages from the text pack or the run's callback, a slide dropped for a missing text,
// and the configured start index (a negative one shuffles) passed through.

#include "brisk/fw/db/brisksysteminternalstring.h"
#include "brisk/fw/db/databasepackbase.h"
#include "brisk/tests/pack_fixture.h"
#include "brisk/tests/patch_test_support.h"

namespace brisk::fw::testing {
namespace {

namespace fs = std::filesystem;

// The slideshow text pack: a row per label and text (the label "title_1" twice, its first text kept).
std::string slideTexts(const std::vector<std::pair<std::string, std::string>>& rows) {
  std::string table = zpk::autogen::BRISKSYSTEMINTERNALSTRING::kHeaderLine;
  int id = 1;
  for (const auto& [label, text] : rows) table += std::to_string(id++) + "::" + label + "::" + text + "::" + text + "::\n";
  return db::sealPackTable("slides", table);
}

const std::vector<std::pair<std::string, std::string>> kAllTexts = {
    {"title_1", "First"}, {"title_1", "Shadowed"}, {"title_2", "Second"}, {"title_3", "Third"},
    {"msg_1", "one"},     {"msg_2", "two"},        {"msg_3", "three"}};

constexpr const char* kSlideshowConfig =
    "brisk {\n"
    "  regexp: \n"
    "  slideshow_zpk_file: root/patch/slides.zpk\n"
    "  slideshow_texture_path: root/patch/pictures\n"
    "  slideshow_show_sec: 4.5\n"
    "  slideshow_move_sec: 0.25\n"
    "  slideshow_start: %d\n"
    "  slideshow_texture_fmt: slide%%02d.png\n"
    "  slideshow_title_fmt: title_%%d\n"
    "  slideshow_msg_fmt: msg_%%d\n"
    "  slideshow_count: 3\n"
    "  movie_file: root/patch/intro.mp4\n"
    "}\n";

std::string slideshowConfig(int start) {
  char text[1024];
  std::snprintf(text, sizeof text, kSlideshowConfig, start);
  return text;
}

TEST(PatchPresentation, TheConfigurationChoosesSlideshowMovieOrNothing) {
  struct Row {
    const char* name;
    std::string config;  // "" for no file
    bool pack, movie;    // the text pack and the movie exist
    int mode;
    std::string moviePath;
  };
  const std::string movieOnly = "brisk {\n  movie_file: root/patch/intro.mp4\n}\n";
  const Row rows[] = {
      {"no patch.config", "", true, true, 0, ""},
      {"the text pack chooses the slideshow", slideshowConfig(0), true, true, 2, ""},
      {"a missing text pack disables even the movie", slideshowConfig(0), false, true, 0, ""},
      {"a movie without a text pack", movieOnly, false, true, 1, "root/patch/intro.mp4"},
      {"a movie that does not exist", movieOnly, false, false, 0, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    PackFolder folder;
    if (!row.config.empty()) folder.write("root/system/patch.config", row.config);
    if (row.pack) folder.write("root/patch/slides.zpk", slideTexts(kAllTexts));
    if (row.movie) folder.write("root/patch/intro.mp4", "not looked into");
    frame::PatchConfiguration config;
    config.mode = 7;
    config.texts["stale"] = "gone";
    frame::readPatchConfig(folder.path(), config);
    EXPECT_EQ(config.mode, row.mode);
    EXPECT_EQ(config.moviePath, row.moviePath);
    if (row.mode != 2) {
      EXPECT_TRUE(config.texts.empty());
      EXPECT_EQ(config.slideCount, 0);
      continue;
    }
    EXPECT_EQ(config.pictureFolder, "root/patch/pictures");
    EXPECT_FLOAT_EQ(config.showTime, 4.5f);
    EXPECT_FLOAT_EQ(config.moveTime, 0.25f);
    EXPECT_EQ(config.pictureFormat, "slide%02d.png");
    EXPECT_EQ(config.titleFormat, "title_%d");
    EXPECT_EQ(config.messageFormat, "msg_%d");
    EXPECT_EQ(config.slideCount, 3);
    EXPECT_EQ(config.texts.size(), 6u);
    EXPECT_EQ(config.texts.at("title_1"), "First") << "a repeated label keeps its first text";
  }
}

// A run that downloads one archive, with the slideshow configured: the slides the menu was given.
struct SlideRun {
  std::vector<int> codes;
  std::vector<std::string> asked;
  std::vector<AnsweringMenuApi::Slideshow> slideshows;
};

SlideRun runWithSlides(const std::vector<std::pair<std::string, std::string>>& texts, int start,
                       const std::vector<int>& pictures) {
  PatchBench bench;
  bench.startServer();
  const fs::path root = bench.dataRoot();
  writeBytes(root / "root/system/patch.config", slideshowConfig(start));
  writeBytes(root / "root/patch/slides.zpk", slideTexts(texts));
  for (int n : pictures) writeBytes(root / ("root/patch/pictures/slide0" + std::to_string(n) + ".png"), "png");
  writeBytes(root / "a.txt", "old");
  PatchPublication publication;
  publication.files = {{"a.txt", "new", "qel/p1.arc"}};
  publication.publish(bench.serverRoot(), *bench.info, bench.httpsPort());
  SlideRun run;
  EXPECT_EQ(bench.check(), 2);
  frame::PatchConfiguration config;
  frame::readPatchConfig(root.string(), config);
  run.codes = bench.runPatch(config);
  run.asked = bench.askedKeys;
  run.slideshows = bench.menuApi->slideshows;
  EXPECT_EQ(readBytes(root / "a.txt"), "new");
  return run;
}

std::vector<std::string> pictureNames(const std::vector<menu::SlideshowEntry>& slides) {
  std::vector<std::string> names;
  for (const auto& slide : slides) names.push_back(fs::path(slide.imagePath).filename().string());
  return names;
}

TEST(PatchPresentation, ThreeNumberedSlidesWithTheirTextsAndTheStartIndex) {
  const SlideRun run = runWithSlides(kAllTexts, 1, {1, 2, 3});
  EXPECT_EQ(run.codes, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_TRUE(run.asked.empty()) << "every text came from the pack";
  ASSERT_EQ(run.slideshows.size(), 1u);
  const auto& slides = run.slideshows[0].slides;
  EXPECT_EQ(pictureNames(slides), (std::vector<std::string>{"slide01.png", "slide02.png", "slide03.png"}));
  ASSERT_EQ(slides.size(), 3u);
  EXPECT_EQ(slides[0].title, "First");
  EXPECT_EQ(slides[2].title, "Third");
  EXPECT_EQ(slides[1].message, "two");
  EXPECT_EQ(run.slideshows[0].start, 1);
}

TEST(PatchPresentation, MissingTitlesAndPicturesDropTheirSlidesAndANegativeStartShuffles) {
  // Title 2 is not in the pack: the callback is asked, answers nothing, and slide 2 goes; picture 3
  // is missing: slide 3 goes without its texts being looked up.
  const SlideRun run = runWithSlides({{"title_1", "First"}, {"msg_1", "one"}, {"msg_2", "two"}}, -1, {1, 2});
  EXPECT_EQ(run.asked, (std::vector<std::string>{"title_2"}));
  EXPECT_EQ(run.codes, (std::vector<int>{0, 5, 1, 2, 3}));
  ASSERT_EQ(run.slideshows.size(), 1u);
  EXPECT_EQ(pictureNames(run.slideshows[0].slides), (std::vector<std::string>{"slide01.png"}));
  EXPECT_EQ(run.slideshows[0].start, -1) << "the menu shuffles the slides for a negative start";

  // No slide left: no slideshow at all, and the run still ends with its download.
  const SlideRun none = runWithSlides({{"msg_1", "one"}}, 0, {1});
  EXPECT_EQ(none.asked, (std::vector<std::string>{"title_1"}));
  EXPECT_TRUE(none.slideshows.empty());
  EXPECT_EQ(none.codes.back(), 3);
}

}  // namespace
}  // namespace brisk::fw::testing
