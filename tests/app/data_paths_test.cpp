// Where an installed program finds its data and the system's SoundFonts: the XDG
// folders with their defaults, the installed stand-in copy and translation source.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/data_paths.h"
#include "test_support.h"

namespace {

// One set of XDG environment values, null for an unset variable, with the roots expected from it
// in search order.
struct RootsCase {
  const char* data_home;
  const char* home;
  const char* data_dirs;
  std::vector<std::string> roots;
};

TEST(DataPaths, XdgRootsAndTheirDefaults) {
  // Unset and empty variables both fall back to the defaults, and a trailing slash is dropped:
  // "/opt/share:/y/" gives "/opt/share" and "/y". With neither a data home nor a home there is no
  // personal root, and empty entries between colons are skipped, so "::/only::" yields one root.
  const RootsCase cases[] = {
      {nullptr, "/home/a", nullptr, {"/home/a/.local/share", "/usr/local/share", "/usr/share"}},
      {"", "/home/a/", "", {"/home/a/.local/share", "/usr/local/share", "/usr/share"}},
      {"/x/data/", "/home/a", "/opt/share:/y/", {"/x/data", "/opt/share", "/y"}},
      {nullptr, nullptr, "::/only::", {"/only"}},
  };
  for (const RootsCase& c : cases) {
    EXPECT_EQ(xdg_data_roots(c.data_home, c.home, c.data_dirs), c.roots)
        << (c.data_home ? c.data_home : "(unset)") << " " << (c.data_dirs ? c.data_dirs : "(unset)");
  }
}

TEST(DataPaths, InstalledLayoutBesideTheProgramComesFirst) {
  const std::vector<std::string> folders =
      program_data_folders_from("/opt/kr/bin/", "/h/.local/share", "/h", "/usr/share");
  // Stops here on a wrong count, since the lines below index three entries.
  ASSERT_EQ(folders.size(), 3u);
  // The program sits in /opt/kr/bin/, so its share folder is looked for next to bin, not inside
  // it.
  EXPECT_EQ(folders[0], "/opt/kr/share/korvan-re");
  EXPECT_EQ(folders[1], "/h/.local/share/korvan-re");
  EXPECT_EQ(folders[2], "/usr/share/korvan-re");
  // Without a base folder only the XDG ones remain.
  EXPECT_EQ(program_data_folders_from("", nullptr, "/h", "/usr/share").size(), 2u);
}

// Two candidate data folders in priority order. The root has to be declared before the two paths,
// because members are initialised in declaration order and both are built from it.
struct InstalledData : ::testing::Test {
  TempDir root{"data-paths"};
  fs::path first = root.path / "first" / "korvan-re";
  fs::path second = root.path / "second" / "korvan-re";
  std::vector<std::string> folders() const { return {first.string(), second.string()}; }
  static std::string standin_exe() { return read_file(fs::path(KRV_STANDIN_DIR) / "game" / "KORVAN.EXE"); }
};

TEST_F(InstalledData, StandInNeedsAnExecutableOfASupportedSize) {
  EXPECT_EQ(installed_standin_folder(folders()), "");
  // At 5000 bytes this file is in the right place under the right name but has to be passed over.
  // The search must then go on to the second folder instead of stopping at the first KORVAN.EXE it
  // meets.
  write_file(first / "game" / "KORVAN.EXE", std::string(5000, 'M'));  // not a release's size
  EXPECT_EQ(installed_standin_folder(folders()), "");
  write_file(second / "game" / "KORVAN.EXE", standin_exe());
  EXPECT_EQ(installed_standin_folder(folders()), (second / "game").string());
  // With a usable executable in both folders, the earlier one wins.
  write_file(first / "game" / "KORVAN.EXE", standin_exe());
  EXPECT_EQ(installed_standin_folder(folders()), (first / "game").string());
}

TEST_F(InstalledData, TranslationSourceAndSoundFontInTheFirstFolderThatHasThem) {
  EXPECT_EQ(installed_translation_folder(folders()), "");
  EXPECT_EQ(installed_soundfont(folders()), "");
  write_file(second / "tr" / "METINLER.TXT", "x");
  write_file(second / "GeneralUser-GS.sf2", "x");
  // The bare tr folder has higher priority, so a search that tested only for the folder would
  // wrongly answer with it.
  fs::create_directories(first / "tr");  // a folder without the table does not count
  EXPECT_EQ(installed_translation_folder(folders()), (second / "tr").string());
  EXPECT_EQ(installed_soundfont(folders()), (second / "GeneralUser-GS.sf2").string());
}

TEST_F(InstalledData, SystemSoundFontPlacesKnownNamesThenAnyInNameOrder) {
  const fs::path xdg = root.path / "xdg";
  write_file(xdg / "sounds" / "sf2" / "zeta.sf2", "z");
  write_file(xdg / "sounds" / "sf2" / "alpha.sf2", "a");
  write_file(xdg / "sounds" / "sf2" / "notes.txt", "n");
  write_file(xdg / "soundfonts" / "default.sf2", "d");
  const std::vector<std::string> places = system_soundfont_places({xdg.string()});
  // Guards the fixed indices below and the later skip of five entries, which would otherwise run
  // past the end of a short list.
  ASSERT_GE(places.size(), 5u);
  EXPECT_EQ(places[0], "/usr/share/sounds/sf2/default-GM.sf2");
  EXPECT_EQ(places[1], "/usr/share/sounds/sf3/default-GM.sf3");
  EXPECT_EQ(places[2], "/usr/share/soundfonts/default.sf2");
  // Gives a place's position in the list, or places.size() when it is not listed.
  auto at = [&](const fs::path& p) {
    return std::find(places.begin(), places.end(), p.string()) - places.begin();
  };
  const auto alpha = at(xdg / "sounds" / "sf2" / "alpha.sf2");
  const auto zeta = at(xdg / "sounds" / "sf2" / "zeta.sf2");
  // No such file was created here, so a well-known name has to be listed without checking that it
  // exists.
  const auto known = at(xdg / "sounds" / "sf2" / "default-GM.sf2");
  const auto other_folder = at(xdg / "soundfonts" / "default.sf2");
  EXPECT_LT(known, alpha);
  EXPECT_LT(alpha, zeta);
  EXPECT_LT(zeta, other_folder);
  // Equal to the list's size means not found: only the SoundFont files of a folder are picked up,
  // not its other files.
  EXPECT_EQ(at(xdg / "sounds" / "sf2" / "notes.txt"), static_cast<long>(places.size()));
  // Only the XDG files exist of these: the first that opens is found.
  std::vector<std::string> only_xdg(places.begin() + 5, places.end());
  // default-GM.sf2 is listed ahead of alpha.sf2 but has no file behind it, so the search moves on
  // to alpha.sf2.
  EXPECT_EQ(first_readable(only_xdg), (xdg / "sounds" / "sf2" / "alpha.sf2").string());
  EXPECT_EQ(first_readable({(xdg / "nothing.sf2").string()}), "");
}

}  // namespace
