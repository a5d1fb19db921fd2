/*
 * Computes the SHA-256 digest of a whole buffer in one call, by two routes with the same result:
 * plain C++, or x86 SHA instructions when the processor reports them. Both start from INITIAL,
 * compress the whole 64-byte blocks straight from the input, then the one or two blocks built by
 * padded_tail, and write the state out big-endian. The accelerated route can decline by returning
 * false, and the caller then takes the portable one.
 */
#include "app/sha256_portable.h"

#include <cstring>

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define KRV_SHA_EXTENSIONS 1
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace {

constexpr uint32_t K[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// n must stay within 1 to 31: with 0 the left shift would be by 32, which is undefined for a
// 32-bit value.
uint32_t rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

void compress(uint32_t h[8], const uint8_t block[64]) {
  uint32_t w[64];
  for (int i = 0; i < 16; ++i)
    w[i] = static_cast<uint32_t>(block[4 * i]) << 24 | static_cast<uint32_t>(block[4 * i + 1]) << 16 |
           static_cast<uint32_t>(block[4 * i + 2]) << 8 | block[4 * i + 3];
  // Each word needs those 2, 7, 15 and 16 places back, so the schedule has to be filled in
  // ascending order.
  for (int i = 16; i < 64; ++i) {
    const uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
    const uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
  for (int i = 0; i < 64; ++i) {
    const uint32_t t1 = hh + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + K[i] + w[i];
    const uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    // The shift runs from hh down to a so that each variable takes its neighbour's old value; e
    // needs d before d is overwritten.
    hh = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  h[0] += a;
  h[1] += b;
  h[2] += c;
  h[3] += d;
  h[4] += e;
  h[5] += f;
  h[6] += g;
  h[7] += hh;
}

// The padded tail: the last partial block, the 0x80 marker and the bit length; one
// block, or two when the tail leaves no room for the length. Returns the block count.
size_t padded_tail(const uint8_t* bytes, size_t size, uint8_t last[128]) {
  const size_t whole = size - size % 64;
  std::memset(last, 0, 128);
  const size_t tail = size - whole;
  // Skipped for an empty tail, so an empty input given as a null pointer never reaches memcpy.
  if (tail) std::memcpy(last, bytes + whole, tail);
  last[tail] = 0x80;
  // The marker takes one byte and the length eight. A tail of 55 just fits: 55 + 1 + 8 = 64. A
  // tail of 56 needs a second block, with the length in bytes 120 to 127.
  const size_t blocks = tail < 56 ? 1 : 2;
  const uint64_t bits = static_cast<uint64_t>(size) * 8u;
  // Written backwards from the block's last byte to make it big-endian: 3 input bytes are 24 bits,
  // so last[63] is 24 and the seven bytes before it are 0.
  for (int i = 0; i < 8; ++i) last[blocks * 64 - 1 - i] = static_cast<uint8_t>(bits >> (8 * i));
  return blocks;
}

constexpr uint32_t INITIAL[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

void big_endian_digest(const uint32_t h[8], uint8_t digest[32]) {
  for (int i = 0; i < 8; ++i) {
    digest[4 * i] = static_cast<uint8_t>(h[i] >> 24);
    digest[4 * i + 1] = static_cast<uint8_t>(h[i] >> 16);
    digest[4 * i + 2] = static_cast<uint8_t>(h[i] >> 8);
    digest[4 * i + 3] = static_cast<uint8_t>(h[i]);
  }
}

#ifdef KRV_SHA_EXTENSIONS
// Four rounds per step, the message schedule four words at a time. The state is kept as
// the instructions want it: ABEF and CDGH.
__attribute__((target("sha,sse4.1"))) void compress_blocks(uint32_t h[8], const uint8_t* data,
                                                           size_t blocks) {
  const __m128i byte_swap = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);
  // From the high lane down, the two shuffles give c d a b and e f g h; the align and the blend
  // then pick out a b e f and c d g h.
  __m128i dcba = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h)), 0xB1);
  __m128i efgh = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h + 4)), 0x1B);
  __m128i abef = _mm_alignr_epi8(dcba, efgh, 8);
  __m128i cdgh = _mm_blend_epi16(efgh, dcba, 0xF0);
  for (size_t b = 0; b < blocks; ++b, data += 64) {
    const __m128i abef_before = abef;
    const __m128i cdgh_before = cdgh;
    __m128i w[4];
#pragma GCC unroll 16
    for (int g = 0; g < 16; ++g) {
      // w is a ring of the last sixteen schedule words. From g = 4 on, this slot holds the oldest
      // four, which the new four replace: at g = 4, words 16 to 19 overwrite words 0 to 3.
      __m128i& words = w[g % 4];
      if (g < 4) {
        words = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * g)), byte_swap);
      } else {
        const __m128i previous = w[(g + 3) % 4];
        const __m128i sum = _mm_add_epi32(_mm_sha256msg1_epu32(words, w[(g + 1) % 4]),
                                          _mm_alignr_epi8(previous, w[(g + 2) % 4], 4));
        words = _mm_sha256msg2_epu32(sum, previous);
      }
      __m128i k = _mm_add_epi32(words, _mm_loadu_si128(reinterpret_cast<const __m128i*>(K + 4 * g)));
      // Each instruction does two rounds with the low two lanes of k and returns the new ABEF,
      // while the old ABEF serves as the new CDGH. The variables therefore swap roles here and
      // swap back on the second call, after the shuffle has brought the upper two lanes down.
      cdgh = _mm_sha256rnds2_epu32(cdgh, abef, k);
      k = _mm_shuffle_epi32(k, 0x0E);
      abef = _mm_sha256rnds2_epu32(abef, cdgh, k);
    }
    abef = _mm_add_epi32(abef, abef_before);
    cdgh = _mm_add_epi32(cdgh, cdgh_before);
  }
  // Undoes the opening shuffles, so that h is again a to h in memory order and a later call can
  // continue from it.
  const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
  const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(h), _mm_blend_epi16(feba, dchg, 0xF0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(h + 4), _mm_alignr_epi8(dchg, feba, 8));
}

