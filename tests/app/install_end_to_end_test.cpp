// The installed program: `cmake --install` into a temporary prefix lays out the program,
// the stand-in copy as free data, the translation source, the desktop entry, metainfo,
// icons and man page; the installed program finds its data from another working folder
// and its first-run box offers the stand-in copy.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "test_support.h"

namespace {

struct Result {
  int code;
  std::string output;  // standard output and error together
};

// The system's tools run without the sanitizer runtime the test itself may be given.
std::string tool(const std::string& command) {
  return "env -u LD_PRELOAD MANWIDTH=80 MANPAGER=cat timeout 60 " + command;
}

Result shell(const std::string& command, const fs::path& log) {
  const int status = std::system((command + " >'" + log.string() + "' 2>&1").c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(log)};
}

bool have_tool(const char* name) {
  return std::system(("command -v " + std::string(name) + " >/dev/null").c_str()) == 0;
}

// Width and height from a PNG's header; 0 x 0 when the file is no PNG.
std::pair<uint32_t, uint32_t> png_size(const fs::path& path) {
  const std::string bytes = read_file(path);
  if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || bytes.compare(12, 4, "IHDR") != 0)
    return {0, 0};
  auto be32 = [&](size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<uint8_t>(bytes[at + i]);
    return v;
  };
  return {be32(16), be32(20)};
}

class InstallEndToEnd : public ::testing::Test {
 protected:
  static inline TempDir* root = nullptr;
  static inline Result installed{-1, ""};
  static fs::path prefix() { return root->path / "prefix"; }
  static fs::path data() { return prefix() / "share" / "korvan-re"; }
  static fs::path program() { return prefix() / "bin" / "korvan-re"; }

  static void SetUpTestSuite() {
    root = new TempDir("install");
    installed = shell(tool("cmake --install '" KRV_BUILD_DIR "' --prefix '") + prefix().string() + "'",
                      root->path / "install.log");
  }
  static void TearDownTestSuite() {
    delete root;
    root = nullptr;
  }
  void SetUp() override { ASSERT_EQ(installed.code, 0) << installed.output; }

  // The installed program from a working folder of its own, headless, with data
  // folders of the XDG kind that hold nothing, so that only the installed layout counts.
  Result run(const std::string& name, const std::string& env, const std::string& args) {
    const fs::path work = root->path / name;
    fs::create_directories(work / "user");
    fs::create_directories(work / "empty");
    const std::string command =
        "cd '" + work.string() +
        "' && env -u DISPLAY -u WAYLAND_DISPLAY -u KRV_OTO -u KRV_CRT -u KRV_GIRDI "
        "SDL_VIDEO_DRIVER=offscreen SDL_AUDIO_DRIVER=dummy SDL_FILE_DIALOG_DRIVER=none "
        "KRV_SANAL_SAAT=1 KRV_SENTEZ=0 XDG_DATA_HOME='" +
        (work / "empty").string() + "' XDG_DATA_DIRS='" + (work / "empty").string() + "' KRV_KAYIT_DIZIN='" +
        (work / "user").string() + "' " + env + " timeout 120 '" + program().string() + "' " + args;
    return shell(command, work / "output.txt");
  }
  fs::path user(const std::string& name) { return root->path / name / "user"; }
};

TEST_F(InstallEndToEnd, LaysOutProgramDataAndDesktopFiles) {
  const fs::path share = prefix() / "share";
  for (const fs::path& file :
       {program(), data() / "game" / "KORVAN.EXE", data() / "game" / "TALLY.DAT",
        data() / "tr" / "METINLER.TXT", share / "applications" / "org.korvanre.KorvanRE.desktop",
        share / "metainfo" / "org.korvanre.KorvanRE.metainfo.xml",
        share / "icons" / "hicolor" / "scalable" / "apps" / "korvan-re.svg",
        share / "man" / "man6" / "korvan-re.6", share / "doc" / "korvan-re" / "README.md",
        share / "doc" / "korvan-re" / "FIDELITY.md", share / "doc" / "korvan-re" / "NEWS.md",
        share / "doc" / "korvan-re" / "COPYING", share / "doc" / "korvan-re" / "copyright"})
    EXPECT_TRUE(fs::is_regular_file(file)) << file;
  // The whole stand-in game folder, byte for byte.
  size_t files = 0;
  for (const auto& entry : fs::directory_iterator(fs::path(KRV_STANDIN_DIR) / "game")) {
    ++files;
    EXPECT_EQ(read_file(data() / "game" / entry.path().filename()), read_file(entry.path()))
        << entry.path().filename();
  }
  EXPECT_GE(files, 48u);
  for (uint32_t size : {16u, 22u, 24u, 32u, 48u, 64u, 128u, 256u}) {
    const std::string folder = std::to_string(size) + "x" + std::to_string(size);
    const auto [w, h] = png_size(share / "icons" / "hicolor" / folder / "apps" / "korvan-re.png");
    EXPECT_EQ(w, size) << folder;
    EXPECT_EQ(h, size) << folder;
  }
  const std::string desktop = read_file(share / "applications" / "org.korvanre.KorvanRE.desktop");
  EXPECT_NE(desktop.find("\nExec=korvan-re "), std::string::npos);
  EXPECT_NE(desktop.find("\nIcon=korvan-re\n"), std::string::npos);
  EXPECT_EQ(read_file(share / "doc" / "korvan-re" / "COPYING"),
            read_file(fs::path(KRV_SOURCE_DIR) / "COPYING"));
  EXPECT_NE(read_file(fs::path(KRV_SOURCE_DIR) / "COPYING")
                .find("GNU GENERAL PUBLIC LICENSE\n                       Version 2, June 1991"),
            std::string::npos);
}

