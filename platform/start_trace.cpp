/*
 * Writes timed start steps to standard error, or nothing when the trace is off.
 */
#include "platform/start_trace.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

bool trace_on() {
  // Looked up once; presence alone counts, whatever the value.
  static const bool on = std::getenv("KRV_BASLANGIC_IZ") != nullptr;
  return on;
}

}  // namespace

void start_trace(const char* step) {
  if (!trace_on()) return;
  const auto since = std::chrono::steady_clock::now().time_since_epoch();
  const double ms = std::chrono::duration<double, std::milli>(since).count();
  std::fprintf(stderr, "[baslangic] %.3f %s\n", ms, step);
  std::fflush(stderr);
}

void start_trace_first_frame() {
  static bool traced = false;
  if (traced) return;
  // Set even when the trace is off.
  traced = true;
  start_trace("first frame");
}
