#include "game/trig_tables.h"

#include <cmath>

namespace {
// Truncation toward zero into 32 bits; values outside the range (a broken data image)
// saturate instead of being undefined.
int32_t truncate_i32(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}
}  // namespace

void build_trig_tables() {
  const double step = trig_step.get();
  const double scale = trig_scale.get();
  for (uint32_t i = 0; i < TRIG_ENTRIES; ++i) {
    const double a = static_cast<double>(i) * step;
    cos_table.set(i, truncate_i32(std::cos(a) * scale));
    sin_table.set(i, truncate_i32(std::sin(a) * scale));
  }
}
