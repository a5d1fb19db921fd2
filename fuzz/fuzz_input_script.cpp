// The KRV_GIRDI script: any text is read in finitely many steps on the virtual clock (to
// its end, or to a wait for a screen that never shows, which holds the rest), each entry
// gives at most one event, and every event is well formed.
#include <stdlib.h>

#include <algorithm>
#include <string>

#include "fuzz/support.h"
#include "platform/clock.h"
#include "platform/input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string script = text.substr(0, text.find('\0'));
  unsetenv("KRV_SURE");
  // putenv with a buffer of the harness's own: setenv keeps every value it was ever
  // given, which over millions of inputs exhausts the memory limit.
  static std::string variable;
  variable = "KRV_GIRDI=" + script;
  putenv(variable.data());
  reset_input_script();
  use_virtual_clock(0);

  const size_t entries = static_cast<size_t>(std::count(script.begin(), script.end(), ';')) + 1;
  size_t produced = 0;
  const auto take = [&] {
    InputEvent event{};
    if (!input_script_step(&event)) return false;
    ++produced;
    FUZZ_CHECK(event.kind == EVENT_KEY_DOWN || event.kind == EVENT_KEY_UP ||
               event.kind == EVENT_BUTTON_DOWN || event.kind == EVENT_BUTTON_UP || event.kind == EVENT_QUIT);
    if (event.kind == EVENT_BUTTON_DOWN || event.kind == EVENT_BUTTON_UP)
      FUZZ_CHECK(event.button == 1 || event.button == 2);
    return true;
  };
  // Due times are milliseconds from the start: the clock moves on a little per step,
  // then once far enough for every plausible time to have come.
  for (size_t step = 0; step < 2 * entries + 8; ++step) {
    if (step == entries) advance_virtual_clock(1ull << 62);
    take();
    advance_virtual_clock(7000000ull);
  }
  // At the clock's last reading every entry that can come has come within one step each
  // (a wait for a screen moves the later ones, however far), and then nothing more does.
  use_virtual_clock(UINT64_MAX);
  for (size_t step = 0; step <= entries; ++step) take();
  FUZZ_CHECK(produced <= entries);
  InputEvent event{};
  FUZZ_CHECK(input_script_step(&event) == 0);

  unsetenv("KRV_GIRDI");
  reset_input_script();
  set_clock_source(nullptr);
  return 0;
}
