#!/usr/bin/env bash
# sdl3-patch.sh SDL_SOURCE FORCED_HEADER: the local changes SDL 3.2's web back end
# needs to build with Debian 12's emscripten (3.1.6); each one is applied only while
# the installed emscripten still needs it.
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
