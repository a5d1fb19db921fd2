// Loads FluidSynth's wasm module (js-synthesizer's libfluidsynth-*.js) before the game's
// module starts, and names it globalThis.KorvanFluidSynth, the name fluid_bridge.js uses.
//
// That file is an emscripten program of its own, written to be a page's only one: run
// at the top level, its Module, FS, HEAP8 ... would be the game's. So on a page it is
// fetched and run in a function scope (this needs script-src 'unsafe-eval' under a
// Content-Security-Policy); under node, require() gives it a scope.
//
// Page, in this order:
//   <script src="synth_loader.js"></script>
//   <script>
//     var Module = {preRun: [KorvanSynthLoader.preRun('libfluidsynth-2.4.6.js')], ...};
//   </script>
//   <script src="game.js"></script>
// preRun holds the game's start until the module is ready (the game links with
// -sEXPORTED_RUNTIME_METHODS=addRunDependency,removeRunDependency). Or without preRun:
//   KorvanSynthLoader.load('libfluidsynth-2.4.6.js').then(() => add game.js's script tag).
// If the module cannot be had, the game starts all the same, without music.
(function (root) {
  'use strict';
  var NAME = 'KorvanFluidSynth';
  var pending = null;

  var onNode = typeof process === 'object' && !!process.versions && !!process.versions.node &&
      typeof require === 'function';

  // Resolves once the module's runtime is up (its exports usable), rejects if it aborts.
  function whenReady(module) {
    return new Promise(function (resolve, reject) {
      if (module.calledRun) return resolve(module);
      var previousInit = module.onRuntimeInitialized;
      module.onRuntimeInitialized = function () {
        if (previousInit) previousInit.call(module);
        resolve(module);
      };
      var previousAbort = module.onAbort;
      module.onAbort = function (what) {
        if (previousAbort) previousAbort.call(module, what);
        reject(new Error('FluidSynth module aborted: ' + what));
      };
    });
  }

  function evaluate(source) {
    var module = {};
    // `var Module` in the source is this parameter: the module fills this object.
    new Function('Module', source + '\n;')(module);
    return module;
  }

  function load(url) {
    if (!pending) {
      var loaded = onNode ? Promise.resolve().then(function () { return require(url); })
                          : fetch(url).then(function (response) {
                              if (!response.ok) throw new Error(url + ': ' + response.status);
                              return response.text();
                            }).then(evaluate);
      pending = loaded.then(whenReady).then(function (ready) {
        root[NAME] = ready;
        return ready;
      });
    }
    return pending;
  }

  // A Module.preRun function: holds the game's start until the module is loaded.
  function preRun(url) {
    return function (game) {
      if (!game || typeof game.addRunDependency !== 'function') {
        throw new Error('synth_loader: link the game with ' +
                        '-sEXPORTED_RUNTIME_METHODS=addRunDependency,removeRunDependency');
      }
      game.addRunDependency('korvan-synth');
      load(url).catch(function (e) {
        console.error('synth_loader: no music: ' + (e && e.message ? e.message : e));
      }).then(function () {
        game.removeRunDependency('korvan-synth');
      });
    };
  }

  var api = {load: load, preRun: preRun};
  root.KorvanSynthLoader = api;
  if (typeof module === 'object' && module.exports) module.exports = api;
})(typeof globalThis !== 'undefined' ? globalThis : this);
