// The movie player's subtitles and picture: the subtitle file beside a movie, its language lists,
// the subtitle dialog's labels as the audio time moves, the picture rectangles of the fit modes, and
// a fixture clip played headless with its subtitles and drawn for real.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "mkmedia/src/movie/moviemanagerimpl.h"
#include "mkmedia/src/sound/util/soundclock.h"
#include "mkmedia/src/theoraplayer/theoravideomanager.h"
#include "brisk/fw/movie/movieplayer.h"
#include "gui/layout/keyframetimeline.h"
#include "brisk/tests/menuapi_fixture.h"
#include "mkmedia/moviemanager.h"
#include "gui/tests/nmdw_fixture.h"
#include "gui/nodes/guinode.h"
#include "gui/nutmeg/nmdwapi.h"

namespace brisk::fw {
namespace {

using menu::MenuApi;
using menu::MenuObject;
using menu::SubtitleEntry;

// The ending is replaced from ".ogv" on, so a movie that still carries ".part" finds the same
// subtitles. A path without ".ogv" has none and gives an empty string.
TEST(MovieSubtitles, TheSubtitleFileOfAMovie) {
  const std::pair<const char*, const char*> cases[] = {
      {"/data/movie/op.ogv", "/data/movie/op.sub"},
      {"/data/movie/op.ogv.part", "/data/movie/op.sub"},
      {"/data/movie/op.mp4", ""},
  };
  for (const auto& [movie, subtitles] : cases) EXPECT_EQ(subtitlePathFor(movie), subtitles) << movie;
}

// Each language has its own list under "subtitle_" plus its code. The cases cover a leading byte
// order mark, a missing language that falls back to the "jp" list, a language whose code is empty,
// and a list that is present but empty, which still counts as success.
TEST(MovieSubtitles, TheListOfTheLanguage) {
  const std::string both =
      "\xEF\xBB\xBF{\"subtitle_jp\":[{\"text\":\"やあ\",\"time\":0}],\"subtitle_us\":[{\"text\":\"hi\",\"time\":1.5}]}";
  const std::string jpOnly = "{\"subtitle_jp\":[{\"text\":\"やあ\",\"time\":0}]}";
  const std::string emptyCode = "{\"subtitle_\":[{\"text\":\"none\",\"time\":0}],\"subtitle_jp\":[]}";
  struct Case {
    const std::string* document;
    int language;
    bool ok;
    const char* first;
  } cases[] = {
      {&both, 0, true, "やあ"}, {&both, 3, true, "hi"},         {&jpOnly, 3, true, "やあ"},
      {&emptyCode, 11, true, "none"}, {&emptyCode, 0, true, nullptr},  // an empty list
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    std::vector<SubtitleEntry> entries;
    EXPECT_EQ(parseSubtitles(*c.document, c.language, entries), c.ok);
    if (c.first == nullptr) {
      EXPECT_TRUE(entries.empty());
    } else {
      ASSERT_FALSE(entries.empty());
      EXPECT_EQ(entries[0].text, c.first);
    }
  }
  std::vector<SubtitleEntry> entries;
  // The comma makes the parse run before its result is read. The time 1.5 belongs to the "us"
  // list, so language 1 picks that one; the "jp" entry has 0.
  EXPECT_FLOAT_EQ((parseSubtitles(both, 1, entries), entries.at(0).time), 1.5f);
  // In order: a text that is a number, an entry without a time, a document cut short, no list for
  // the language or its fallback, and a root that is not an object.
  for (const char* broken : {"{\"subtitle_jp\":[{\"text\":1,\"time\":0}]}", "{\"subtitle_jp\":[{\"text\":\"a\"}]}",
                             "{\"subtitle_jp\":[", "{\"subtitle_fr\":[]}", "[]"}) {
    EXPECT_FALSE(parseSubtitles(broken, 0, entries)) << broken;
    // The vector still held an entry from the parse above, so a failed parse has to clear what it
    // was given.
    EXPECT_TRUE(entries.empty());
  }
}

TEST(MovieSubtitles, PictureRectanglesOfTheFitModes) {
  struct Case {
    int fitMode;
    bool native;
    MovieRect rect;
  } cases[] = {
      {2, false, {160, 0, 1120, 720}},   // inside: 960 x 720
      {1, false, {0, -120, 1280, 840}},  // filling: 1280 x 960
      {3, false, {0, 0, 1280, 720}},     // stretched
      {0, false, {0, -120, 1280, 840}},  // full width
      {0, true, {320, 600, 960, 120}},   // its own size, centred, bottom edge first
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fitMode);
    MovieRect rect;
    ASSERT_TRUE(movieDestination(0, 0, 640, 480, 1280, 720, c.fitMode, c.native, rect));
    EXPECT_EQ(rect.x0, c.rect.x0);
    EXPECT_EQ(rect.y0, c.rect.y0);
    EXPECT_EQ(rect.x1, c.rect.x1);
    EXPECT_EQ(rect.y1, c.rect.y1);
  }
  MovieRect small;
  ASSERT_TRUE(movieDestination(0, 0, 320, 180, 1280, 720, 0, true, small));
  // Half the screen is 640 and the picture is 320 wide, so it grows to 320 x 1.25 = 400.
  EXPECT_EQ(small.x1 - small.x0, 400) << "narrower than half the screen: a quarter larger";
  // The first four numbers are corners, not a size: from 10 to 10 leaves no height, and the
  // function must refuse instead of dividing by it.
  EXPECT_FALSE(movieDestination(0, 10, 640, 10, 1280, 720, 2, false, small)) << "no picture height";
}

class SubtitleDialogTest : public testing::MenuApiFixture {
protected:
  SubtitleDialogTest() { menu = load("subtitle"); }
  // Reads the current label from the timeline of the "subtitle_base" node, which tells whether the
  // line is fading in, on, fading out or off. The bracketed words make a failed comparison show
  // whether the node or its timeline was absent.
  std::string baseLabel() const {
    std::vector<mk::gui::IGuiNode*> found;
    menu->collectNodes(found, nutmeg::NmQID("subtitle_base"));
    if (found.empty()) return "<none>";
    const mk::gui::KeyFrameTimeline* timeline = found.front()->getTimeline();
    return timeline ? timeline->getLabel().text : "<no timeline>";
  }
  mk::gui::GuiMenu* menu = nullptr;
};

TEST_F(SubtitleDialogTest, LabelsFollowTheAudioTimeAndAJumpBack) {
  ASSERT_NE(menu, nullptr);
  // The entries with empty text end the line before them: "hello" shows from 2 to 5 seconds, then
  // nothing until 10.
  const int handle = MenuApi::openSubtitle({{"", 0.0f}, {"hello", 2.0f}, {"", 5.0f}, {"bye", 10.0f}});
  MenuObject* object = stepUntilShown(handle);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(baseLabel(), "off");
  struct Step {
    float time;
    int index;
    // The number at the end of a fade label grows with the time since the entry began: 0.0 s gives
    // 0, 0.05 s gives 1 and 0.12 s gives 3. By 0.2 s the fade is over and the label is "on". At
    // 0.5 s the empty first entry has no line to fade out, so the label is "off".
    const char* label;
  } steps[] = {{2.05f, 1, "com_in_1"}, {2.2f, 1, "on"}, {5.12f, 2, "com_out_3"}, {10.0f, 3, "com_in_0"},
               {3.0f, 1, "on"},  // the audio jumped back
               {0.5f, 0, "off"}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.time);
    // The time is set by hand and the update called directly, so no frame step moves the clock
    // between the checks.
    object->openTime = s.time;
    object->updateSubtitle();
    EXPECT_EQ(object->subtitleIndex, s.index);
    EXPECT_EQ(baseLabel(), s.label);
  }
  // The jump back to 3.0 put "hello" in again after "bye", and the empty entry at 0.5 left it
  // there.
  EXPECT_EQ(textOf(menu, "text"), "hello") << "an empty line keeps the last text under its fade";
  // Stopping takes effect inside the call: the label and the list are checked with no step in
  // between.
  MenuApi::stopSubtitle(handle);
  EXPECT_EQ(baseLabel(), "off");
  EXPECT_TRUE(object->subtitles.empty());
}