// The validators are part of the test tools (./scripts/setup.sh --test installs them): a
// missing one fails the test, unless KRV_SKIP_VALIDATORS=1 says to go without.
TEST_F(InstallEndToEnd, DesktopEntryAndMetainfoValidate) {
  const fs::path share = prefix() / "share";
  const char* skip = std::getenv("KRV_SKIP_VALIDATORS");
  const bool may_skip = skip && std::string(skip) == "1";
  for (const auto& [tool_name, package] :
       {std::pair{"desktop-file-validate", "desktop-file-utils"}, std::pair{"appstreamcli", "appstream"}}) {
    if (have_tool(tool_name)) continue;
    if (may_skip) GTEST_SKIP() << tool_name << " is not installed; skipped as KRV_SKIP_VALIDATORS=1 asks";
    FAIL() << tool_name << " is not installed (Debian package " << package
           << "; ./scripts/setup.sh --test installs it, KRV_SKIP_VALIDATORS=1 skips this test)";
  }
  {
    const Result r = shell(tool("desktop-file-validate '") +
                               (share / "applications" / "org.korvanre.KorvanRE.desktop").string() + "'",
                           root->path / "desktop.log");
    EXPECT_EQ(r.code, 0) << r.output;
    EXPECT_EQ(r.output, "") << "hints and warnings count too";
  }
  const std::string metainfo = (share / "metainfo" / "org.korvanre.KorvanRE.metainfo.xml").string();
  {
    const Result r = shell(tool("appstreamcli validate --no-net --strict '") + metainfo + "'",
                           root->path / "metainfo.log");
    EXPECT_EQ(r.code, 0) << r.output;
    // The pedantic hints are reported, not enforced.
    const Result pedantic = shell(tool("appstreamcli validate --no-net --pedantic '") + metainfo + "'",
                                  root->path / "pedantic.log");
    std::printf("appstreamcli --pedantic:\n%s", pedantic.output.c_str());
  }
  // The metainfo carries the project's version with the date NEWS.md gives it, and the licence.
  const std::string text = read_file(metainfo);
  const std::string news = read_file(fs::path(KRV_SOURCE_DIR) / "NEWS.md");
  const size_t heading = news.find("\n## ");
  ASSERT_NE(heading, std::string::npos);
  const std::string version = news.substr(heading + 4, news.find(' ', heading + 4) - heading - 4);
  const std::string date = news.substr(news.find('(', heading) + 1, 10);
  EXPECT_NE(text.find("<release version=\"" + version + "\" date=\"" + date + "\">"), std::string::npos)
      << text;
  EXPECT_NE(text.find("<project_license>GPL-2.0-or-later</project_license>"), std::string::npos);
  EXPECT_EQ(run("news-version", "", "--version").output, "korvan-re " + version + "\n");
  if (have_tool("man")) {
    const Result r =
        shell(tool("man --warnings -l '") + (share / "man" / "man6" / "korvan-re.6").string() + "'",
              root->path / "man.log");
    EXPECT_EQ(r.code, 0) << r.output;
    EXPECT_NE(r.output.find("korvan-re"), std::string::npos);
    EXPECT_EQ(r.output.find("warning"), std::string::npos) << r.output;
  }
}

// Where the dynamic loader finds libSDL3 for `program`, from ldd's report.
std::string sdl_resolved(const std::string& program, const fs::path& log) {
  const Result r = shell(tool("ldd '") + program + "'", log);
  const size_t at = r.output.find("libSDL3.so.0 => ");
  if (at == std::string::npos) return "";
  const size_t from = at + std::string("libSDL3.so.0 => ").size();
  return r.output.substr(from, r.output.find(" (0x", from) - from);
}

