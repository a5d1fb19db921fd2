// scripts/play.sh hands the program the folder the player typed, relative to where it was
// typed, not to the repository. The script runs in a copy of the repository whose setup
// script, build tool and program are stand-ins that record what they are given.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "test_support.h"

namespace {

TEST(PlayScript, FolderIsResolvedWhereItWasTyped) {
  TempDir root("play-script");
  const fs::path repo = root.path / "repo";
  const fs::path bin = root.path / "bin";
  const fs::path typed_in = root.path / "where I typed";
  fs::create_directories(repo / "scripts");
  fs::create_directories(repo / "build");
  fs::create_directories(typed_in);
  fs::copy_file(fs::path(KRV_SOURCE_DIR) / "scripts" / "play.sh", repo / "scripts" / "play.sh");
  write_file(repo / "scripts" / "setup.sh", "#!/bin/sh\nexit 0\n");
  write_file(bin / "cmake", "#!/bin/sh\nexit 0\n");
  write_file(repo / "build" / "korvan", "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done\n");
  for (const fs::path& p : {repo / "scripts" / "setup.sh", bin / "cmake", repo / "build" / "korvan"})
    fs::permissions(p, fs::perms::owner_all);

  struct Case {
    std::string args, expected;
  };
  const Case cases[] = {
      {"MyKorvan --pencere", (typed_in / "MyKorvan").string() + "\n--pencere\n"},
      {"'../My Korvan'", (typed_in / "../My Korvan").string() + "\n"},
      {"/abs/Korvan", "/abs/Korvan\n"},
      {"--pencere", "build/standin/game\n--pencere\n"},
      {"", "build/standin/game\n"},
  };
  for (const Case& c : cases) {
    const fs::path out = root.path / "out.txt";
    const std::string command = "cd '" + typed_in.string() + "' && PATH='" + bin.string() + "':\"$PATH\" '" +
                                (repo / "scripts" / "play.sh").string() + "' " + c.args + " >'" +
                                out.string() + "' 2>&1";
    const int status = std::system(command.c_str());
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0) << c.args << read_file(out);
    EXPECT_EQ(read_file(out), c.expected) << c.args;
  }
}

}  // namespace