// The movie player over the shipped subtitle menu, its movie manager stepped by hand.
class MoviePlaybackTest : public testing::MenuApiFixture {
protected:
  MoviePlaybackTest() {
    // Must come before the player is created, so that the managers it brings up start in manual
    // mode and do their work only when frame() steps them.
    mk::sound::clock::setManual(true);
    MoviePlayer::createInstance(nullptr);
    load("subtitle");
    for (const char* name : {"first", "second"}) {
      const std::string movie = folder + "/" + name + ".ogv";
      std::filesystem::copy_file(std::string(MK_FIXTURE_DIR) + "/movie_160.ogv", movie);
      // Each movie's only line is its own name, so the text on screen tells whose subtitles are
      // playing.
      std::ofstream(folder + "/" + name + ".sub")
          << "{\"subtitle_jp\":[{\"text\":\"" << name << "\",\"time\":0.0}]}";
    }
  }
  ~MoviePlaybackTest() override {
    // The player goes first, while the clock is still manual, and before the temporary folder with
    // its movies is destroyed.
    MoviePlayer::releaseInstance();
    mk::sound::clock::setManual(false);
  }
  // One frame: the movie manager's worker steps, the player's update, the menus.
  void frame() {
    // The cast reaches the implementation's video manager, which the public interface is not used
    // for here. The worker runs before the player's update, so that the update finds freshly
    // decoded frames.
    auto* movies = static_cast<mk::movie::MovieManagerImpl*>(mk::movie::MovieManager::getInstance());
    movies->videoManager()->runWorkerStep();
    movies->videoManager()->runWorkerStep();
    MoviePlayer::getInstance()->update(1.0f / 30.0f);
    step(1.0f / 30.0f);
  }
  std::string subtitleText() { return textOf(gui->findMenu(nutmeg::NmQID("subtitle")), "text"); }

