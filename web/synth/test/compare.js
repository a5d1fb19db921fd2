// Sets the web build's song beside the native one's: each stretch's peak and RMS, and
// how far the samples themselves are apart (the largest difference, and the signal to
// difference ratio). The two FluidSynth versions differ a little, so the stretches must
// agree within a few percent, not exactly; a stretch that is silent natively must be
// silent on the web too.
//
// Usage: node compare.js NATIVE_OUTPUT NATIVE_SAMPLES WEB_OUTPUT WEB_SAMPLES
'use strict';
const fs = require('fs');

const RMS_TOLERANCE = 0.02;   // relative
const PEAK_TOLERANCE = 0.05;  // relative
const MIN_SNR_DB = 35;        // per sounding stretch

function stretches(outputFile) {
  return fs.readFileSync(outputFile, 'utf8').split('\n').filter((l) => l.startsWith('stat ')).map((l) => {
    const [, name, frames, peak, rms] = l.split(' ');
    return {name, frames: Number(frames), peak: Number(peak), rms: Number(rms)};
  });
}

function samples(file) {
  const bytes = fs.readFileSync(file);
  return new Float32Array(bytes.buffer, bytes.byteOffset, bytes.length / 4);
}

const [nativeOut, nativeSamples, webOut, webSamples] = process.argv.slice(2);
if (!webSamples) {
  console.error('usage: node compare.js NATIVE_OUTPUT NATIVE_SAMPLES WEB_OUTPUT WEB_SAMPLES');
  process.exit(2);
}
const native = stretches(nativeOut);
const web = stretches(webOut);
const a = samples(nativeSamples);
const b = samples(webSamples);

let passed = 0;
let failed = 0;
function check(ok, what) {
  console.log(`${ok ? 'ok' : 'FAIL'} ${what}`);
  ok ? ++passed : ++failed;
}

const relative = (x, y) => Math.abs(x - y) / Math.max(Math.abs(x), 1e-12);
const fmt = (x) => x.toPrecision(6);

check(native.length > 0 && native.length === web.length &&
          native.every((s, i) => s.name === web[i].name && s.frames === web[i].frames),
      `the same ${native.length} stretches`);
check(a.length === b.length && a.length === 2 * native.reduce((n, s) => n + s.frames, 0),
      `the same ${a.length / 2} frames written`);

// What the module logs beyond FluidSynth proper is kept back.
const lines = (file, pattern) => fs.readFileSync(file, 'utf8').split('\n').filter((l) => pattern.test(l)).length;
const debugLines = lines(nativeOut, /^log 4 /);
check(lines(webOut, /^log 4 /) === debugLines, `${debugLines} debug log lines on both`);
check(lines(webOut, /^log \d function \w+ is a stub/) === 0, 'no log lines about the module\'s stand-ins');

let at = 0;
for (let i = 0; i < Math.min(native.length, web.length); ++i) {
  const n = native[i];
  const w = web[i];
  let signal = 0;
  let difference = 0;
  let largest = 0;
  const end = Math.min(at + 2 * n.frames, a.length, b.length);
  for (let k = at; k < end; ++k) {
    const d = a[k] - b[k];
    signal += a[k] * a[k];
    difference += d * d;
    largest = Math.max(largest, Math.abs(d));
  }
  at = end;
  const snr = difference === 0 ? Infinity : 10 * Math.log10(signal / difference);
  console.log(`stretch ${n.name}: peak ${fmt(n.peak)} / ${fmt(w.peak)}, rms ${fmt(n.rms)} / ${fmt(w.rms)}` +
              ` (native / web); largest difference ${fmt(largest)}, SNR ${snr.toFixed(1)} dB`);
  if (n.peak === 0) {
    check(w.peak === 0, `${n.name} silent on both`);
    continue;
  }
  check(relative(n.rms, w.rms) <= RMS_TOLERANCE, `${n.name} rms within ${RMS_TOLERANCE * 100}%`);
  check(relative(n.peak, w.peak) <= PEAK_TOLERANCE, `${n.name} peak within ${PEAK_TOLERANCE * 100}%`);
  check(snr >= MIN_SNR_DB, `${n.name} samples within ${MIN_SNR_DB} dB SNR`);
}
console.log(`compare: ${passed} passed, ${failed} failed`);
process.exitCode = failed ? 1 : 0;
