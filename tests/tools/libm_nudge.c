/* Preloaded into the stand-in generators by tests/tools/standin_pack: moves every result of
   the maths library's sin, cos, sincos, exp, pow and hypot by KRV_NUDGE_ULPS units in the last
   place (KRV_NUDGE_WAY: "up", "down", or "mixed", chosen per argument), as another library
   would round them. The count of results moved is written to KRV_NUDGE_COUNT at exit. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static unsigned long long nudged;

static double nudge(double r, double seed) {
  const char* way = getenv("KRV_NUDGE_WAY");
  const char* ulps = getenv("KRV_NUDGE_ULPS");
  int up;
  if (way && strcmp(way, "up") == 0) {
    up = 1;
  } else if (way && strcmp(way, "down") == 0) {
    up = 0;
  } else {
    uint64_t b;
    memcpy(&b, &seed, sizeof b);
    b ^= b >> 29;
    b *= 0x9E3779B97F4A7C15ull;
    up = (int)((b >> 40) & 1);
  }
  for (int i = 0, n = ulps ? atoi(ulps) : 1; i < n; ++i) r = nextafter(r, up ? INFINITY : -INFINITY);
  ++nudged;
  return r;
}

/* Copied, not cast: ISO C has no conversion from an object pointer to a function pointer. */
#define NEXT(type, name)                  \
  static type real;                       \
  if (!real) {                            \
    void* found = dlsym(RTLD_NEXT, name); \
    memcpy(&real, &found, sizeof real);   \
  }

typedef double (*unary)(double);
typedef double (*binary)(double, double);
typedef void (*both)(double, double*, double*);

double sin(double x) {
  NEXT(unary, "sin");
  return nudge(real(x), x);
}
double cos(double x) {
  NEXT(unary, "cos");
  return nudge(real(x), -x);
}
void sincos(double x, double* s, double* c) {
  NEXT(both, "sincos");
  real(x, s, c);
  *s = nudge(*s, x);
  *c = nudge(*c, -x);
}
double exp(double x) {
  NEXT(unary, "exp");
  return nudge(real(x), x);
}
double pow(double x, double y) {
  NEXT(binary, "pow");
  return nudge(real(x, y), x + 3 * y);
}
double hypot(double x, double y) {
  NEXT(binary, "hypot");
  return nudge(real(x, y), x - 3 * y);
}

__attribute__((destructor)) static void report(void) {
  const char* path = getenv("KRV_NUDGE_COUNT");
  FILE* f = path ? fopen(path, "w") : NULL;
  if (!f) return;
  fprintf(f, "%llu\n", nudged);
  fclose(f);
}
