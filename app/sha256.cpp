#include "app/executable.h"
#include "app/sha256_portable.h"

// The program's own SHA-256 instead of libcrypto's: loading libcrypto cost the launcher
// commands and every start more processor time than all the hashing they do.
void sha256_hex(const uint8_t* bytes, size_t size, char out[65]) {
  uint8_t digest[32];
  if (!sha256_accelerated(bytes, size, digest)) sha256_portable(bytes, size, digest);
  static const char HEX[] = "0123456789abcdef";
  for (unsigned i = 0; i < 32; ++i) {
    out[2 * i] = HEX[digest[i] >> 4];
    out[2 * i + 1] = HEX[digest[i] & 15];
  }
  out[64] = '\0';
}
