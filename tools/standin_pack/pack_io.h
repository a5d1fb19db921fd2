// File, checksum and compression helpers shared by the packing tool's commands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// The whole file, or nothing when it cannot be read.
std::optional<Bytes> read_whole_file(const std::string& path);
// Writes through a temporary name and renames it into place, so a reader never
// sees a half-written file. false on any failure (the message is printed).
bool write_file_atomic(const std::string& path, const uint8_t* bytes, size_t size);
bool write_file_atomic(const std::string& path, const std::string& text);
// Looks `name` up in `folder` without regard to case; the full path or nothing.
std::optional<std::string> find_file_nocase(const std::string& folder, const std::string& name);

uint32_t crc32_of(const uint8_t* bytes, size_t size);
void sha256_of(const uint8_t* bytes, size_t size, uint8_t out[32]);
std::string sha256_hex_of(const uint8_t* bytes, size_t size);

// The smallest raw DEFLATE stream (no zlib wrapper) among a few zlib strategies
// at the best level. Deterministic for one zlib build.
Bytes deflate_raw_best(const uint8_t* bytes, size_t size);
// Raw DEFLATE at level 9 with the default strategy, as common archivers write it.
Bytes deflate_raw(const uint8_t* bytes, size_t size);

void put_u16(Bytes& out, uint32_t value);
void put_u32(Bytes& out, uint32_t value);
void put_text(Bytes& out, const std::string& text);

// A C++ initialiser list of the bytes, 16 to a line.
std::string cpp_byte_list(const uint8_t* bytes, size_t size);

// "tool: message" on standard error.
void tool_error(const std::string& message);
