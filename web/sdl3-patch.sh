#!/usr/bin/env bash
# sdl3-patch.sh SDL_SOURCE FORCED_HEADER: the local changes SDL 3.2's web back end
# needs to build with Debian 12's emscripten (3.1.6), each one applied only while the
# installed emscripten still needs it; and the touches' own time stamps (the last).
set -euo pipefail
src=$1
forced=$2
em_include=$(dirname "$(command -v emcc)")/../share/emscripten/system/include/emscripten
[ -d "$em_include" ] || em_include=/usr/share/emscripten/system/include/emscripten
em_version=$(emcc -dumpversion)
older_than() { [ "$(printf '%s\n%s\n' "$em_version" "$1" | sort -V | head -n 1)" != "$1" ]; }

# SDL declares its JavaScript dependencies with EM_JS_DEPS, which this emscripten does
# not have yet: an empty definition, with the same functions kept by the link line.
: >"$forced"
if ! grep -rqs 'define EM_JS_DEPS' "$em_include"; then
  printf '#ifndef EM_JS_DEPS\n#define EM_JS_DEPS(tag, deps)\n#endif\n' >"$forced"
fi

# This emscripten's -O2 JavaScript optimiser breaks a destructuring for-of loop (the
# URL parameters): the same loop written plainly.
runapp="$src/src/main/emscripten/SDL_sysmain_runapp.c"
if older_than 3.1.30 && grep -q 'for (const \[key, value\] of parms)' "$runapp"; then
  # (No bare commas: the code is a macro argument.)
  sed -i 's/for (const \[key, value\] of parms) {/var entries = Array.from(parms.entries());\n        for (var i = 0; i < entries.length; i++) { var key = entries[i][0]; var value = entries[i][1];/' "$runapp"
fi

# dynCall learnt the pointer signature letter 'p' later; a pointer is an int in
# 32-bit wasm.
audio="$src/src/audio/emscripten/SDL_emscriptenaudio.c"
if older_than 3.1.30; then
  sed -i "s/dynCall('ip'/dynCall('ii'/g" "$audio"
fi

# A touch is stamped with the moment the browser took it (the event's timeStamp, on
# performance.now()'s clock as SDL's ticks are) rather than the moment its handler ran:
# a busy page gets to a finger's lift late, and a tap must not become a held finger.
events="$src/src/video/emscripten/SDL_emscriptenevents.c"
if grep -q 'SDL_SendTouch(0, deviceId' "$events"; then
  python3 - "$events" <<'PY'
import sys

path = sys.argv[1]
text = open(path, encoding="utf-8").read()
start = text.index("static EM_BOOL Emscripten_HandleTouch(")
end = text.index("\n}\n", start)
body = text[start:end]
body = body.replace(
    "    int preventDefault = 0;\n",
    "    int preventDefault = 0;\n"
    "    const Uint64 now_ns = SDL_GetTicksNS();\n"
    "    const double ago_ns = (emscripten_get_now() - touchEvent->timestamp) * 1e6;\n"
    "    const Uint64 stamp = ago_ns > 0 && ago_ns < (double)now_ns ? now_ns - (Uint64)ago_ns : now_ns;\n",
    1,
)
body = body.replace("SDL_SendTouch(0, ", "SDL_SendTouch(stamp, ").replace("SDL_SendTouchMotion(0, ", "SDL_SendTouchMotion(stamp, ")
text = text[:start] + body + text[end:]
text = text.replace("#include <emscripten/html5.h>\n", "#include <emscripten/html5.h>\n#include <emscripten/emscripten.h>\n", 1)
open(path, "w", encoding="utf-8").write(text)
PY
  grep -q 'SDL_SendTouch(stamp, deviceId' "$events"
fi
