// SHA-256 in plain C++, for builds without libcrypto (the web build).
#pragma once

#include <cstddef>
#include <cstdint>

void sha256_portable(const uint8_t* bytes, size_t size, uint8_t digest[32]);
