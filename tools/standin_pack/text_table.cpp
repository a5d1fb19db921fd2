/*
 * Checks a key=value text table line by line and gathers a message for each problem instead of
 * stopping at the first. Each line has its characters checked, then its key and value split, and
 * its key brought to one spelling and noted in a set of seen keys. After the last line that set is
 * compared with the required addresses and names to find missing ones.
 */
#include "tools/standin_pack/text_table.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>

namespace {

// The letters the Turkish fonts carry beyond ASCII; the program turns any other
// character into "?".
constexpr uint32_t TURKISH_LETTERS[] = {0xC7,  0xD6,  0xDC,  0xE7,  0xF6,  0xFC,
                                        0x11E, 0x11F, 0x130, 0x131, 0x15E, 0x15F};

// Decodes one UTF-8 sequence at `at`; 0 on a malformed one.
size_t decode_utf8(const std::string& s, size_t at, uint32_t& code) {
  auto byte = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
  uint8_t lead = byte(at);
  size_t length = lead < 0x80             ? 1
                  : (lead & 0xE0) == 0xC0 ? 2
                  : (lead & 0xF0) == 0xE0 ? 3
                  : (lead & 0xF8) == 0xF0 ? 4
                                          : 0;
  if (length == 0 || at + length > s.size()) return 0;
  // The mask strips the length bits from the lead byte. For C4 9F, 0xC4 & 0x1F is 4, and 4 << 6 |
  // 0x1F gives 0x11F.
  code = length == 1 ? lead : lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    code = code << 6 | (byte(at + i) & 0x3F);
  }
  static const uint32_t SMALLEST[] = {0, 0, 0x80, 0x800, 0x10000};
  // Rejects codes written longer than needed (C0 AF would give 0x2F), surrogate halves and values
  // past the Unicode range.
  if (code < SMALLEST[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

// Gives each address one spelling, so 0x4163e8 and 0x4163E8 meet as the same key in the set.
std::string address_key(uint32_t address) {
  char name[16];
  std::snprintf(name, sizeof name, "0x%06X", address);
  return name;
}

std::string trim_spaces(const std::string& s) {
  size_t first = s.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

}  // namespace

std::vector<std::string> check_text_table(const std::string& text) {
  std::vector<std::string> problems;
  std::set<std::string> seen;
  size_t line_start = 0;
  int line_number = 0;
  while (line_start < text.size()) {
    size_t line_end = text.find('\n', line_start);
    if (line_end == std::string::npos) line_end = text.size();
    std::string line = text.substr(line_start, line_end - line_start);
    line_start = line_end + 1;
    ++line_number;
    std::string where = "line " + std::to_string(line_number) + ": ";
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    if (line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
    for (size_t at = 0; at < line.size();) {
      uint32_t code = 0;
      size_t length = decode_utf8(line, at, code);
      if (length == 0) {
        problems.push_back(where + "not UTF-8");
        // Ends only the character check; the key on this line is still read and counted.
        break;
      }
      bool drawable = (code >= 0x20 && code < 0x7F) ||
                      std::find(std::begin(TURKISH_LETTERS), std::end(TURKISH_LETTERS), code) !=
                          std::end(TURKISH_LETTERS);
      if (!drawable) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "U+%04X", code);
        problems.push_back(where + "the fonts have no glyph for " + hex);
      }
      at += length;
    }
    // Comment lines are skipped only here, so their characters have been checked too.
    if (line.empty() || line[0] == '#') continue;
    size_t equals = line.find('=');
    if (equals == std::string::npos) {
      problems.push_back(where + "no \"=\" (the line would be ignored)");
      continue;
    }
    std::string key = trim_spaces(line.substr(0, equals));
    std::string value = line.substr(equals + 1);
    // One space after the equals sign is dropped; further ones stay part of the text.
    if (!value.empty() && value[0] == ' ') value.erase(0, 1);
    // The key is still recorded, so an empty text is not reported as missing as well.
    if (value.empty()) problems.push_back(where + "empty text for " + key);
    if (key.rfind("0x", 0) == 0) {
      // The program reads address keys as hexadecimal numbers, in either case.
      char* end = nullptr;
      unsigned long address = std::strtoul(key.c_str() + 2, &end, 16);
      // Catches a bare 0x and trailing characters, as in 0x41G. Such a key is skipped without
      // being recorded.
      if (key.size() == 2 || *end != '\0') {
        problems.push_back(where + "bad address " + key);
        continue;
      }
      key = address_key(static_cast<uint32_t>(address));
    }
    if (!seen.insert(key).second) {
      problems.push_back(where + key + " given twice (only the first counts)");
      continue;
    }
    bool known = std::find_if(std::begin(TEXT_NAMES), std::end(TEXT_NAMES),
                              [&](const char* name) { return key == name; }) != std::end(TEXT_NAMES);
    for (uint32_t address : TEXT_ADDRESSES) known = known || key == address_key(address);
    if (!known) problems.push_back(where + "unknown key " + key);
  }
  for (uint32_t address : TEXT_ADDRESSES) {
    if (!seen.count(address_key(address))) problems.push_back("missing " + address_key(address));
  }
  for (const char* name : TEXT_NAMES) {
    if (!seen.count(name)) problems.push_back(std::string("missing ") + name);
  }
  return problems;
}
