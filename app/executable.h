// Recognising KORVAN.EXE and laying its initialised data into game memory.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr int32_t SUPPORTED_SIZE_109 = 104448;
inline constexpr int32_t SUPPORTED_SIZE_107 = 158208;
inline constexpr uint32_t GAME_DATA_FILE_OFFSET = 80896;
inline constexpr size_t EXECUTABLE_READ_LIMIT = 1048576;

// 0 ok; -1 cannot open; -2 size not supported; -3 content not recognised.
int load_game_executable(const char* path);
const char* load_error_text();
bool is_supported_size(int32_t size);
// "1.09", "1.07" or nullptr; size and digest only.
const char* identify_executable(const uint8_t* bytes, size_t size);
// SHA-256 as 64 lower-case hex characters and a NUL into out[65].
void sha256_hex(const uint8_t* bytes, size_t size, char out[65]);
// Rebuilds the 1.09-layout image from `file` with `recipe`. true when the result is
// exactly GAME_DATA_SIZE bytes whose SHA-256 equals image_digest.
bool run_recipe(const uint8_t* recipe, size_t recipe_size, const uint8_t* file, size_t file_size,
                const char* image_digest, uint8_t* out_image);
void run_static_initialisers();
