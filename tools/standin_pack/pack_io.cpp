/*
 * Moves whole files between disk and memory and turns byte ranges into checksums, raw DEFLATE
 * streams, little-endian fields and C++ source text. Failures take two routes: the file helpers
 * hand back nothing or false and leave the caller to stop, while a failed digest or compression
 * prints its message and ends the process with status 1. The put_ functions append to a buffer the
 * caller owns, so the order of the calls is the layout of the result. No function keeps state
 * between calls.
 */
#include "tools/standin_pack/pack_io.h"

#include <openssl/evp.h>
#include <unistd.h>
#include <zlib.h>

#include <strings.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

void tool_error(const std::string& message) { std::fprintf(stderr, "krv_pack: %s\n", message.c_str()); }

std::optional<Bytes> read_whole_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

bool write_file_atomic(const std::string& path, const uint8_t* bytes, size_t size) {
  std::error_code error;
  fs::path target(path);
  // A failure here is not reported on its own: without the folder, opening the temporary file
  // below fails and prints the message.
  if (target.has_parent_path()) fs::create_directories(target.parent_path(), error);
  // The process id keeps two concurrent builds from sharing a temporary name.
  std::string temp = path + ".tmp" + std::to_string(static_cast<long>(getpid()));
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) {
      tool_error("cannot create " + temp);
      return false;
    }
    out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
    // Buffered bytes may not reach the file until the flush, so the check below would miss a full
    // disk without it. The enclosing block then closes the stream before the rename.
    out.flush();
    if (!out) {
      tool_error("cannot write " + temp);
      fs::remove(temp, error);
      return false;
    }
  }
  fs::rename(temp, target, error);
  if (error) {
    tool_error("cannot rename " + temp + " to " + path + ": " + error.message());
    fs::remove(temp, error);
    return false;
  }
  return true;
}

bool write_file_atomic(const std::string& path, const std::string& text) {
  return write_file_atomic(path, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

std::optional<std::string> find_file_nocase(const std::string& folder, const std::string& name) {
  std::error_code error;
  // An exact spelling wins outright; the folder is scanned only when there is none.
  fs::path exact = fs::path(folder) / name;
  if (fs::is_regular_file(exact, error)) return exact.string();
  // Sorted, so the choice among names that differ only in case does not depend on
  // the order the file system lists them in.
  std::vector<std::string> matches;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    std::string entry = it->path().filename().string();
    if (strcasecmp(entry.c_str(), name.c_str()) == 0 && it->is_regular_file(error)) {
      matches.push_back(it->path().string());
    }
  }
  if (matches.empty()) return std::nullopt;
  std::sort(matches.begin(), matches.end());
  return matches.front();
}

uint32_t crc32_of(const uint8_t* bytes, size_t size) {
  uLong crc = crc32(0L, Z_NULL, 0);
  while (size > 0) {
    // zlib takes a 32-bit length, so larger buffers go through in pieces of at most 1 GiB, each
    // continuing from the running checksum.
    uInt chunk = static_cast<uInt>(std::min<size_t>(size, 1u << 30));
    crc = crc32(crc, bytes, chunk);
    bytes += chunk;
    size -= chunk;
  }
  return static_cast<uint32_t>(crc);
}

void sha256_of(const uint8_t* bytes, size_t size, uint8_t out[32]) {
  unsigned int length = 0;
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  bool ok = context != nullptr && EVP_DigestInit_ex(context, EVP_sha256(), nullptr) == 1 &&
            EVP_DigestUpdate(context, bytes, size) == 1 && EVP_DigestFinal_ex(context, out, &length) == 1;
  EVP_MD_CTX_free(context);
  // Callers get no status from this function, so the process ends rather than let an unset digest
  // reach an output file.
  if (!ok || length != 32) {
    tool_error("SHA-256 failed");
    std::exit(1);
  }
}

std::string sha256_hex_of(const uint8_t* bytes, size_t size) {
  uint8_t digest[32];
  sha256_of(bytes, size, digest);
  static const char HEX[] = "0123456789abcdef";
  std::string text;
  for (uint8_t b : digest) {
    // High half first: 60 (0x3C) gives 60 >> 4 = 3 and 60 & 15 = 12, so "3c".
    text += HEX[b >> 4];
    text += HEX[b & 15];
  }
  return text;
}

static Bytes deflate_with(const uint8_t* bytes, size_t size, int strategy) {
  z_stream stream{};
  // Negative window bits ask zlib for a bare stream with a 32 KiB window, without header or
  // checksum trailer.
  if (deflateInit2(&stream, 9, Z_DEFLATED, -15, 9, strategy) != Z_OK) {
    tool_error("deflateInit2 failed");
    std::exit(1);
  }
  // Room for the worst case lets the single Z_FINISH call below complete; the buffer is cut to
  // total_out afterwards.
  Bytes out(deflateBound(&stream, static_cast<uLong>(size)) + 16);
  stream.next_in = const_cast<Bytef*>(bytes);
  stream.avail_in = static_cast<uInt>(size);
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  int result = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  if (result != Z_STREAM_END) {
    tool_error("deflate did not finish");
    std::exit(1);
  }
  return out;
}

Bytes deflate_raw(const uint8_t* bytes, size_t size) { return deflate_with(bytes, size, Z_DEFAULT_STRATEGY); }

Bytes deflate_raw_best(const uint8_t* bytes, size_t size) {
  Bytes best = deflate_with(bytes, size, Z_DEFAULT_STRATEGY);
  for (int strategy : {Z_FILTERED, Z_RLE, Z_HUFFMAN_ONLY}) {
    Bytes other = deflate_with(bytes, size, strategy);
    // Strictly smaller, so on a tie the earlier strategy stays and the result is repeatable.
    if (other.size() < best.size()) best = std::move(other);
  }
  return best;
}

// Low byte first, and bits above 16 are dropped: 5000 (0x1388) is stored as 88 13.
void put_u16(Bytes& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

void put_u32(Bytes& out, uint32_t value) {
  // Low half first keeps the whole word little-endian: 123456 (0x0001E240) becomes 40 E2 01 00.
  put_u16(out, value & 0xFFFF);
  put_u16(out, value >> 16);
}

// Neither a length nor a NUL is written; a caller whose format needs one adds it, as
// build_patch_table does before each name.
void put_text(Bytes& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }

std::string cpp_byte_list(const uint8_t* bytes, size_t size) {
  std::string text;
  // The longest cell, "255,", takes 5 bytes with its NUL.
  char cell[8];
  for (size_t i = 0; i < size; ++i) {
    // Index 0 also starts a new line, so the caller's opening brace stands alone; no bytes give an
    // empty string.
    text += (i % 16 == 0) ? "\n    " : " ";
    std::snprintf(cell, sizeof cell, "%u,", static_cast<unsigned>(bytes[i]));
    text += cell;
  }
  return text;
}