  // folder is initialised from movies, so movies has to stay declared before it. Both are ready
  // when the constructor's body copies the clips.
  platform_test::TempFolder movies;
  std::string folder = movies.path();
};

TEST_F(MoviePlaybackTest, AClipPlaysWithItsSubtitlesAndTheNextMovieShowsItsOwn) {
  MoviePlayer& player = *MoviePlayer::getInstance();
  player.setTargetSize(256, 144);
  nutmeg::testing::RealDrawLayer target;
  MovieOptions options;
  options.fitMode = 2;
  options.subtitles = 1;
  player.open(folder + "/first.ogv", options);
  ASSERT_NE(player.clip(), nullptr);
  const int firstHandle = player.subtitleHandle();
  EXPECT_GT(firstHandle, 0);
  player.clip()->play();
  // Decoding needs an unknown number of frames, so the loop waits for a ready and presenting clip
  // but gives up after 200.
  for (int i = 0; i < 200 && !(player.clip()->isReady() && player.clip()->isPresenting()); ++i) frame();
  ASSERT_TRUE(player.clip()->isReady());
  for (int i = 0; i < 20; ++i) frame();
  EXPECT_EQ(subtitleText(), "first");

  nutmeg::NmDwApi::setAttachment(nullptr);
  // Filled with magenta, so any part of the target the picture does not cover can be recognised.
  nutmeg::NmDwApi::clear(0xFFFF00FFu);
  player.draw();
  ASSERT_NE(player.pictureTexture(), nullptr);
  const std::vector<uint8_t> picture = target.frame();
  // 160 x 90 inside 256 x 144 fills the target: none of the clear colour is left.
  EXPECT_NE(nutmeg::testing::pixelAt(picture, 256, 2, 2), (std::array<int, 3>{255, 0, 255}));
  nutmeg::testing::expectMatchesReference(picture, 256, 144, QEL_SOURCE_ROOT + "/brisk/tests/data/screen/movie_clip.png",
                                          1.0 / 50);

  // Releasing the clip also drops its texture and its subtitle handle, though the subtitle dialog
  // itself still has to leave the menu.
  player.releaseClip();
  EXPECT_EQ(player.clip(), nullptr);
  EXPECT_EQ(player.pictureTexture(), nullptr);
  EXPECT_EQ(player.subtitleHandle(), 0);
  player.open(folder + "/second.ogv", options);
  const int secondHandle = player.subtitleHandle();
  EXPECT_GT(secondHandle, firstHandle);
  player.clip()->play();
  // The second dialog waits for the menu the first one is giving back. The lookup is repeated on
  // each pass, and null is tested before the state is read.
  for (int i = 0; i < 150 && (MenuApi::find(secondHandle) == nullptr || MenuApi::find(secondHandle)->state < 4); ++i)
    frame();
  ASSERT_NE(MenuApi::find(secondHandle), nullptr);
  EXPECT_EQ(MenuApi::find(secondHandle)->state, 4) << "the first movie's subtitles gave the menu back";
  // The test never closes this dialog itself; releasing the first clip had to do it.
  EXPECT_EQ(MenuApi::find(firstHandle), nullptr);
  for (int i = 0; i < 5; ++i) frame();
  EXPECT_EQ(subtitleText(), "second");
  player.releaseClip();
}

}  // namespace
}  // namespace brisk::fw
