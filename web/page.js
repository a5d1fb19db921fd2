// The page around the program: its environment from the address, the browser storage
// that keeps the saves, the player's own game, full screen, and what the browser tests
// read back (window.krv).
(function () {
  "use strict";
  const params = new URLSearchParams(window.location.search);
  const canvas = document.getElementById("canvas");
  const status = document.getElementById("status");
  const STORE = "/libsdl";
  const LAUNCHER = STORE + "/launcher";
  const UPLOAD = STORE + "/upload";
  const STANDIN = "/share/korvan-re/game";

  const krv = (window.krv = { status: "loading", exitCode: null, frames: [], log: [], shown: 0, started: 0, firstFrameMs: null });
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

  function note(text, isError) {
    krv.log.push(text);
    (isError ? console.error : console.log)(text);
    if (pending && !isError) status.textContent = text;
  }

  function persist() {
    return new Promise((resolve) => {
      FS.syncfs(false, (error) => {
        if (error) console.error("Korvan: the browser storage refused the save:", error);
        resolve(error ? 5 : 0); // EIO: the save did not happen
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

  const Module = (window.Module = {
    canvas,
    arguments: args,
    print: (text) => note(text, false),
    printErr: (text) => note(text, true),
    preRun: [
      // The music's SoundFont synthesizer, a wasm module of its own, is ready first.
      KorvanSynthLoader.preRun("libfluidsynth-2.4.6.js"),
      function () {
        for (const [key, value] of params) if (/^(KRV|SDL)_/.test(key)) ENV[key] = value;
        if (own || pending) ENV.GAMEDECK_DATA = LAUNCHER;
        // The recording folders a scripted run names are made for it, as a shell would.
        for (const key of ["KRV_KAYIT", "KRV_KAYIT_DIZIN"]) if (ENV[key]) FS.mkdirTree(ENV[key]);
        FS.mkdir(STORE);
        FS.mount(IDBFS, {}, STORE);
        addRunDependency("krv-storage");
        FS.syncfs(true, (error) => {
          if (error) console.error("Korvan: the browser storage could not be read:", error);
          for (const folder of [LAUNCHER, UPLOAD]) {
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
      status.textContent = pending ? "Hazırlanıyor… / Preparing…" : "";
    },
    krvPersist: persist,
    krvFrameShown(capture) {
      krv.shown++;
      if (krv.firstFrameMs === null) krv.firstFrameMs = performance.now();
      if (capture && keepFrames) grab(capture);
    },
    onExit(code) {
      krv.exitCode = code;
      krv.status = "exited";
      if (pending) {
        localStorage.removeItem("krv-prepare");
        if (code === 0) localStorage.setItem("krv-own", "1");
        persist().then(() => {
          if (code === 0) window.location.reload();
          else status.textContent = "Oyun hazırlanamadı / The game could not be prepared:\n" + krv.log.slice(-3).join("\n");
        });
      } else {
        status.textContent = "Korvan RE kapandı. Yeniden başlatmak için sayfayı yenileyin. / Reload the page to play again.";
      }
    },
    onAbort(what) {
      krv.status = "error";
      status.textContent = "Korvan RE: " + what;
    },
  });

  document.getElementById("fullscreen").addEventListener("click", () => {
    if (document.fullscreenElement) document.exitFullscreen();
    else document.documentElement.requestFullscreen().then(() => canvas.focus());
  });
  // The paddle follows the mouse's movement; the browser locks the pointer to the game
  // only on a click. The program's own request at its start, before any click, is
  // refused, and is made again here.
  canvas.addEventListener("click", () => {
    canvas.focus();
    if (document.pointerLockElement !== canvas && canvas.requestPointerLock) {
      const request = canvas.requestPointerLock();
      if (request && request.catch) request.catch(() => {});
    }
  });
  window.addEventListener("unhandledrejection", (event) => {
    if (event.reason && event.reason.name === "NotAllowedError" && /Pointer Lock/i.test(event.reason.message))
      event.preventDefault();
  });

  // The player's own copy: kept in the browser's storage, then prepared by the launcher's
  // own preparation on the next start, which then plays it.
  document.getElementById("own-game").addEventListener("change", (event) => {
    const file = event.target.files[0];
    if (!file || krv.status === "loading") return;
    file.arrayBuffer().then((bytes) => {
      const path = UPLOAD + "/" + file.name.replace(/[^A-Za-z0-9._-]/g, "_");
      FS.writeFile(path, new Uint8Array(bytes));
      localStorage.setItem("krv-prepare", path);
      persist().then(() => window.location.reload());
    });
  });
  document.getElementById("standin").addEventListener("click", () => {
    localStorage.removeItem("krv-own");
    localStorage.removeItem("krv-prepare");
    window.location.reload();
  });
})();
