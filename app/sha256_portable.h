// SHA-256 without libcrypto: plain C++, and the processor's SHA instructions where it has them.
#pragma once

#include <cstddef>
#include <cstdint>

void sha256_portable(const uint8_t* bytes, size_t size, uint8_t digest[32]);
// The same digest with the x86 SHA extensions; false (digest untouched) on a processor or
// a build without them.
bool sha256_accelerated(const uint8_t* bytes, size_t size, uint8_t digest[32]);