// SDL3 that is not the distribution's goes with the program, found relative to it: the
// installed tree still plays when moved into a folder with spaces in its name, and its
// runtime path names no folder of the machine that built it.
TEST_F(InstallEndToEnd, ProgramFindsItsOwnSdlWhereverTheTreeLies) {
  const std::string built_with = sdl_resolved(KRV_PROGRAM, root->path / "ldd-built.log");
  ASSERT_NE(built_with, "");
  if (built_with.rfind("/usr/", 0) == 0) {
    EXPECT_FALSE(fs::exists(prefix() / "lib" / "korvan-re")) << "the distribution's SDL3 is not copied";
    return;
  }
  const Result dynamic = shell(tool("readelf -d '") + program().string() + "'", root->path / "readelf.log");
  EXPECT_NE(dynamic.output.find("(RUNPATH)            Library runpath: [$ORIGIN/../lib/korvan-re]\n"),
            std::string::npos)
      << dynamic.output;
  EXPECT_EQ(dynamic.output.find("(RPATH)"), std::string::npos) << dynamic.output;
  EXPECT_EQ(read_file(prefix() / "lib" / "korvan-re" / "libSDL3.so.0"), read_file(built_with));

  const fs::path moved = root->path / "a folder with spaces" / "korvan-re";
  fs::create_directories(moved.parent_path());
  fs::copy(prefix(), moved, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  const std::string moved_program = (moved / "bin" / "korvan-re").string();
  EXPECT_EQ(fs::path(sdl_resolved(moved_program, root->path / "ldd-moved.log")).lexically_normal(),
            moved / "lib" / "korvan-re" / "libSDL3.so.0");
  const fs::path work = root->path / "moved-run";
  fs::create_directories(work / "user");
  const Result played =
      shell("cd '" + work.string() +
                "' && env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEO_DRIVER=offscreen SDL_AUDIO_DRIVER=dummy "
                "KRV_SANAL_SAAT=1 KRV_SENTEZ=0 KRV_OTO=1 KRV_SURE=1500 XDG_DATA_HOME=/nonexistent "
                "XDG_DATA_DIRS=/nonexistent KRV_KAYIT_DIZIN='" +
                (work / "user").string() + "' timeout 120 '" + moved_program + "' '" +
                (moved / "share" / "korvan-re" / "game").string() + "' --hemen",
            work / "output.txt");
  EXPECT_EQ(played.code, 0) << played.output;
  // Its data lookup is the installed program's: the translation beside it, wherever it lies.
  EXPECT_TRUE(fs::exists(work / "user" / "tr" / "LOBBY.PCX"));
}

TEST_F(InstallEndToEnd, PlaysTheInstalledStandInAndFindsItsTranslation) {
  const Result version = run("version", "", "--version");
  EXPECT_EQ(version.code, 0);
  EXPECT_EQ(version.output.rfind("korvan-re ", 0), 0u) << version.output;

  const Result played =
      run("play", "KRV_OTO=1 KRV_SURE=1500", "'" + (data() / "game").string() + "' --hemen");
  EXPECT_EQ(played.code, 0) << played.output;
  // The translation source lies in the installed data folder only; the preparation
  // built the Turkish files from it into the per-user folder.
  EXPECT_EQ(read_file(user("play") / "tr" / "METINLER.TXT"), read_file(data() / "tr" / "METINLER.TXT"));
  EXPECT_TRUE(fs::exists(user("play") / "tr" / "LOBBY.PCX"));
}

TEST_F(InstallEndToEnd, WithoutAGameFolderTheStandInIsOffered) {
  // Automated: no box; the English line names the installed copy.
  const Result automated = run("automated", "KRV_OTO=1", "");
  EXPECT_EQ(automated.code, 1);
  EXPECT_NE(automated.output.find("or play the free stand-in copy: " + program().string() + " '" +
                                  (data() / "game").string() + "'\n"),
            std::string::npos)
      << automated.output;

  // A person: the first-run box, Tab to "Play the free stand-in copy", Return.
  const Result chosen = run("chosen", "KRV_GIRDI='200:K09;300:U09;400:K0D;450:U0D' KRV_SURE=2500", "--hemen");
  EXPECT_EQ(chosen.code, 0) << chosen.output;
  EXPECT_EQ(read_file(user("chosen") / "oyun_yolu.txt"), (data() / "game").string() + "\n");
  // The next start finds the remembered copy without asking.
  const Result again = run("chosen", "KRV_OTO=1 KRV_SURE=1000", "--hemen");
  EXPECT_EQ(again.code, 0) << again.output;

  // Return on the first button opens the chooser, which this desktop cannot show: the
  // player is told so in both languages, and Escape ends the run.
  const Result no_chooser = run("no-chooser", "KRV_GIRDI='200:K0D;250:U0D;400:K1B' KRV_SURE=5000", "--hemen");
  EXPECT_EQ(no_chooser.code, 1);
  EXPECT_NE(no_chooser.output.find("No folder chooser can be shown on this desktop."), std::string::npos)
      << no_chooser.output;
  EXPECT_NE(no_chooser.output.find("klasör seçme penceresi açılamıyor"), std::string::npos);
  EXPECT_NE(no_chooser.output.find(program().string() + " /path/to/the/game"), std::string::npos);
  EXPECT_FALSE(fs::exists(user("no-chooser") / "oyun_yolu.txt"));
}

}  // namespace
