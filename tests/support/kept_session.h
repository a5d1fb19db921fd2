// A whole-program session kept in the repository: its script, length and switches
// (session.txt) and the digests of what it left (outcome.txt, "name digest" lines).
#pragma once

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/executable.h"
#include "tests/app/test_support.h"
#include "tests/support/whole_program.h"

namespace kept_session {

struct Session {
  std::string script;
  int length_ms = 0;
  std::string switches;
};

inline Session read(const fs::path& file) {
  Session s;
  std::istringstream in(read_file(file));
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("script: ", 0) == 0) s.script = line.substr(8);
    if (line.rfind("length_ms: ", 0) == 0) s.length_ms = std::stoi(line.substr(11));
    if (line.rfind("switches: ", 0) == 0) s.switches = line.substr(10);
  }
  return s;
}

using Lines = std::vector<std::pair<std::string, std::string>>;

// The "name digest" lines of an outcome file, without its comments.
inline Lines read_outcome(const fs::path& file) {
  Lines lines;
  std::istringstream in(read_file(file));
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    const size_t space = line.find(' ');
    if (space != std::string::npos) lines.emplace_back(line.substr(0, space), line.substr(space + 1));
  }
  return lines;
}

inline std::string digest(const std::string& bytes) {
  char hex[65];
  sha256_hex(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), hex);
  return hex;
}

// The session's run in DIR: a fresh per-user folder (DIR/user), captures every
// CAPTURE_EVERY ms into DIR/kareler, the mix and the music's messages into DIR/mix.f32 and
// DIR/midi.log, and none of the caller's KRV_ variables.
inline whole_program::Launch launch_in(const fs::path& dir, const Session& session, uint32_t capture_every) {
  whole_program::Launch launch;
  launch.user = dir / "user";
  launch.captures = dir / "kareler";
  fs::create_directories(launch.user);
  fs::create_directories(launch.captures);
  launch.capture_every = capture_every;
  launch.script = session.script;
  launch.quit_ms = session.length_ms;
  launch.switches = session.switches;
  launch.unset = whole_program::unset_caller_variables();
  launch.extra_env =
      "KRV_SES_KAYIT='" + (dir / "mix.f32").string() + "' KRV_MIDI_LOG='" + (dir / "midi.log").string() + "'";
  return launch;
}

}  // namespace kept_session
