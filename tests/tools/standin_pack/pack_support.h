// Readers shared by the tests of the packed stand-in forms. They use zlib and
// OpenSSL directly, so the checks do not lean on the code that wrote the files.
#pragma once

#include <openssl/evp.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/file_bytes.h"

using Bytes = std::vector<uint8_t>;

inline const std::string STANDIN_DIR = KRV_STANDIN_DIR;
inline const std::string GAME_DIR = STANDIN_DIR + "/game";
inline const std::string TURKISH_DIR = STANDIN_DIR + "/tr-ready";
inline const std::string PACK_TOOL = std::string(KRV_BUILD_DIR) + "/tools/standin_pack/krv_pack";

inline std::optional<Bytes> read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  in.close();
  return file_bytes(path);
}

inline std::string sha256_hex_of(const uint8_t* bytes, size_t size) {
  uint8_t digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes, size, digest, &length, EVP_sha256(), nullptr);
  static const char HEX[] = "0123456789abcdef";
  std::string text;
  for (unsigned int i = 0; i < length; ++i) {
    text += HEX[digest[i] >> 4];
    text += HEX[digest[i] & 15];
  }
  return text;
}

inline std::string sha256_hex_of(const Bytes& bytes) { return sha256_hex_of(bytes.data(), bytes.size()); }

inline uint32_t crc32_of(const uint8_t* bytes, size_t size) {
  return static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), bytes, static_cast<uInt>(size)));
}

inline uint32_t le16(const uint8_t* p) { return p[0] | p[1] << 8; }
inline uint32_t le32(const uint8_t* p) { return le16(p) | le16(p + 2) << 16; }

struct Inflated {
  Bytes data;
  size_t consumed = 0;  // bytes of the stream up to the end of its final block
};

// Decodes one raw DEFLATE stream that must end with its final block within
// `available` bytes and yield at most `limit` bytes.
inline std::optional<Inflated> inflate_raw_stream(const uint8_t* input, size_t available, size_t limit) {
  z_stream stream{};
  if (inflateInit2(&stream, -15) != Z_OK) return std::nullopt;
  Inflated result;
  result.data.resize(limit + 1);
  stream.next_in = const_cast<Bytef*>(input);
  stream.avail_in = static_cast<uInt>(available);
  stream.next_out = result.data.data();
  stream.avail_out = static_cast<uInt>(result.data.size());
  int status = inflate(&stream, Z_FINISH);
  result.data.resize(stream.total_out);
  result.consumed = stream.total_in;
  inflateEnd(&stream);
  if (status != Z_STREAM_END || result.data.size() > limit) return std::nullopt;
  return result;
}

// Runs the packing tool; its exit status.
inline int run_pack_tool(const std::string& arguments) {
  std::string command = "'" + PACK_TOOL + "' " + arguments;
  return std::system(command.c_str());
}
