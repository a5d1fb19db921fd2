#include <cstdio>
#include <cstdlib>

#include "app/executable.h"
#include "app/sha256_portable.h"

#ifndef KRV_OWN_SHA256
#include <openssl/evp.h>
#endif

void sha256_hex(const uint8_t* bytes, size_t size, char out[65]) {
  uint8_t digest[32];
#ifdef KRV_OWN_SHA256
  sha256_portable(bytes, size, digest);
#else
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes, size, md, &length, EVP_sha256(), nullptr) != 1 || length != 32) {
    // Without a digest nothing can be identified; this only happens when libcrypto is broken.
    std::fprintf(stderr, "Korvan: SHA-256 failed\n");
    std::exit(1);
  }
  for (unsigned i = 0; i < 32; ++i) digest[i] = md[i];
#endif
  static const char HEX[] = "0123456789abcdef";
  for (unsigned i = 0; i < 32; ++i) {
    out[2 * i] = HEX[digest[i] >> 4];
    out[2 * i + 1] = HEX[digest[i] & 15];
  }
  out[64] = '\0';
}
