// The page around the program: its environment from the address, the loading progress,
// the browser storage that keeps the saves, the player's own game, the click that wakes
// the page (sound, pointer, full screen), and what the browser tests read back
// (window.krv).
(function () {
  "use strict";
  const params = new URLSearchParams(window.location.search);
  const canvas = document.getElementById("canvas");
  const status = document.getElementById("status");
  const STORE = "/libsdl";
  const LAUNCHER = STORE + "/launcher";
  const UPLOAD = STORE + "/upload";
  // A recording the player chose to play, kept only until it has played.
  const PLAY = STORE + "/play";
  // The per-user folders whose oturumlar/ hold the sessions' recordings: the stand-in
  // copy's and the player's own copy's.
  const RECORDING_FOLDERS = [STORE + "/Korvan-Recomp/Korvan/oturumlar", LAUNCHER + "/kayit/oturumlar"];
  const STANDIN = "/share/korvan-re/game";

  const krv = (window.krv = {
    status: "loading",
    exitCode: null,
    frames: [],
    log: [],
    shown: 0,
    started: 0,
    firstFrameMs: null,
    soundFontMs: null,
    saveFailed: false,
    woken: false,
    frameTimes: [],
    // A watched playback's speed (0: paused) and its changes.
    watchSpeed: null,
    watchChanges: [],
  });
  // emscripten's number for an input/output error (not the C library's 5).
  const EIO = 29;
  const keepFrames = params.get("krv_frames") === "1";
  // For the tests: bytes as base64, in slices small enough for the call stack.
  krv.base64 = function (bytes) {
    let text = "";
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(text);
  };
  krv.readFile = function (path) {
    try {
      return krv.base64(FS.readFile(path));
    } catch (e) {
      return null;
    }
  };

  // Setting the canvas's size clears it, even to the size it has; the program then puts
  // the whole picture again, where it otherwise puts only what changed (canvas_frame.cpp).
  for (const side of ["width", "height"]) {
    const own = Object.getOwnPropertyDescriptor(HTMLCanvasElement.prototype, side);
    Object.defineProperty(canvas, side, {
      get() {
        return own.get.call(this);
      },
      set(value) {
        own.set.call(this, value);
        const m = window.Module;
        if (m) (m.krvCanvas || (m.krvCanvas = {})).cleared = true;
      },
    });
  }

  // A fixed picture size (the tests' 640x480) instead of the whole window.
  const size = /^(\d+)x(\d+)$/.exec(params.get("KRV_PENCERE") || "");
  if (size) {
    canvas.style.width = size[1] + "px";
    canvas.style.height = size[2] + "px";
  }

  // What the next start does: prepare a game the player chose, play it, or play the stand-in.
  const pending = localStorage.getItem("krv-prepare");
  const own = localStorage.getItem("krv-own") === "1";
  let args;
  if (params.has("krv_args")) args = params.getAll("krv_args");
  else if (pending) args = ["--prepare", "--game=" + pending];
  else if (own) args = [];
  else args = [STANDIN];
  // A chosen recording plays once: a reload during it plays the game again.
  const playing = pending ? null : localStorage.getItem("krv-play");
  if (playing) {
    localStorage.removeItem("krv-play");
    args = args.concat(["--oturum-oynat", playing]);
  }
  // A playback, chosen here or named in the address.
  const playback = args.includes("--oturum-oynat");

  // The program's own lines: its notes and traces go to standard error as well, so
  // neither stream is the browser's error console.
  function note(text) {
    krv.log.push(text);
    console.log(text);
  }
  // The status line; the tests wait for its changes (krv.statusChanges).
  krv.statusChanges = 0;
  function say(text) {
    status.textContent = text;
    krv.statusChanges++;
  }
  const SAVE_REFUSED =
    "Tarayıcının depolama alanı kaydı almadı (dolu ya da kapalı olabilir); oyun kaydedilmedi.\n" +
    "The browser's storage refused the save (it may be full or turned off); the game was not saved.";

  // What a refused preparation means, in one sentence in each language; the page takes
  // only a zip or an installer, never a folder.
  function refusal(code) {
    const lines = krv.log.join("\n");
    if (/^wrong-input game This KORVAN\.EXE is not a supported version/m.test(lines))
      return (
        "Bu dosyadaki KORVAN.EXE desteklenmeyen bir sürüm; 1.07 ya da 1.09 sürümünün zip'ini ya da kurulum dosyasını seçin.\n" +
        "The KORVAN.EXE in this file is an unsupported version; choose the zip or installer of version 1.07 or 1.09."
      );
    if (/^wrong-input /m.test(lines))
      return (
        "Bu dosyada Korvan 1.07 ya da 1.09 bulunamadı; oyunun zip'ini ya da korvan19.exe kurulum dosyasını seçin.\n" +
        "No Korvan 1.07 or 1.09 was found in this file; choose the game's zip or its installer, korvan19.exe."
      );
    return (
      `Oyun hazırlanamadı (çıkış kodu ${code}); dosyayı yeniden seçin ya da yedek kopyayla oynayın.\n` +
      `The game could not be prepared (exit code ${code}); choose the file again or play the stand-in copy.`
    );
  }

  function persist() {
    return new Promise((resolve) => {
      FS.syncfs(false, (error) => {
        if (error) {
          krv.saveFailed = true;
          console.warn("Korvan: the browser storage refused the save:", error);
          if (krv.status === "running") say(SAVE_REFUSED);
        } else if (krv.saveFailed && krv.status === "running") {
          krv.saveFailed = false;
          say("");
        }
        resolve(error ? EIO : 0);
      });
    });
  }

  function grab(capture) {
    const copy = document.createElement("canvas");
    copy.width = canvas.width;
    copy.height = canvas.height;
    const context = copy.getContext("2d");
    context.drawImage(canvas, 0, 0);
    const pixels = context.getImageData(0, 0, copy.width, copy.height).data;
    krv.frames.push({ name: capture.replace(/^.*\//, ""), width: copy.width, height: copy.height, pixels });
  }

  // The bytes loaded while the data loads, before the first frame.
  const progress = document.getElementById("progress");
  function showProgress(text) {
    const m = /\((\d+)\/(\d+)\)/.exec(text || "");
    if (!m) return;
    const loaded = Number(m[1]);
    const total = Number(m[2]);
    krv.loaded = loaded;
    krv.total = total;
    progress.hidden = false;
    progress.max = total;
    progress.value = loaded;
    const mb = (n) => (n / 1048576).toFixed(1);
    say(`Korvan RE yükleniyor… / loading… ${mb(loaded)} / ${mb(total)} MB`);
  }

  // The music's files, 0.8 of the page's bytes: the synthesizer's module and the
  // SoundFont come after the first frame, which does not wait for them; the game plays
  // silently until then and the program takes the SoundFont once it is in the file
  // system (web_main.cpp). A run in virtual time waits for them instead: its sound
  // must be the desktop's from the first moment. (web.sh names the files by their
  // digest and writes the names here.)
  const SYNTH_URL = "libfluidsynth-2.4.6.js";
  const SOUNDFONT_URL = "soundfont.sf2";
  const SOUNDFONT_FOLDER = "/usr/share/sounds/sf2";
  const musicWanted = params.get("KRV_SENTEZ") !== "0";
  const musicFirst = params.get("KRV_SANAL_SAAT") === "1";
  let music = null;
  function loadMusic() {
    if (!music)
      music = KorvanSynthLoader.load(SYNTH_URL)
        .then(() => fetch(SOUNDFONT_URL))
        .then((response) => {
          if (!response.ok) throw new Error(SOUNDFONT_URL + ": " + response.status);
          return response.arrayBuffer();
        })
        .then((bytes) => {
          FS.mkdirTree(SOUNDFONT_FOLDER);
          FS.writeFile(SOUNDFONT_FOLDER + "/default-GM.sf2", new Uint8Array(bytes));
          krv.soundFontMs = performance.now();
          Module.krvSoundFontArrived = true;
        })
        .catch((e) => note("Korvan: no music, the SoundFont could not be loaded: " + (e && e.message ? e.message : e)));
    return music;
  }

  const Module = (window.Module = {
    canvas,
    arguments: args,
    print: note,
    printErr: note,
    setStatus: showProgress,
    preRun: [
      function () {
        if (!musicWanted || !musicFirst) return;
        addRunDependency("krv-music");
        loadMusic().then(() => removeRunDependency("krv-music"));
      },
      function () {
        for (const [key, value] of params) if (/^(KRV|SDL)_/.test(key)) ENV[key] = value;
        if (own || pending) ENV.GAMEDECK_DATA = LAUNCHER;
        // The recording folders a scripted run names are made for it, as a shell would.
        for (const key of ["KRV_KAYIT", "KRV_KAYIT_DIZIN"]) if (ENV[key]) FS.mkdirTree(ENV[key]);
        FS.mkdir(STORE);
        FS.mount(IDBFS, {}, STORE);
        addRunDependency("krv-storage");
        FS.syncfs(true, (error) => {
          if (error) console.warn("Korvan: the browser storage could not be read:", error);
          for (const folder of [LAUNCHER, UPLOAD, PLAY]) {
            try {
              FS.mkdir(folder);
            } catch (e) {
              /* already there */
            }
          }
          removeRunDependency("krv-storage");
        });
      },
    ],
    onRuntimeInitialized() {
      krv.status = "running";
      krv.started = performance.now();
      progress.hidden = true;
      say(pending ? "Hazırlanıyor… / Preparing…" : "");
      showOwnCopy();
      if (queued) {
        const file = queued;
        queued = null;
        keepUpload(file);
      }
      if (queuedRecording) {
        const file = queuedRecording;
        queuedRecording = null;
        keepRecording(file);
      }
    },
    krvPersist: persist,
    krvFrameShown(capture, ms) {
      krv.shown++;
      // For the tests: when each frame showed, on the page's clock and the session's.
      if (keepFrames) krv.frameTimes.push([performance.now(), ms]);
      if (krv.firstFrameMs === null) {
        krv.firstFrameMs = performance.now();
        if (musicWanted) loadMusic();
      }
      if (capture && keepFrames) grab(capture);
    },
    krvFullscreen(flag) {
      fullscreenWanted = flag !== 0;
      if (fullscreenWanted) {
        // Only within a player's gesture (a key or a click moments ago); else the click
        // that wakes the page takes it.
        if (krv.woken && navigator.userActivation && navigator.userActivation.isActive) enterFullscreen();
      } else if (document.fullscreenElement) {
        document.exitFullscreen().catch(() => {});
      }
    },
    krvWatchSpeed(speed) {
      krv.watchSpeed = speed;
      krv.watchChanges.push({ speed, at: performance.now(), shown: krv.shown });
    },
    krvNameEntry(flag) {
      nameEntryShown(flag !== 0);
    },
    krvScreen(answer) {
      screenShown(answer);
    },
    krvNoticeBox(title, text, labels, isError) {
      return noticeBox(title, text, labels, isError);
    },
    krvIsFullscreen() {
      return document.fullscreenElement || (fullscreenWanted && !krv.woken) ? 1 : 0;
    },
    onExit(code) {
      krv.exitCode = code;
      krv.status = "exited";
      screenShown(-1);
      leaveFullscreen();
      if (pending) {
        localStorage.removeItem("krv-prepare");
        if (code === 0) localStorage.setItem("krv-own", "1");
        // The chosen file has served: the prepared game is kept, the upload is not.
        removeFile(pending);
        persist().then(() => {
          if (code === 0) window.location.reload();
          else say(refusal(code));
        });
      } else if (playback) {
        // The program's own line on a recording it refuses: what differs, or what is wrong.
        if (playing) {
          removeTree(PLAY);
          persist();
        }
        const refused = krv.log.filter((line) => /the recording cannot be played/.test(line)).pop();
        if (code !== 0 && refused) say(refused + "\nKorvan RE kapandı. / Korvan RE has closed.");
        else say("Kayıt bitti. Oynamak için sayfayı yenileyin. / The recording has ended. Reload the page to play.");
      } else if (krv.saveFailed) {
        say(SAVE_REFUSED + "\nKorvan RE kapandı. / Korvan RE has closed.");
      } else {
        say("Korvan RE kapandı. Yeniden başlatmak için sayfayı yenileyin. / Reload the page to play again.");
      }
    },
    onAbort(what) {
      krv.status = "error";
      say("Korvan RE: " + what);
    },
  });

  // --- full screen and the click that wakes the page ----------------------------------
  // The game's own full screen (its DISPLAY setting, F11) is the whole page's: the
  // canvas follows the page's size, so the picture is laid out as in any window, and the
  // panel stays at hand.
  let fullscreenWanted = false;
  function enterFullscreen() {
    if (document.fullscreenElement) return;
    document.documentElement
      .requestFullscreen()
      .then(() => canvas.focus())
      .catch(() => {});
  }
  document.addEventListener("fullscreenchange", () => {
    if (!document.fullscreenElement) fullscreenWanted = false;
  });
  function resumeSound() {
    const audio = Module.SDL3 && Module.SDL3.audioContext;
    if (audio && audio.state !== "running") audio.resume().catch(() => {});
  }
  function lockPointer() {
    if (document.pointerLockElement === canvas || !canvas.requestPointerLock) return;
    const request = canvas.requestPointerLock();
    if (request && request.catch) request.catch(() => {});
  }
  // The browser allows sound, the pointer's lock and full screen only on a player's
  // gesture, so the first press on the canvas is the page's: it wakes these and never
  // reaches the game, where it would press whichever button the pointer was on. Until
  // then the game's pointer follows the mouse itself.
  let swallowing = false;
  function firstPress(event) {
    if (event.target !== canvas || krv.status !== "running") return;
    if (!krv.woken && (event.type === "mousedown" || event.type === "pointerdown" || event.type === "touchstart")) {
      krv.woken = true;
      swallowing = true;
      canvas.focus();
      resumeSound();
      lockPointer();
      if (fullscreenWanted) enterFullscreen();
    }
    // A finger's gesture counts for the browser only once lifted: full
    // screen, the sound and the screen's wake lock are asked for then.
    if (swallowing && event.type === "touchend") fingerWakes();
    if (!swallowing) return;
    event.stopImmediatePropagation();
    // Nor does the browser make the mouse's press of it.
    if (event.type === "touchstart" || event.type === "touchend") event.preventDefault();
    if (event.type === "click" || event.type === "touchend") swallowing = false;
  }
  for (const type of ["pointerdown", "mousedown", "touchstart", "pointerup", "mouseup", "touchend", "click"])
    window.addEventListener(type, firstPress, { capture: true, passive: false });
  // A key also wakes the sound; the game gets the key as it is.
  window.addEventListener("keydown", (event) => {
    if (event.key === "F11") event.preventDefault(); // the game's own full screen, not the browser's
    if (krv.status === "running") resumeSound();
  }, { capture: true });

  document.getElementById("fullscreen").addEventListener("click", () => {
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    else enterFullscreen();
  });
  // What the page says at the end must be seen.
  function leaveFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
  }
  // The paddle follows the mouse's movement; the browser locks the pointer to the game
  // only on a click. The program's own request at its start, before any click, is
  // refused, and is made again here.
  canvas.addEventListener("click", () => {
    canvas.focus();
    lockPointer();
  });
  window.addEventListener("unhandledrejection", (event) => {
    const reason = event.reason;
    if (reason && (reason.name === "NotAllowedError" || /Permissions check failed/.test(reason.message || "")))
      event.preventDefault();
  });

  // --- the player's own copy ---------------------------------------------------------------
  // Kept in the browser's storage, then prepared by the launcher's own preparation on the
  // next start, which then plays it.
  function removeFile(path) {
    try {
      FS.unlink(path);
    } catch (e) {
      /* not there */
    }
  }
  function removeTree(path) {
    let entries;
    try {
      entries = FS.readdir(path);
    } catch (e) {
      return;
    }
    for (const name of entries) {
      if (name === "." || name === "..") continue;
      const child = path + "/" + name;
      if (FS.isDir(FS.stat(child).mode)) {
        removeTree(child);
        FS.rmdir(child);
      } else {
        FS.unlink(child);
      }
    }
  }
  // The remove button, while the storage holds a prepared copy.
  function showOwnCopy() {
    document.getElementById("remove-own").hidden = !FS.analyzePath(LAUNCHER + "/game").exists;
  }
  let queued = null;
  function keepUpload(file) {
    file.arrayBuffer().then((bytes) => {
      // One upload at a time: older or refused ones are not kept.
      removeTree(UPLOAD);
      const path = UPLOAD + "/" + file.name.replace(/[^A-Za-z0-9._-]/g, "_");
      FS.writeFile(path, new Uint8Array(bytes));
      localStorage.setItem("krv-prepare", path);
      persist().then(() => window.location.reload());
    });
  }
  document.getElementById("own-game").addEventListener("change", (event) => {
    const file = event.target.files[0];
    if (!file) return;
    if (krv.status === "loading") {
      // The storage is not there yet: the file waits for it.
      queued = file;
      say("Sayfa yüklenince seçtiğiniz oyun hazırlanacak. / Your game will be prepared once the page has loaded.");
      return;
    }
    keepUpload(file);
  });
  document.getElementById("standin").addEventListener("click", () => {
    localStorage.removeItem("krv-own");
    localStorage.removeItem("krv-prepare");
    window.location.reload();
  });
  document.getElementById("remove-own").addEventListener("click", () => {
    if (krv.status === "loading") return;
    removeTree(LAUNCHER);
    removeTree(UPLOAD);
    localStorage.removeItem("krv-own");
    localStorage.removeItem("krv-prepare");
    persist().then(() => window.location.reload());
  });

  // --- the sessions' recordings ------------------------------------------------------------
  // The program records every session into its per-user folder (oturumlar/); the page
  // offers the newest as downloads, and plays a recording the player chooses, as
  // --oturum-oynat does: the file is kept, and the next start plays it.
  const recordingList = document.getElementById("recording-list");
  let recordingUrls = [];
  function recordings() {
    const found = [];
    for (const folder of RECORDING_FOLDERS) {
      let names;
      try {
        names = FS.readdir(folder);
      } catch (e) {
        continue;
      }
      for (const name of names) {
        if (!/\.krvo$/.test(name)) continue;
        const path = folder + "/" + name;
        try {
          const stat = FS.stat(path);
          if (FS.isFile(stat.mode)) found.push({ name, path, time: new Date(stat.mtime).getTime(), size: stat.size });
        } catch (e) {
          /* gone meanwhile */
        }
      }
    }
    found.sort((a, b) => b.time - a.time || (a.name < b.name ? 1 : -1));
    return found.slice(0, 20);
  }
  krv.recordings = recordings;
  function showRecordings() {
    for (const url of recordingUrls) URL.revokeObjectURL(url);
    recordingUrls = [];
    const list = recordingList.querySelector("ol");
    list.textContent = "";
    const found = krv.status === "loading" ? [] : recordings();
    for (const r of found) {
      const url = URL.createObjectURL(new Blob([FS.readFile(r.path)], { type: "application/octet-stream" }));
      recordingUrls.push(url);
      const item = document.createElement("li");
      const link = document.createElement("a");
      link.href = url;
      link.download = r.name;
      link.textContent = r.name;
      const date = document.createElement("span");
      date.className = "date";
      date.textContent = `${new Date(r.time).toLocaleString()}, ${Math.max(1, Math.round(r.size / 1024))} KB`;
      item.append(link, date);
      list.append(item);
    }
    recordingList.querySelector(".none").hidden = found.length > 0;
    recordingList.hidden = false;
  }
  document.getElementById("recordings").addEventListener("click", () => {
    if (recordingList.hidden) showRecordings();
    else recordingList.hidden = true;
  });
  document.getElementById("recording-list-close").addEventListener("click", () => {
    recordingList.hidden = true;
  });
  let queuedRecording = null;
  function keepRecording(file) {
    file.arrayBuffer().then((bytes) => {
      removeTree(PLAY);
      const path = PLAY + "/" + file.name.replace(/[^A-Za-z0-9._-]/g, "_");
      FS.writeFile(path, new Uint8Array(bytes));
      localStorage.setItem("krv-play", path);
      persist().then(() => window.location.reload());
    });
  }
  document.getElementById("play-recording").addEventListener("change", (event) => {
    const file = event.target.files[0];
    if (!file) return;
    if (krv.status === "loading") {
      queuedRecording = file;
      say("Sayfa yüklenince seçtiğiniz kayıt oynatılacak. / Your recording will play once the page has loaded.");
      return;
    }
    keepRecording(file);
  });
  // A page closed or hidden keeps what its session's recording holds so far.
  document.addEventListener("visibilitychange", () => {
    if (document.visibilityState === "hidden" && krv.status === "running") persist();
  });

  // --- the panel, off the picture -------------------------------------------------------------
  // The picture is laid out as in the desktop window (4:3, centred); the panel goes in
  // the wider free band beside or below it, else to the top corner, out of the start
  // menu's footer, and out of sight while the game has the pointer.
  const panel = document.getElementById("panel");
  function placePanel() {
    const w = canvas.clientWidth;
    const h = canvas.clientHeight;
    const scale = Math.min(w / 640, h / 480);
    const side = (w - 640 * scale) / 2;
    const below = (h - 480 * scale) / 2;
    panel.classList.toggle("column", side >= below);
    panel.classList.remove("corner");
    const box = panel.getBoundingClientRect();
    const fits = side >= below ? box.width + 8 <= side : box.height + 8 <= below;
    panel.classList.toggle("corner", !fits);
  }
  new ResizeObserver(placePanel).observe(canvas);

  // --- phones and tablets ----------------------------------------------------------------
  // The first tap asks for full screen (a phone's browser bars take a good part of a
  // sideways screen), and the screen stays awake while the game runs where the browser
  // can: the lock is asked for again each time the page is shown again, as the browser
  // drops it when the page is hidden.
  let wakeLock = null;
  function keepAwake() {
    if (!navigator.wakeLock || wakeLock || document.visibilityState !== "visible" || krv.status !== "running") return;
    navigator.wakeLock
      .request("screen")
      .then((lock) => {
        wakeLock = lock;
        krv.awake = true;
        lock.addEventListener("release", () => {
          wakeLock = null;
          krv.awake = false;
        });
      })
      .catch(() => {});
  }
  function fingerWakes() {
    krv.touched = true;
    showGameKeys();
    resumeSound();
    enterFullscreen();
    keepAwake();
  }
  document.addEventListener("visibilitychange", () => {
    if (krv.touched) keepAwake();
  });
  // The game takes a finger as a finger: the mouse's press and moves the browser would
  // make of a tap come on top of it (a tap would press twice), and so would its gestures.
  for (const type of ["touchstart", "touchmove", "touchend"])
    canvas.addEventListener(type, (event) => event.preventDefault(), { passive: false });
  // The name entry's screen keyboard: the browser shows none for the program's text
  // input, so a tap on the picture while the name entry shows focuses an input of the
  // page's own, and what is typed there reaches the game as the desktop's keys (SDL key
  // codes, Shift around capitals); the game itself keeps what its name takes.
  const nameKeys = document.getElementById("name-keys");
  const LETTER_KEYS = { "ç": 231, "ğ": 287, "ı": 305, "ö": 246, "ş": 351, "ü": 252 };
  let nameEntry = false;
  function nameEntryShown(shown) {
    nameEntry = shown;
    krv.nameEntry = shown;
    if (!shown && document.activeElement === nameKeys) {
      nameKeys.blur();
      canvas.focus();
    }
  }
  function sendKey(key, shifted) {
    if (nameEntry && krv.status === "running" && Module._krv_page_key) Module._krv_page_key(key, shifted ? 1 : 0);
  }
  function sendText(text) {
    for (const c of text) {
      if (/^[a-z0-9 ]$/.test(c)) sendKey(c.charCodeAt(0), false);
      else if (/^[A-Z]$/.test(c)) sendKey(c.toLowerCase().charCodeAt(0), true);
      else if (c === "İ") sendKey(105, true); // the I key with Shift, as the desktop's
      else if (LETTER_KEYS[c]) sendKey(LETTER_KEYS[c], false);
      else if (LETTER_KEYS[c.toLocaleLowerCase("tr")]) sendKey(LETTER_KEYS[c.toLocaleLowerCase("tr")], true);
    }
  }
  canvas.addEventListener("touchend", () => {
    if (nameEntry && krv.status === "running") nameKeys.focus({ preventScroll: true });
  });
  // Only the page's own forwarding reaches the game: the keys typed here do not also
  // go to SDL's listener on the window.
  for (const type of ["keydown", "keyup", "keypress"])
    nameKeys.addEventListener(type, (event) => {
      event.stopPropagation();
      if (type !== "keydown" || event.isComposing) return;
      if (event.key === "Enter" || event.key === "Backspace") {
        event.preventDefault();
        sendKey(event.key === "Enter" ? 13 : 8, false);
      }
    });
  // A screen keyboard's rubbing out, where it gives no Backspace key.
  nameKeys.addEventListener("beforeinput", (event) => {
    if (event.inputType === "deleteContentBackward" || event.inputType === "insertLineBreak") {
      event.preventDefault();
      sendKey(event.inputType === "insertLineBreak" ? 13 : 8, false);
    }
  });
  // Letters as they are typed, or once a word the keyboard was composing is done.
  function takeTyped() {
    sendText(nameKeys.value);
    nameKeys.value = "";
  }
  nameKeys.addEventListener("input", (event) => {
    if (!event.isComposing) takeTyped();
  });
  nameKeys.addEventListener("compositionend", takeTyped);
  // The program's message boxes (the first run's choice of a game, its errors): every
  // button it offers, large enough for a finger; the program waits for the answer.
  const notice = document.getElementById("notice");
  function noticeBox(title, text, labels, isError) {
    return new Promise((resolve) => {
      notice.querySelector("h2").textContent = title;
      notice.querySelector("p").textContent = text;
      notice.querySelector(".box").classList.toggle("error", isError);
      const row = notice.querySelector(".buttons");
      row.textContent = "";
      labels.forEach((label, i) => {
        const button = document.createElement("button");
        button.type = "button";
        button.textContent = label;
        button.addEventListener("click", () => {
          notice.hidden = true;
          krv.notice = null;
          resolve(i);
        });
        row.append(button);
      });
      krv.notice = { title, text, labels };
      notice.hidden = false;
    });
  }

  // The keys a phone lacks: the title's way into the board editor (Ctrl+F1) and the
  // editor's own keys, as buttons beside the picture once a finger has played.
  const F1 = 0x4000003a;
  const GAME_KEYS = {
    2: [["Editör", "Editor", F1, 2]],
    4: [
      ["Önceki", "Previous", 112, 0],
      ["Sonraki", "Next", 110, 0],
      ["Kaydet", "Save", 115, 0],
      ["Yükle", "Load", 108, 0],
      ["Temizle", "Clear", 8, 0],
      ["Çık", "Exit", 27, 0],
    ],
  };
  const gameKeys = document.getElementById("game-keys");
  let screen = -1;
  function showGameKeys() {
    const keys = krv.touched && krv.status === "running" ? GAME_KEYS[screen] : null;
    gameKeys.hidden = !keys;
    if (!keys || gameKeys.dataset.screen === String(screen)) return;
    gameKeys.dataset.screen = String(screen);
    gameKeys.textContent = "";
    for (const [turkish, english, key, held] of keys) {
      const button = document.createElement("button");
      button.type = "button";
      button.dataset.key = english;
      const first = document.createElement("span");
      first.textContent = turkish;
      const second = document.createElement("span");
      second.textContent = english;
      button.append(first, second);
      button.addEventListener("click", () => {
        if (krv.status === "running" && Module._krv_page_key) Module._krv_page_key(key, held);
      });
      gameKeys.append(button);
    }
  }
  function screenShown(answer) {
    screen = answer;
    krv.screen = answer;
    showGameKeys();
  }

  document.addEventListener("pointerlockchange", () => {
    panel.classList.toggle("away", document.pointerLockElement === canvas);
    if (document.pointerLockElement === canvas) recordingList.hidden = true;
  });
})();
