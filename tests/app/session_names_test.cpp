// The automatic recordings' names: sessions started in the same second by the same process
// id (the web page's is always the same) never share a name, nor take a high score's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>

#include "app/session.h"
#include "app/session_system.h"
#include "tests/app/test_support.h"

namespace {

// The name's middle for second `t`, as the program writes it.
std::string stem_at(std::time_t t) {
  const std::tm tm = session_local_time(t);
  char stem[64];
  std::snprintf(stem, sizeof stem, "%04d%02d%02d-%02d%02d%02d-%d", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, session_process_id());
  return stem;
}

TEST(SessionNames, ASecondSessionInTheSameSecondTakesTheNextFreeName) {
  TempDir dir("session-names");
  const fs::path folder = dir.path / "oturumlar";
  // For every second of the next minute: the first name taken by an earlier session, the
  // second by a high score's kept recording; each file says which it is.
  std::map<std::string, std::string> before;
  const std::time_t now = std::time(nullptr);
  for (int i = -1; i < 60; ++i) {
    const std::string stem = stem_at(now + i);
    for (const std::string& name : {"oturum-" + stem + ".krvo", "rekor-" + stem + "_2.krvo"}) {
      write_file(folder / name, name);
      before[name] = name;
    }
  }
  const std::string user = dir.path.string() + "/";
  const std::string path = automatic_recording_path(user.c_str(), 1000);
  ASSERT_NE(path, "");
  const std::string name = fs::path(path).filename().string();
  bool third = false;
  for (int i = -1; i < 60; ++i) third = third || name == "oturum-" + stem_at(now + i) + "_3.krvo";
  EXPECT_TRUE(third) << name;
  EXPECT_FALSE(fs::exists(path)) << name;
  for (const auto& [file, bytes] : before) EXPECT_EQ(read_file(folder / file), bytes) << file;

  // The next one after it, once it is written, goes on counting; the first of the second
  // sorts before them, so the rotation still removes the oldest first.
  // (Or, where the clock turned a second meanwhile, the third of the next second.)
  write_file(path, "third");
  const std::string base = name.substr(0, name.size() - 7);
  const std::string next = fs::path(automatic_recording_path(user.c_str(), 1000)).filename().string();
  const bool counted_on = next == base + "_4.krvo";
  const bool next_second = next > name && next.size() == name.size() && next.ends_with("_3.krvo");
  EXPECT_TRUE(counted_on || next_second) << name << " then " << next;
  EXPECT_LT(base + ".krvo", name);
  EXPECT_EQ(read_file(path), "third");
}

}  // namespace
