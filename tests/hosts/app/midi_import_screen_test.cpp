// The MIDI import screen headless: the data folder's MIDI files listed by name, a click on one
// (or a path typed in) writes its song into songs/ beside any song of the same name, with the
// fit's summary on the screen; a broken or missing file says why in one line and writes nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "hosts/app/midi_file_picker.h"
#include "hosts/app/midi_import_screen.h"
#include "hosts/kalimba/song_file.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/world.h"
#include "platform/ui/ui_input.h"
#include "platform/ui/ui_scroll_view.h"
#include "tests/hosts/app/headless_screen.h"

namespace kalimba {
namespace {

// A format 0 file of 480 ticks a quarter: C4, D4 and E4, a quarter each.
void writeMidi(const std::filesystem::path& file) {
  const std::vector<unsigned char> track = {
      0x00, 0x90, 60, 96,   0x83, 0x60, 0x80, 60,   64,   0x00, 0x90, 62,   96,   0x83, 0x60, 0x80,
      62,   64,   0,  0x90, 64,   96,   0x83, 0x60, 0x80, 64,   64,   0x00, 0xFF, 0x2F, 0x00};
  std::vector<unsigned char> bytes = {
      'M', 'T',  'h',  'd', 0,   0,   0,   6, 0, 0, 0,
      1,   0x01, 0xE0, 'M', 'T', 'r', 'k', 0, 0, 0, static_cast<unsigned char>(track.size())};
  bytes.insert(bytes.end(), track.begin(), track.end());
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

class MidiImportScreenTest : public testing::HeadlessScreenTest {
protected:
  MidiImportScreenTest() : HeadlessScreenTest("ImportUI") {}
  void SetUp() override {
    HeadlessScreenTest::SetUp();
    std::filesystem::create_directories(midi());
  }

  std::filesystem::path midi() const { return data() / "midi"; }
  std::filesystem::path songs() const { return data() / "songs"; }

  app::MidiImportScreen& open() { return load<app::MidiImportScreen>("scenes/import_midi.json"); }
  void type(const std::string& path) {
    world().find("ImportUI/PathInput")->getComponent<UiInput>()->setValue(path);
  }
};

TEST_F(MidiImportScreenTest, ImportsAListedFileIntoTheSongsWithoutOverwritingOne) {
  writeMidi(midi() / "tune.mid");
  writeMidi(midi() / "Other.MIDI");
  std::ofstream(midi() / "notes.txt") << "not a MIDI file";
  std::filesystem::create_directories(songs());
  std::ofstream(songs() / "tune.json") << "the user's own";

  app::MidiImportScreen& screen = open();
  EXPECT_FALSE(shown("Empty"));
  EXPECT_EQ(text("Files/File0/Label"), "Other.MIDI");
  EXPECT_EQ(text("Files/File1/Label"), "tune.mid");
  EXPECT_FALSE(shown("Files/File2"));
  EXPECT_EQ(text("Folder"), "MIDI files in " + midi().string());

  click("Files/File1");
  EXPECT_EQ(text("Status"), "tune.mid: saved as tune-2.json in your songs");
  EXPECT_EQ(text("Summary"), "read 3 notes: kept 3 (0 moved by an octave), dropped 0; "
                             "transposed +0; 3 steps, 1.500 s");
  EXPECT_EQ(screen.written(), songs() / "tune-2.json");
  std::ifstream kept(songs() / "tune.json");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "the user's own");
  const std::shared_ptr<Tabs> song = host::readSongFile((songs() / "tune-2.json").string());
  EXPECT_EQ(song->Name, "tune");
  EXPECT_EQ(song->totalNotes, 17);
  EXPECT_EQ(song->tabs.size(), 3u);

  // A file anywhere, by its path.
  writeMidi(folder_ / "elsewhere.mid");
  type((folder_ / "elsewhere.mid").string());
  click("ImportPath");
  EXPECT_TRUE(std::filesystem::exists(songs() / "elsewhere.json")) << text("Status");
}

TEST_F(MidiImportScreenTest, SaysWhyInOneLineAndWritesNothing) {
  std::ofstream(midi() / "broken.mid") << "MThd\nnot really";
  open();
  click("Files/File0");
  EXPECT_TRUE(text("Status").starts_with("broken.mid: ")) << text("Status");

  struct Case {
    std::string typed;
    std::string starts;
  };
  const Case cases[] = {{"", "Type the path of a MIDI file first"},
                        {(folder_ / "missing.mid").string(), "missing.mid: "},
                        {midi().string(), "'midi' is a folder"}};
  for (const Case& c : cases) {
    type(c.typed);
    click("ImportPath");
    EXPECT_TRUE(text("Status").starts_with(c.starts)) << c.typed << ": " << text("Status");
    EXPECT_EQ(text("Status").find('\n'), std::string::npos) << c.typed;
  }
  EXPECT_FALSE(std::filesystem::exists(songs()) && !std::filesystem::is_empty(songs()));
}

// A host's picker (the web page's) takes the path's place; what it copies in is imported when
// it answers, and its refusal is the status.
TEST_F(MidiImportScreenTest, AHostsPickerTakesThePathsPlace) {
  open();
  EXPECT_FALSE(shown("Pick"));
  EXPECT_TRUE(shown("PathInput"));

  app::MidiFilePicker::Done answer;
  std::filesystem::path asked;
  world().state<app::MidiFilePicker>().pick = [&](const std::filesystem::path& folder,
                                                  app::MidiFilePicker::Done done) {
    asked = folder;
    answer = std::move(done);
  };
  open();
  EXPECT_TRUE(shown("Pick"));
  for (const char* path : {"PathInput", "PathTitle", "ImportPath"})
    EXPECT_FALSE(shown(path)) << path;
  EXPECT_EQ(text("Empty"), "No MIDI files here yet: choose one to import it");
  click("Pick");
  ASSERT_TRUE(answer);
  EXPECT_EQ(asked, midi());
  answer({}, "big.mid is larger than 4096 KB");
  EXPECT_EQ(text("Status"), "big.mid is larger than 4096 KB");
  writeMidi(midi() / "picked.mid");
  answer(midi() / "picked.mid", "");
  EXPECT_EQ(text("Status"), "picked.mid: saved as picked.json in your songs");
  EXPECT_EQ(text("Files/File0/Label"), "picked.mid");
}

// More files than the scene's rows: the list makes the others, scrolls them into view, and a row
// made that way imports its own file.
TEST_F(MidiImportScreenTest, MoreFilesThanRowsScrollIntoViewAndImport) {
  for (int k = 0; k < 12; ++k)
    writeMidi(midi() / ("tune" + std::string(k < 10 ? "0" : "") + std::to_string(k) + ".mid"));
  open();
  EXPECT_EQ(text("Files/File11/Label"), "tune11.mid");
  const auto* view = world().find("ImportUI/Files")->getComponent<UiScrollView>();
  ASSERT_TRUE(view);
  EXPECT_EQ(view->rowCount(), 12);
  EXPECT_EQ(view->shownRows(), 8);
  EXPECT_TRUE(UiScrollView::clips(*world().find("ImportUI/Files/File11")));

  const Rect list = view->screenRect();
  const std::uint64_t next = world().time().frameCount + 1;
  input_->setPointer(next, {list.x + list.width / 2, list.y + list.height / 2}, false);
  input_->turnWheel(next, -4);
  world().step();
  EXPECT_EQ(view->first(), 4);
  EXPECT_FALSE(UiScrollView::clips(*world().find("ImportUI/Files/File11")));
  EXPECT_TRUE(UiScrollView::clips(*world().find("ImportUI/Files/File0")));
  click("Files/File11");
  EXPECT_EQ(text("Status"), "tune11.mid: saved as tune11.json in your songs");
}

TEST_F(MidiImportScreenTest, AnEmptyFolderSaysSo) {
  open();
  EXPECT_TRUE(shown("Empty"));
  EXPECT_FALSE(shown("Files/File0"));
}

} // namespace
} // namespace kalimba
