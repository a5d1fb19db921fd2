// Shared pieces of the fuzz harnesses: the check that stops a run on a broken
// promise, a scratch folder per process, and the stand-in copy in game memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzz {

using Bytes = std::vector<uint8_t>;

// Prints what broke and traps, so libFuzzer saves the input as a crash.
[[noreturn]] void fail(const char* what, const char* file, int line);

#define FUZZ_CHECK(condition) \
  ((condition) ? static_cast<void>(0) : ::fuzz::fail(#condition, __FILE__, __LINE__))

// A folder of this process's own under the system's temporary folder, removed at exit.
const std::string& scratch();
// scratch() + "/" + name, with `name` created as a folder when `make_folder`.
std::string scratch_path(const std::string& name, bool make_folder = false);
void write_file(const std::string& path, const uint8_t* data, size_t size);
Bytes read_file(const std::string& path);
bool file_exists(const std::string& path);
void remove_file(const std::string& path);

// Paths into the stand-in copy the build generated.
std::string standin(const std::string& relative);
// The stand-in 1.09 executable laid into game memory, with the stand-in game folder
// as the game folder and a fresh per-user folder under scratch().
void load_standin_memory();

// Take parameters off the front of the input: little-endian, missing bytes read as 0.
uint32_t take_u32(const uint8_t*& data, size_t& size);
uint8_t take_u8(const uint8_t*& data, size_t& size);

}  // namespace fuzz
