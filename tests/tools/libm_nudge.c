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
  static int way = -1; /* 0 down, 1 up, 2 mixed */
  static uint64_t ulps;
  if (way < 0) {
    const char* w = getenv("KRV_NUDGE_WAY");
    const char* u = getenv("KRV_NUDGE_ULPS");
    way = w && strcmp(w, "up") == 0 ? 1 : (w && strcmp(w, "down") == 0 ? 0 : 2);
    ulps = u ? (uint64_t)strtoull(u, NULL, 10) : 1;
  }
  int up = way;
  if (way == 2) {
    uint64_t b;
    memcpy(&b, &seed, sizeof b);
    b ^= b >> 29;
    b *= 0x9E3779B97F4A7C15ull;
    up = (int)((b >> 40) & 1);
  }
  if (r == 0.0 || !isfinite(r)) return r;
  /* Within one sign the bit pattern counts the doubles: a step of one is one unit. */
  uint64_t bits;
  memcpy(&bits, &r, sizeof bits);
  bits = (up == (r > 0.0)) ? bits + ulps : bits - ulps;
  memcpy(&r, &bits, sizeof r);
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
