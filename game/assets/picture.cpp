#include "game/assets/picture.h"

#include <array>
#include <cstring>

#include "app/folders.h"
#include "platform/surface.h"

namespace {

constexpr size_t PCX_HEADER_SIZE = 128;
constexpr size_t PCX_PALETTE_SIZE = 768;
constexpr uint8_t PCX_RUN_MARK = 192;

bool ends_with(const char* text, size_t length, const char* suffix) {
  const size_t n = std::strlen(suffix);
  return length >= n && std::memcmp(text + length - n, suffix, n) == 0;
}

// Buffered byte source over a stream; a picture is read token by token.
struct ByteReader {
  FILE* file;
  std::array<uint8_t, 16384> buffer{};
  size_t position = 0;
  size_t filled = 0;

  bool next(uint8_t& out) {
    if (position == filled) {
      filled = std::fread(buffer.data(), 1, buffer.size(), file);
      position = 0;
      if (filled == 0) return false;
    }
    out = buffer[position++];
    return true;
  }
};

// Places the decoded pixels row by row from (x, y); every row restarts at x. Pixels
// outside the surface are dropped, never wrapped.
struct PixelPlacer {
  Surface* surface;
  int64_t start_x;
  int64_t out_x;
  int64_t out_y;
  int64_t columns;
  int64_t column = 0;

  void put(uint8_t colour) {
    if (column == columns) {
      column = 0;
      out_x = start_x;
      ++out_y;
    }
    if (out_x >= 0 && out_y >= 0 && out_x < surface->width && out_y < surface->height)
      surface->pixels[out_y * surface->pitch + out_x] = colour;
    ++out_x;
    ++column;
  }
};

void decode_pixels(FILE* file, Surface* surface, int x, int y) {
  uint8_t header[PCX_HEADER_SIZE];
  if (std::fread(header, 1, sizeof header, file) != sizeof header) return;
  const int16_t x_max = static_cast<int16_t>(header[8] | (header[9] << 8));
  const int16_t y_max = static_cast<int16_t>(header[10] | (header[11] << 8));
  // Negative extents describe no picture at all.
  if (x_max < 0 || y_max < 0) return;
  const int64_t columns = int64_t{x_max} + 1;
  const int64_t total = columns * (int64_t{y_max} + 1);

  ByteReader reader{file};
  PixelPlacer placer{surface, x, x, y, columns};
  int64_t produced = 0;
  uint8_t token = 0;
  // The stream ending early leaves the rest of the surface as it was.
  while (produced < total && reader.next(token)) {
    if (token < PCX_RUN_MARK) {
      placer.put(token);
      ++produced;
      continue;
    }
    uint8_t colour = 0;
    if (!reader.next(colour)) break;
    int64_t count = token - PCX_RUN_MARK;
    if (count > total - produced) count = total - produced;
    for (int64_t i = 0; i < count; ++i) placer.put(colour);
    produced += count;
  }
}

}  // namespace

// Strips the game's "..\\" prefix; true when the file belongs in the per-user folder.
static bool route_data_file(const char*& name) {
  if (std::strncmp(name, "..\\", 3) == 0) name += 3;
  const char* base = name;
  for (const char* p = name; *p != '\0'; ++p)
    if (*p == '\\' || *p == '/') base = p + 1;
  const size_t length = std::strlen(base);
  return ends_with(base, length, "tally.dat") || ends_with(base, length, ".bds") ||
         ends_with(base, length, ".BDS");
}

FILE* open_data_file(const char* name, const char* mode) {
  if (name == nullptr || mode == nullptr) return nullptr;
  return route_data_file(name) ? open_user_file(name, mode) : open_game_file(name, mode);
}

int replace_data_file(const char* name, const uint8_t* data, size_t size) {
  if (name == nullptr) return -1;
  return route_data_file(name) ? replace_user_file(name, data, size) : replace_game_file(name, data, size);
}

int data_file_exists(const char* name) {
  FILE* file = open_data_file(name, read_mode());
  if (file == nullptr) return -1;
  std::fclose(file);
  return 0;
}

int load_picture(Surface* surface, const char* name, int palette_mode, int x, int y) {
  FILE* file = open_data_file(name, read_mode());
  if (file == nullptr) return -1;
  loader_stream.set(file);
  if (surface != nullptr && surface->pixels != nullptr) decode_pixels(file, surface, x, y);
  std::fclose(file);
  loader_stream.clear();
  if (palette_mode == PALETTE_TO_TARGET) load_picture_palette(name);
  return 0;
}

int load_picture_palette(const char* name) {
  FILE* file = open_data_file(name, read_mode());
  if (file == nullptr) return -1;
  loader_stream.set(file);
  uint8_t triples[PCX_PALETTE_SIZE];
  const bool read = std::fseek(file, -static_cast<long>(PCX_PALETTE_SIZE), SEEK_END) == 0 &&
                    std::fread(triples, 1, sizeof triples, file) == sizeof triples;
  std::fclose(file);
  loader_stream.clear();
  // A file too short to hold a palette leaves the target palette as it was.
  if (!read) return -1;
  for (uint32_t i = 0; i < GamePalette::ENTRIES; ++i) {
    target_palette.red(i).set(triples[3 * i]);
    target_palette.green(i).set(triples[3 * i + 1]);
    target_palette.blue(i).set(triples[3 * i + 2]);
  }
  return 0;
}
