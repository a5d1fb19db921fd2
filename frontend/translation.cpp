/*
 * Holds the translation's texts and answers requests for them by game address or by name.
 * translation_load empties the table, routes the game's text requests to translated_text and
 * translated_length, and fills the table from METINLER.TXT one line at a time. Searches run from
 * the front, so the first of two entries with the same key wins. Address requests fall back to the
 * game's own text, while a name without an entry gives nullptr.
 */
#include "frontend/translation.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/folders.h"
#include "app/game_memory.h"
#include "frontend/patch_recipe.h"
#include "frontend/patch_table.h"
#include "frontend/translation_lookup.h"
#include "game/assets/text_lookup.h"

namespace {

// An empty `name` marks an address text; the address alone does not tell, since named texts carry
// 0.
struct TextEntry {
  uint32_t address = 0;                       // 0 for a named text
  char name[TRANSLATION_NAME_CAPACITY] = {};  // empty for an address text
  std::string text;                           // Windows-1254, newlines as byte 10
};

// Lookups hand out pointers into these strings, so they hold only until the next translation_load.
std::vector<TextEntry> g_entries;
bool g_active = false;

// The twelve Turkish letters and their Windows-1254 code points.
struct FontLetter {
  uint32_t code_point;
  uint8_t byte;
};
constexpr FontLetter FONT_LETTERS[] = {
    {0x00C7, 199}, {0x00D6, 214}, {0x00DC, 220}, {0x00E7, 231}, {0x00F6, 246}, {0x00FC, 252},
    {0x011E, 208}, {0x011F, 240}, {0x0130, 221}, {0x0131, 253}, {0x015E, 222}, {0x015F, 254},
};

// Any other non-ASCII character becomes '?', even one that Windows-1254 contains, such as é.
char font_byte(uint32_t code_point) {
  for (const FontLetter& letter : FONT_LETTERS)
    if (letter.code_point == code_point) return static_cast<char>(letter.byte);
  return '?';
}

// One physical line into `line`: at most TRANSLATION_LINE_CAPACITY - 1 bytes are kept
// and the rest of a longer line is dropped, so its tail never counts as a line of
// its own. False at the end of the file.
bool read_line(FILE* file, std::string& line) {
  line.clear();
  int c = std::getc(file);
  if (c == EOF) return false;
  for (; c != EOF; c = std::getc(file)) {
    // Reading goes on to the newline after the limit is reached; only the storing stops.
    if (line.size() < TRANSLATION_LINE_CAPACITY - 1) line.push_back(static_cast<char>(c));
    if (c == '\n') break;
  }
  // A NUL ends the line's text, as it ends every string the game draws.
  line.resize(std::strlen(line.c_str()));
  return true;
}

uint32_t read_address(const std::string& key) {
  // As a 32-bit strtoul reads it: an address too large for 32 bits saturates.
  const unsigned long long value = std::strtoull(key.c_str(), nullptr, 16);
  // 0x100000000 becomes 0xFFFFFFFF instead of wrapping to 0.
  return value > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(value);
}

// Appends the entry a line describes, if it describes one.
void parse_line(std::string& line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  size_t start = 0;
  if (line.compare(0, 3, "\xEF\xBB\xBF") == 0) start = 3;
  // '#' marks a comment only as the first character; after a space it is part of a key.
  if (start == line.size() || line[start] == '#') return;
  // The first '=' splits the line, so the text itself may contain more of them.
  const size_t equals = line.find('=', start);
  if (equals == std::string::npos) return;

  size_t key_begin = start, key_end = equals;
  while (key_begin < key_end && line[key_begin] == ' ') ++key_begin;
  while (key_end > key_begin && line[key_end - 1] == ' ') --key_end;
  const std::string key = line.substr(key_begin, key_end - key_begin);
  size_t value_begin = equals + 1;
  // Drops one space at most, so a text can begin with spaces by writing one extra.
  if (value_begin < line.size() && line[value_begin] == ' ') ++value_begin;

  std::string value;
  for (size_t i = value_begin; i < line.size(); ++i) {
    // Backslash and 'n' become one newline byte; a backslash before anything else is kept as it
    // stands.
    if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == 'n') {
      value.push_back('\n');
      ++i;
    } else {
      value.push_back(line[i]);
    }
  }

  TextEntry entry;
  // The prefix must be lower case: a key starting with "0X" is stored as a name.
  if (key.compare(0, 2, "0x") == 0) {
    entry.address = read_address(key);
  } else {
    std::snprintf(entry.name, sizeof entry.name, "%s", key.c_str());
  }
  entry.text = font_text_from_utf8(value.c_str());
  if (g_entries.size() == g_entries.capacity())
    g_entries.reserve(g_entries.empty() ? 64 : 2 * g_entries.size());
  g_entries.push_back(std::move(entry));
}

const TextEntry* find_address(uint32_t address) {
  if (!g_active) return nullptr;
  for (const TextEntry& entry : g_entries)
    if (entry.name[0] == '\0' && entry.address == address) return &entry;
  return nullptr;
}

}  // namespace

// Two-byte example: C5 9E gives 5 << 6 | 0x1E = 0x15E, stored as byte 222. The tests for 0 stop a
// cut-off sequence from stepping past the terminator. A four-byte character matches no branch and
// yields four '?'.
std::string font_text_from_utf8(const char* utf8) {
  std::string out;
  const auto* p = reinterpret_cast<const uint8_t*>(utf8 != nullptr ? utf8 : "");
  while (*p != 0) {
    const uint8_t lead = *p;
    if (lead < 0x80) {
      out.push_back(static_cast<char>(lead));
      ++p;
    } else if ((lead & 0xE0) == 0xC0 && p[1] != 0) {
      out.push_back(font_byte((uint32_t{lead} & 0x1F) << 6 | (p[1] & 0x3F)));
      p += 2;
    } else if ((lead & 0xF0) == 0xE0 && p[1] != 0 && p[2] != 0) {
      out.push_back(font_byte((uint32_t{lead} & 0x0F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F)));
      p += 3;
    } else {
      out.push_back('?');
      ++p;
    }
  }
  return out;
}

int translation_load() {
  g_active = false;
  g_entries.clear();
  // Done even when the file is missing: with an inactive table both functions return the game's
  // own values.
  route_game_texts(translated_text, translated_length);
  FILE* file = open_translation_file("METINLER.TXT", "rb");
  if (file == nullptr) return 0;
  std::string line;
  while (read_line(file, line)) parse_line(line);
  std::fclose(file);
  // A file without a single usable line counts as no translation.
  g_active = !g_entries.empty();
  return g_active ? 1 : 0;
}

const char* translation_prepare(const char* source_folder, const char* game_folder) {
  return prepare_translation_folder(PATCH_TABLE, PATCH_TABLE_SIZE, source_folder, game_folder);
}

int translation_active() { return g_active ? 1 : 0; }

const char* translation_lookup(const char* name) {
  if (!g_active || name == nullptr || *name == '\0') return nullptr;
  for (const TextEntry& entry : g_entries)
    if (entry.name[0] != '\0' && std::strcmp(entry.name, name) == 0) return entry.text.c_str();
  return nullptr;
}

const char* translated_text(uint32_t address) {
  if (const TextEntry* entry = find_address(address)) return entry->text.c_str();
  return mem_string(game_address_to_offset(address));
}

// Uses the same search as translated_text, so length and text come from the same entry. It counts
// converted bytes without the NUL, one for each letter.
int32_t translated_length(uint32_t address, int32_t length) {
  if (const TextEntry* entry = find_address(address)) return static_cast<int32_t>(entry->text.size());
  return length;
}