// Asked of the processor itself: not every compiler knows "sha" as a feature name.
bool has_sha_extensions() {
  static const bool has = [] {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
    // Taken before the next query overwrites ecx. The SHA bit alone is not enough, because
    // compress_blocks also uses SSSE3 and SSE4.1 instructions.
    const bool ssse3_sse41 = (ecx & bit_SSSE3) != 0 && (ecx & bit_SSE4_1) != 0;
    if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) return false;
    return ssse3_sse41 && (ebx & (1u << 29)) != 0;  // leaf 7, EBX bit 29: SHA
  }();
  return has;
}
#endif

}  // namespace

void sha256_portable(const uint8_t* bytes, size_t size, uint8_t digest[32]) {
  uint32_t h[8];
  std::memcpy(h, INITIAL, sizeof h);
  const size_t whole = size - size % 64;
  for (size_t offset = 0; offset < whole; offset += 64) compress(h, bytes + offset);
  uint8_t last[128];
  const size_t blocks = padded_tail(bytes, size, last);
  for (size_t i = 0; i < blocks; ++i) compress(h, last + 64 * i);
  big_endian_digest(h, digest);
}

bool sha256_accelerated(const uint8_t* bytes, size_t size, uint8_t digest[32]) {
#ifdef KRV_SHA_EXTENSIONS
  if (!has_sha_extensions()) return false;
  uint32_t h[8];
  std::memcpy(h, INITIAL, sizeof h);
  compress_blocks(h, bytes, size / 64);
  uint8_t last[128];
  // padded_tail runs as an argument, so last is filled before compress_blocks reads it.
  compress_blocks(h, last, padded_tail(bytes, size, last));
  big_endian_digest(h, digest);
  return true;
#else
  (void)bytes;
  (void)size;
  (void)digest;
  return false;
#endif
}
