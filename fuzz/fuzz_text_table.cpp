// "METINLER.TXT" and its lookups: the table loads or refuses whole, every text it
// hands out is drawable by the fonts and exactly as long as the length it reports,
// and loading the same file again gives the same table.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/executable.h"
#include "app/folders.h"
#include "frontend/translation.h"
#include "frontend/translation_lookup.h"
#include "fuzz/support.h"
#include "game/assets/text_lookup.h"

namespace {

constexpr int32_t ABSENT = -1234567;

struct Probe {
  bool is_address;
  uint32_t address;
  std::string name;
};

// The keys the file names, found loosely: every "key=" at the start of a line.
std::vector<Probe> probes_of(const uint8_t* data, size_t size) {
  std::vector<Probe> probes;
  size_t line = 0;
  while (line < size && probes.size() < 64) {
    size_t end = line;
    while (end < size && data[end] != '\n') ++end;
    const std::string text(reinterpret_cast<const char*>(data + line), end - line);
    const size_t equals = text.find('=');
    if (equals != std::string::npos) {
      std::string key = text.substr(0, equals);
      while (!key.empty() && key.back() == ' ') key.pop_back();
      if (key.compare(0, 2, "0x") == 0) {
        const unsigned long long value = std::strtoull(key.c_str(), nullptr, 16);
        probes.push_back({true, value > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(value), ""});
      } else {
        probes.push_back({false, 0, key.substr(0, TRANSLATION_NAME_CAPACITY - 1)});
      }
    }
    line = end + 1;
  }
  return probes;
}

// What font_text_from_utf8 can produce: ASCII, the twelve Turkish letters, '?'.
bool drawable(const char* text) {
  static const char TURKISH[] = "\xC7\xD6\xDC\xE7\xF6\xFC\xD0\xF0\xDD\xFD\xDE\xFE";
  for (const char* p = text; *p != '\0'; ++p)
    if (static_cast<uint8_t>(*p) >= 0x80 && std::strchr(TURKISH, *p) == nullptr) return false;
  return true;
}

struct Seen {
  int32_t length;
  std::string text;
  bool operator==(const Seen&) const = default;
};

std::vector<Seen> look_up(const std::vector<Probe>& probes) {
  std::vector<Seen> seen;
  for (const Probe& probe : probes) {
    if (probe.is_address) {
      const int32_t length = translated_length(probe.address, ABSENT);
      FUZZ_CHECK(lookup_game_text_length(probe.address, ABSENT) == length);
      if (length == ABSENT) {
        seen.push_back({length, ""});
        continue;
      }
      FUZZ_CHECK(translation_active());
      const char* text = translated_text(probe.address);
      FUZZ_CHECK(lookup_game_text(probe.address) == text);
      FUZZ_CHECK(std::strlen(text) == static_cast<size_t>(length));
      FUZZ_CHECK(drawable(text));
      seen.push_back({length, text});
    } else {
      const char* text = translation_lookup(probe.name.c_str());
      if (text == nullptr) {
        seen.push_back({ABSENT, ""});
        continue;
      }
      FUZZ_CHECK(translation_active());
      FUZZ_CHECK(drawable(text));
      seen.push_back({static_cast<int32_t>(std::strlen(text)), text});
    }
  }
  return seen;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string folder = [] {
    fuzz::load_standin_memory();
    return fuzz::scratch_path("tr", true);
  }();
  static const std::string empty = fuzz::scratch_path("empty", true);
  fuzz::write_file(folder + "/METINLER.TXT", data, size);
  set_translation_folder(folder.c_str());

  const int loaded = translation_load();
  FUZZ_CHECK(loaded == translation_active());
  const std::vector<Probe> probes = probes_of(data, size);
  const std::vector<Seen> first = look_up(probes);
  FUZZ_CHECK(translation_load() == loaded);
  FUZZ_CHECK(look_up(probes) == first);

  // No file: no table, and the game's own texts again.
  set_translation_folder(empty.c_str());
  FUZZ_CHECK(translation_load() == 0 && !translation_active());
  for (const Probe& probe : probes) {
    if (probe.is_address)
      FUZZ_CHECK(translated_length(probe.address, ABSENT) == ABSENT);
    else
      FUZZ_CHECK(translation_lookup(probe.name.c_str()) == nullptr);
  }
  return 0;
}
