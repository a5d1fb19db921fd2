// KRV_BASLANGIC_IZ=1: each step of the start on standard error, "[baslangic] MS STEP", MS
// read on the system's monotonic clock (the one a launcher reads too), so that a benchmark
// can subtract its own launch time and see where the start's time goes. The last step is
// "first frame", once the first frame has been handed to the display.
#pragma once

// Writes the step when the trace is on; costs one cached test when it is off.
void start_trace(const char* step);
// The first presented frame: traced once per process, later calls do nothing.
void start_trace_first_frame();
