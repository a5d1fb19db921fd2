// Runs the web build of synth_probe under node as a page would: FluidSynth's module comes
// first through synth_loader.js's preRun, then the probe starts. The probe's samples, written to
// its MEMFS, are saved to a real file when it exits.
//
// Usage: node run_web.js FLUIDSYNTH_MODULE PROBE_JS SAMPLES_FILE -- PROBE_ARGS...
'use strict';
const fs = require('fs');
const path = require('path');
const loader = require('../synth_loader.js');

const [moduleFile, probeFile, samplesFile, dashes, ...probeArgs] = process.argv.slice(2);
if (!samplesFile || dashes !== '--' || probeArgs.length !== 3) {
  console.error('usage: node run_web.js FLUIDSYNTH_MODULE PROBE_JS SAMPLES_FILE -- SOUNDFONT DIR SAMPLES');
  process.exit(2);
}

globalThis.Module = {
  arguments: probeArgs,
  // emscripten 3.1.6 would fetch() the wasm file, which node's fetch cannot do for a path.
  wasmBinary: fs.readFileSync(probeFile.replace(/\.js$/, '.wasm')),
  preRun: [loader.preRun(path.resolve(moduleFile))],
  onExit(code) {
    if (code === 0 || code === 1) {
      try {
        fs.writeFileSync(samplesFile, globalThis.Module.FS.readFile(probeArgs[2]));
      } catch (e) {
        console.error(`run_web: no samples: ${e.message}`);
        process.exitCode = 1;
      }
    }
  },
};
// Run at the top level, as a page's script is: there its `var Module` is the object above.
const probe = path.resolve(probeFile);
globalThis.require = require;
globalThis.__dirname = path.dirname(probe);
globalThis.__filename = probe;
require('vm').runInThisContext(fs.readFileSync(probe, 'utf8'), {filename: probe});
