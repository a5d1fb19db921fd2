// emscripten JS library (--js-library) of fluid_bridge.cpp: the calls into FluidSynth's
// own wasm module, which synth_loader.js makes globalThis.KorvanFluidSynth. Strings, files
// and samples are copied between the game's heap and file system and the module's; the
// module's pointers go back to the game as opaque handles. Brackets keep the module's
// names through minification.
mergeInto(LibraryManager.library, {
  $fluidBridge__deps: ['$FS', 'malloc', 'free', 'fluid_bridge_log'],
  $fluidBridge: {
    complained: false,
    logger: 0,
    scratch: 0,
    scratchBytes: 0,

    // The module, or null (once said on the console) when the page did not load it: the
    // synthesizer then cannot be made, and the game plays on without music.
    module: function () {
      var m = globalThis['KorvanFluidSynth'];
      if (m && m['calledRun']) return m;
      if (!fluidBridge.complained) {
        fluidBridge.complained = true;
        err('fluid_bridge: no synthesizer module (KorvanFluidSynth); see web/synth/synth_loader.js');
      }
      return null;
    },

    // A copy, in the module's heap, of the NUL-terminated bytes at ptr in the game's (0
    // stays 0); the caller frees it.
    cString: function (m, ptr) {
      if (!ptr) return 0;
      var end = ptr;
      while (HEAPU8[end]) ++end;
      var copy = m['_malloc'](end - ptr + 1);
      var heap = m['HEAPU8'];
      heap.set(HEAPU8.subarray(ptr, end), copy);
      heap[copy + end - ptr] = 0;
      return copy;
    },

    // Calls fn(pathInModule) with the game's file at the same absolute path in the
    // module's file system, for just that call. Without such a file the module is given
    // the path as it stands and answers as FluidSynth does for a missing file.
    withFile: function (m, pathPtr, fn) {
      if (!pathPtr) return fn(0);
      var path = UTF8ToString(pathPtr);
      var mirrored = null;
      try {
        var absolute = FS.lookupPath(path, {follow: true}).path;
        var data = FS.readFile(absolute);
        var dir = absolute.substring(0, absolute.lastIndexOf('/'));
        if (dir) m['FS']['mkdirTree'](dir);
        m['FS']['writeFile'](absolute, data);
        mirrored = absolute;
      } catch (e) {
        // not a file the game has: passed on as it stands
      }
      var name = mirrored === null ? fluidBridge.cString(m, pathPtr) : fluidBridge.moduleString(m, mirrored);
      try {
        return fn(name);
      } finally {
        m['_free'](name);
        if (mirrored !== null) m['FS']['unlink'](mirrored);
      }
    },

    moduleString: function (m, text) {
      var size = m['lengthBytesUTF8'](text) + 1;
      var copy = m['_malloc'](size);
      m['stringToUTF8'](text, copy, size);
      return copy;
    },

    // One of the module's log lines, copied into the game's heap for fluid_bridge_log;
    // but not its lines about its own stand-ins for file calls (for each file it opens),
    // which FluidSynth proper never sends.
    deliver: function (m, level, message) {
      if (/^function \w+ is a stub/.test(m['UTF8ToString'](message))) return;
      var heap = m['HEAPU8'];
      var end = message;
      while (heap[end]) ++end;
      var copy = _malloc(end - message + 1);
      HEAPU8.set(heap.subarray(message, end), copy);
      HEAPU8[copy + end - message] = 0;
      try {
        _fluid_bridge_log(level, copy);
      } finally {
        _free(copy);
      }
    },

    scratchFor: function (m, bytes) {
      if (bytes > fluidBridge.scratchBytes) {
        if (fluidBridge.scratch) m['_free'](fluidBridge.scratch);
        fluidBridge.scratch = m['_malloc'](bytes);
        fluidBridge.scratchBytes = fluidBridge.scratch ? bytes : 0;
      }
      return fluidBridge.scratch;
    },
  },

  fluid_bridge_new_settings__deps: ['$fluidBridge'],
  fluid_bridge_new_settings: function () {
    var m = fluidBridge.module();
    return m ? m['_new_fluid_settings']() : 0;
  },

  fluid_bridge_delete_settings__deps: ['$fluidBridge'],
  fluid_bridge_delete_settings: function (settings) {
    var m = fluidBridge.module();
    if (m) m['_delete_fluid_settings'](settings);
  },

  fluid_bridge_settings_setnum__deps: ['$fluidBridge'],
  fluid_bridge_settings_setnum: function (settings, name, value) {
    var m = fluidBridge.module();
    if (!m) return -1;
    var copy = fluidBridge.cString(m, name);
    try {
      return m['_fluid_settings_setnum'](settings, copy, value);
    } finally {
      m['_free'](copy);
    }
  },

  fluid_bridge_settings_setint__deps: ['$fluidBridge'],
  fluid_bridge_settings_setint: function (settings, name, value) {
    var m = fluidBridge.module();
    if (!m) return -1;
    var copy = fluidBridge.cString(m, name);
    try {
      return m['_fluid_settings_setint'](settings, copy, value);
    } finally {
      m['_free'](copy);
    }
  },

  fluid_bridge_new_synth__deps: ['$fluidBridge'],
  fluid_bridge_new_synth: function (settings) {
    var m = fluidBridge.module();
    return m ? m['_new_fluid_synth'](settings) : 0;
  },

  fluid_bridge_delete_synth__deps: ['$fluidBridge'],
  fluid_bridge_delete_synth: function (synth) {
    var m = fluidBridge.module();
    if (m) m['_delete_fluid_synth'](synth);
  },

  fluid_bridge_is_soundfont__deps: ['$fluidBridge'],
  fluid_bridge_is_soundfont: function (path) {
    var m = fluidBridge.module();
    if (!m) return 0;
    return fluidBridge.withFile(m, path, function (name) {
      return m['_fluid_is_soundfont'](name);
    });
  },

  fluid_bridge_sfload__deps: ['$fluidBridge'],
  fluid_bridge_sfload: function (synth, path, resetPresets) {
    var m = fluidBridge.module();
    if (!m) return -1;
    return fluidBridge.withFile(m, path, function (name) {
      return m['_fluid_synth_sfload'](synth, name, resetPresets);
    });
  },

  fluid_bridge_route_log__deps: ['$fluidBridge'],
  fluid_bridge_route_log: function (level, routed) {
    var m = fluidBridge.module();
    if (!m) return;
    if (routed && !fluidBridge.logger) {
      fluidBridge.logger = m['addFunction'](function (lineLevel, message, data) {
        fluidBridge.deliver(m, lineLevel, message);
      }, 'viii');
    }
    m['_fluid_set_log_function'](level, routed ? fluidBridge.logger : 0, 0);
  },

  fluid_bridge_new_mod__deps: ['$fluidBridge'],
  fluid_bridge_new_mod: function () {
    var m = fluidBridge.module();
    return m ? m['_new_fluid_mod']() : 0;
  },

  fluid_bridge_delete_mod__deps: ['$fluidBridge'],
  fluid_bridge_delete_mod: function (mod) {
    var m = fluidBridge.module();
    if (m) m['_delete_fluid_mod'](mod);
  },

  fluid_bridge_mod_set_source1__deps: ['$fluidBridge'],
  fluid_bridge_mod_set_source1: function (mod, src, flags) {
    var m = fluidBridge.module();
    if (m) m['_fluid_mod_set_source1'](mod, src, flags);
  },

  fluid_bridge_mod_set_source2__deps: ['$fluidBridge'],
  fluid_bridge_mod_set_source2: function (mod, src, flags) {
    var m = fluidBridge.module();
    if (m) m['_fluid_mod_set_source2'](mod, src, flags);
  },

  fluid_bridge_mod_set_dest__deps: ['$fluidBridge'],
  fluid_bridge_mod_set_dest: function (mod, dst) {
    var m = fluidBridge.module();
    if (m) m['_fluid_mod_set_dest'](mod, dst);
  },

  fluid_bridge_mod_set_amount__deps: ['$fluidBridge'],
  fluid_bridge_mod_set_amount: function (mod, amount) {
    var m = fluidBridge.module();
    if (m) m['_fluid_mod_set_amount'](mod, amount);
  },

  fluid_bridge_add_default_mod__deps: ['$fluidBridge'],
  fluid_bridge_add_default_mod: function (synth, mod, mode) {
    var m = fluidBridge.module();
    return m ? m['_fluid_synth_add_default_mod'](synth, mod, mode) : -1;
  },

  // In the order of fluid_bridge.cpp's ChannelCall.
  fluid_bridge_channel_call__deps: ['$fluidBridge'],
  fluid_bridge_channel_call: function (what, synth, chan, a, b) {
    var m = fluidBridge.module();
    if (!m) return -1;
    switch (what) {
      case 0: return m['_fluid_synth_set_channel_type'](synth, chan, a);
      case 1: return m['_fluid_synth_bank_select'](synth, chan, a);
      case 2: return m['_fluid_synth_program_change'](synth, chan, a);
      case 3: return m['_fluid_synth_noteon'](synth, chan, a, b);
      case 4: return m['_fluid_synth_noteoff'](synth, chan, a);
      case 5: return m['_fluid_synth_cc'](synth, chan, a, b);
      case 6: return m['_fluid_synth_pitch_bend'](synth, chan, a);
      case 7: return m['_fluid_synth_system_reset'](synth);
      case 8: return m['_fluid_synth_all_sounds_off'](synth, chan);
    }
    return -1;
  },

  // Renders len frames, each channel on its own, into the game's left and right.
  fluid_bridge_write_float__deps: ['$fluidBridge'],
  fluid_bridge_write_float: function (synth, len, left, right) {
    var m = fluidBridge.module();
    if (!m) return -1;
    var frames = len > 0 ? len : 0;
    var scratch = fluidBridge.scratchFor(m, 8 * frames + 8);
    if (!scratch) return -1;
    var result = m['_fluid_synth_write_float'](synth, len, scratch, 0, 1, scratch + 4 * frames, 0, 1);
    if (result !== 0 || frames === 0) return result;
    var from = scratch >> 2;
    var samples = m['HEAPF32'];
    HEAPF32.set(samples.subarray(from, from + frames), left >> 2);
    HEAPF32.set(samples.subarray(from + frames, from + 2 * frames), right >> 2);
    return result;
  },
});
