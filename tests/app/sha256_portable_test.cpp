/*
 * Holds two SHA-256 routines to fixed digests and to libcrypto, with each digest turned into a
 * lowercase hex string before it is compared. The portable routine runs on every machine. The
 * accelerated one returns false where the processor cannot do it, so its comparisons run only
 * after machine_has_sha_instructions() has said yes. Inputs go from published messages through
 * each length from 0 to 300 bytes to whole files on disk.
 */
#include "app/sha256_portable.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/file_bytes.h"

namespace {

// Reads exactly 32 bytes, high nibble first, so the byte 0xba becomes "ba".
std::string hex(const uint8_t* digest) {
  static const char HEX[] = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < 32; ++i) {
    out += HEX[digest[i] >> 4];
    out += HEX[digest[i] & 15];
  }
  return out;
}

std::string portable_hex(const std::vector<uint8_t>& bytes) {
  uint8_t digest[32];
  sha256_portable(bytes.data(), bytes.size(), digest);
  return hex(digest);
}

// The processor's SHA instructions where this machine has them; "" where it has not.
std::string accelerated_hex(const std::vector<uint8_t>& bytes) {
  // Left unset on purpose: it is read only after a true return.
  uint8_t digest[32];
  return sha256_accelerated(bytes.data(), bytes.size(), digest) ? hex(digest) : "";
}

// Probes by hashing nothing: only the return value counts, and the digest is thrown away. The
// accelerated routine must therefore accept a null pointer with size 0.
bool machine_has_sha_instructions() {
  uint8_t digest[32];
  return sha256_accelerated(nullptr, 0, digest);
}

std::string libcrypto_hex(const std::vector<uint8_t>& bytes) {
  // EVP_MAX_MD_SIZE has room for any libcrypto digest; SHA-256 fills the first 32 bytes, which are
  // all that hex() reads.
  uint8_t digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EXPECT_EQ(EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr), 1);
  EXPECT_EQ(length, 32u);
  return hex(digest);
}

// The terminating zero is not counted, so text("abc") is 3 bytes and text("") is an empty vector.
std::vector<uint8_t> text(const char* s) {
  return std::vector<uint8_t>(s, s + std::char_traits<char>::length(s));
}

}  // namespace

TEST(Sha256Portable, PublishedVectors) {
  struct Case {
    std::vector<uint8_t> input;
    const char* digest;
  };
  // The 56-byte message leaves no room for the 9 bytes of padding and length in its 64-byte block
  // (56 + 9 = 65), so a second block is needed. The million bytes are exactly 15625 blocks, so
  // their padding fills a block of its own.
  const Case cases[] = {
      {text(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {text("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {text("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::vector<uint8_t>(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(portable_hex(c.input), c.digest) << c.input.size() << " bytes";
    if (machine_has_sha_instructions()) {
      EXPECT_EQ(accelerated_hex(c.input), c.digest) << c.input.size() << " bytes";
    }
  }
}

// Every length around the block and padding edges, against libcrypto.
TEST(Sha256Portable, AgreesWithLibcryptoAtEveryPaddingEdge) {
  std::vector<uint8_t> bytes;
  // At the top of each round the vector holds exactly size bytes; the push at the end prepares the
  // next length. Up to 300 the loop crosses several edges, such as 55 to 56 and 63 to 64.
  for (size_t size = 0; size <= 300; ++size) {
    const std::string reference = libcrypto_hex(bytes);
    EXPECT_EQ(portable_hex(bytes), reference) << size << " bytes";
    if (machine_has_sha_instructions()) {
      EXPECT_EQ(accelerated_hex(bytes), reference) << size << " bytes";
    }
    // Varies the bytes so that a misplaced one changes the digest: 7, 138, then 269 cut to 13.
    bytes.push_back(static_cast<uint8_t>(size * 131 + 7));
  }
}

// The files the program identifies by digest: the whole stand-in copy.
TEST(Sha256Portable, AgreesWithLibcryptoOnTheStandInFiles) {
  int files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(KRV_STANDIN_DIR)) {
    if (!entry.is_regular_file()) continue;
    const std::vector<uint8_t> bytes = file_bytes(entry.path());
    const std::string reference = libcrypto_hex(bytes);
    EXPECT_EQ(portable_hex(bytes), reference) << entry.path();
    if (machine_has_sha_instructions()) {
      EXPECT_EQ(accelerated_hex(bytes), reference) << entry.path();
    }
    ++files;
  }
  // Without a minimum, an almost empty folder would pass with hardly anything compared.
  EXPECT_GT(files, 20);
}

// Where the processor has the SHA instructions, the program's digest takes them; a
// machine without them says so here rather than passing on the plain path alone.
TEST(Sha256Portable, TheAcceleratedPathIsTakenWhereTheProcessorHasIt) {
  if (!machine_has_sha_instructions()) GTEST_SKIP() << "this processor has no SHA instructions";
  const std::vector<uint8_t> bytes = text("abc");
  uint8_t digest[32] = {};
  ASSERT_TRUE(sha256_accelerated(bytes.data(), bytes.size(), digest));
  EXPECT_EQ(hex(digest), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}
