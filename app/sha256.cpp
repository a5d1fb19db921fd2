#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>

#include "app/executable.h"

void sha256_hex(const uint8_t* bytes, size_t size, char out[65]) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes, size, digest, &length, EVP_sha256(), nullptr) != 1 || length != 32) {
    // Without a digest nothing can be identified; this only happens when libcrypto is broken.
    std::fprintf(stderr, "Korvan: SHA-256 failed\n");
    std::exit(1);
  }
  static const char HEX[] = "0123456789abcdef";
  for (unsigned i = 0; i < 32; ++i) {
    out[2 * i] = HEX[digest[i] >> 4];
    out[2 * i + 1] = HEX[digest[i] & 15];
  }
  out[64] = '\0';
}
