// The browser tests: the page in headless Chromium against the desktop program on the
// same scripts, in virtual time, so both must give the same pictures, sound and saves.
// Run through tests/web/run.sh, which serves the page and passes the options below.
import { spawnSync } from "node:child_process";
import { createHash } from "node:crypto";
import { createRequire } from "node:module";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

const options = {};
for (let i = 2; i < process.argv.length; i += 2) options[process.argv[i].replace(/^--/, "")] = process.argv[i + 1];
const puppeteer = createRequire(path.join(options.npm, "package.json"))("puppeteer-core");

const STANDIN = "/share/korvan-re/game";
const USER = "/libsdl/Korvan-Recomp/Korvan"; // the page's per-user folder, in the browser's storage
const SAVES = ["ayarlar.ini", "tally.dat", "devam.ini", "STANDARD.BDS"];

function readSession(file) {
  const session = {};
  for (const line of fs.readFileSync(file, "utf8").split("\n")) {
    const m = /^(\w+): (.*)$/.exec(line);
    if (m) session[m[1]] = m[2];
  }
  return { script: session.script, lengthMs: Number(session.length_ms), switches: session.switches.split(" ") };
}

// --- a small runner: named tests, each failure said with its reason -------------------
const tests = [];
const test = (name, body) => tests.push({ name, body });
class Failure extends Error {}
function check(condition, message) {
  if (!condition) throw new Failure(message);
}

// --- the desktop program ------------------------------------------------------------------
function runDesktop(env, args) {
  const clean = Object.fromEntries(Object.entries(process.env).filter(([k]) => !/^(KRV_|SDL_|GAMEDECK_)/.test(k)));
  const run = spawnSync(options.program, args, {
    env: {
      ...clean,
      SDL_VIDEO_DRIVER: "offscreen",
      SDL_AUDIO_DRIVER: "dummy",
      SDL_RENDER_DRIVER: "software",
      SDL_FRAMEBUFFER_ACCELERATION: "0",
      ...env,
    },
    encoding: "utf8",
    timeout: 300000,
  });
  check(run.status === 0, `the desktop program ended with ${run.status}: ${run.stderr}`);
}

// A 32-bit capture's pixels as RGB rows from the top.
function bmpRgb(bytes) {
  const offset = bytes.readUInt32LE(10);
  const width = bytes.readInt32LE(18);
  const rawHeight = bytes.readInt32LE(22);
  const height = Math.abs(rawHeight);
  const rgb = Buffer.alloc(width * height * 3);
  for (let y = 0; y < height; y++) {
    const row = rawHeight > 0 ? height - 1 - y : y;
    for (let x = 0; x < width; x++) {
      const i = offset + (row * width + x) * 4;
      const o = (y * width + x) * 3;
      rgb[o] = bytes[i + 2];
      rgb[o + 1] = bytes[i + 1];
      rgb[o + 2] = bytes[i];
    }
  }
  return { width, height, rgb };
}

// --- the page -------------------------------------------------------------------------------
const browser = await puppeteer.launch({
  executablePath: options.chromium,
  headless: true,
  args: [
    "--disable-gpu",
    "--disable-quic",
    "--no-first-run",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
    // Chromium refuses to start as root with its sandbox on.
    ...(process.getuid?.() === 0 ? ["--no-sandbox"] : []),
  ],
});
const page = await browser.newPage();
await page.setViewport({ width: 800, height: 600, deviceScaleFactor: 1 });
const pageErrors = [];
// The page's own notes and the program's lines are never the browser's errors: an error
// on the console is a fault like an uncaught exception.
// It also lets a busy machine take its time: no wait of puppeteer's own is shorter than
// five minutes.
function watchErrors(target) {
  target.setDefaultTimeout(300000);
  target.setDefaultNavigationTimeout(300000);
  target.on("pageerror", (error) => pageErrors.push(error.message));
  target.on("console", (message) => {
    if (message.type() === "error") pageErrors.push(`console.error: ${message.text()}`);
  });
}
watchErrors(page);

function pageUrl(params, args) {
  const query = new URLSearchParams(params);
  for (const arg of args) query.append("krv_args", arg);
  return options.url + "?" + query.toString();
}

async function runPage(params, args, target = page) {
  await target.goto(pageUrl(params, args));
  await target.waitForFunction(() => window.krv && (krv.status === "exited" || krv.status === "error"), {
    timeout: 600000,
    polling: 200,
  });
  const result = await target.evaluate(() => ({ status: krv.status, code: krv.exitCode, log: krv.log.slice(-10) }));
  check(result.status === "exited" && result.code === 0, `the page's run ended ${result.status} ${result.code}: ${result.log.join("\n")}`);
}

const pageFile = async (file, target = page) => {
  const b64 = await target.evaluate((p) => krv.readFile(p), file);
  return b64 === null ? null : Buffer.from(b64, "base64");
};

// --- the session, once on each side ---------------------------------------------------------
const session = readSession(options.session);
const work = fs.mkdtempSync(path.join(os.tmpdir(), "krv-web-"));
const desktop = { captures: path.join(work, "kareler"), user: path.join(work, "user") };
fs.mkdirSync(desktop.captures);
fs.mkdirSync(desktop.user);
// Recorded, as a player's session is, for the high score's recording.
const common = {
  KRV_OTURUM: "1",
  KRV_SANAL_SAAT: "1",
  KRV_KAYIT_ARALIK: "1000",
  KRV_SENTEZ: "0",
  KRV_GIRDI: session.script,
  KRV_SURE: String(session.lengthMs),
  KRV_PENCERE: "640x480",
};

// The page's frames (krv_frames) and capture files against the desktop's captures in `dir`.
async function samePictures(dir, least, target = page) {
  const names = fs.readdirSync(dir).filter((n) => n.startsWith("kare_")).sort();
  const frames = await target.evaluate(() => krv.frames.map((f) => f.name));
  check(names.length >= least, `the desktop run captured only ${names.length} frames`);
  check(JSON.stringify(frames) === JSON.stringify(names), `the page captured ${frames.join(" ")}; the desktop ${names.join(" ")}`);
  for (let i = 0; i < names.length; i++) {
    const file = fs.readFileSync(path.join(dir, names[i]));
    const want = bmpRgb(file);
    const shown = await target.evaluate((k) => {
      const f = krv.frames[k];
      return { width: f.width, height: f.height, b64: krv.base64(f.pixels) };
    }, i);
    check(shown.width === 640 && shown.height === 480, `${names[i]}: the canvas is ${shown.width}x${shown.height}`);
    const rgba = Buffer.from(shown.b64, "base64");
    let differing = 0, first = "";
    for (let p = 0; p < 640 * 480; p++)
      for (let c = 0; c < 3; c++)
        if (rgba[p * 4 + c] !== want.rgb[p * 3 + c] && differing++ === 0)
          first = ` (first at ${p % 640},${Math.floor(p / 640)} channel ${c}: ${rgba[p * 4 + c]} against ${want.rgb[p * 3 + c]})`;
    check(differing === 0, `${names[i]}: ${differing} colour values of the canvas differ from the desktop's frame${first}`);
    const written = await pageFile("/kayit/" + names[i], target);
    check(written && written.equals(file), `${names[i]}: the page's capture file differs from the desktop's`);
  }
}

test("the replay session shows the desktop program's pictures, frame for frame", async () => {
  runDesktop(
    {
      ...common,
      KRV_KAYIT: desktop.captures,
      KRV_KAYIT_DIZIN: desktop.user,
      KRV_SES_KAYIT: path.join(work, "mix.f32"),
      KRV_MIDI_LOG: path.join(work, "midi.log"),
    },
    [options.game, ...session.switches],
  );
  await runPage(
    { ...common, KRV_KAYIT: "/kayit", KRV_SES_KAYIT: "/kayit/mix.f32", KRV_MIDI_LOG: "/kayit/midi.log", krv_frames: "1" },
    [STANDIN, ...session.switches],
  );
  await samePictures(desktop.captures, 40);
});

test("the session's sound and music log are the desktop program's", async () => {
  const mix = await pageFile("/kayit/mix.f32");
  const want = fs.readFileSync(path.join(work, "mix.f32"));
  check(mix && mix.length > 44100 * 8 * 40, `the page recorded ${mix ? mix.length : 0} bytes of sound`);
  let peak = 0;
  for (let i = 0; i + 4 <= mix.length; i += 4) peak = Math.max(peak, Math.abs(mix.readFloatLE(i)));
  check(peak > 0.05, `the page's recording is silent (peak ${peak})`);
  check(mix.equals(want), `the page's recording differs from the desktop's (${mix.length} and ${want.length} bytes)`);
  const log = await pageFile("/kayit/midi.log");
  check(log && log.equals(fs.readFileSync(path.join(work, "midi.log"))), "the page's music log differs from the desktop's");
});

test("the saves are the desktop program's and survive a reload", async () => {
  const before = {};
  for (const name of SAVES) {
    before[name] = await pageFile(`${USER}/${name}`);
    const want = fs.readFileSync(path.join(desktop.user, name));
    check(before[name] && before[name].equals(want), `${name}: the page saved other bytes than the desktop program`);
  }
  // A new start of the page that only asks for the program's version: nothing of the
  // saves is touched, and they must come back from the browser's storage.
  await runPage({}, ["--version"]);
  for (const name of SAVES) {
    const after = await pageFile(`${USER}/${name}`);
    check(after && after.equals(before[name]), `${name} did not survive the reload`);
  }
});

test("a high score made on the page remembers its recording as on the desktop, kept from the rotation, and it plays", async () => {
  // The replay session puts "Replay" into the table; both sides recorded it (KRV_OTURUM).
  const notes = (text) =>
    text
      .split("\n")
      .filter((line) => line)
      .map((line) => line.split("\t"));
  const desktopNotes = notes(fs.readFileSync(path.join(desktop.user, "rekor_oturumlari.txt"), "utf8"));
  const kept = await pageFile(`${USER}/rekor_oturumlari.txt`);
  check(kept !== null, "the page wrote no rekor_oturumlari.txt");
  const pageNotes = notes(kept.toString("utf8"));
  const entries = (list) => JSON.stringify(list.map(([score, name]) => [score, name]));
  check(pageNotes.length === 1 && entries(pageNotes) === entries(desktopNotes), `the page noted ${entries(pageNotes)}, the desktop ${entries(desktopNotes)}`);
  const desktopPath = desktopNotes[0][2];
  check(desktopPath.startsWith(path.join(desktop.user, "oturumlar", "rekor-")), `the desktop noted ${desktopPath}`);
  const pagePath = pageNotes[0][2];
  const name = pagePath.slice(`${USER}/oturumlar/`.length);
  check(pagePath === `${USER}/oturumlar/${name}` && /^rekor-\d{8}-\d{6}-\d+\.krvo$/.test(name), `the page noted ${pagePath}`);
  // The page's file system has no second names: the recording is there twice, the
  // rotating name and the kept one, and came back so from the browser's storage.
  const recording = await pageFile(pagePath);
  const rotating = await pageFile(`${USER}/oturumlar/oturum-${name.slice(6)}`);
  check(recording && rotating && recording.equals(rotating), `the kept recording (${recording ? recording.length : "none"}) is not the session's (${rotating ? rotating.length : "none"})`);
  // It plays to the session's pictures.
  const file = path.join(work, name);
  const replayed = path.join(work, "high-score-replayed");
  fs.writeFileSync(file, recording);
  fs.mkdirSync(replayed);
  runDesktop({ KRV_SANAL_SAAT: "1", KRV_KAYIT_ARALIK: "1000", KRV_PENCERE: "640x480", KRV_KAYIT: replayed }, [options.game, "--oturum-oynat", file]);
  const names = fs.readdirSync(desktop.captures).filter((n) => n.startsWith("kare_")).sort();
  const played = fs.readdirSync(replayed).filter((n) => n.startsWith("kare_")).sort();
  check(JSON.stringify(played) === JSON.stringify(names), `the kept recording played to ${played.length} captures, the session made ${names.length}`);
  for (const n of names) check(fs.readFileSync(path.join(replayed, n)).equals(fs.readFileSync(path.join(desktop.captures, n))), `the kept recording's ${n} differs`);
});

test("a session started in the same second as a recording of the page's (whose process id never changes) takes the next free name", async () => {
  const { context, fresh } = await freshPage(800, 600, 1);
  try {
    await fresh.goto(options.url + "?krv_args=--version");
    await waitOn(fresh, () => window.krv && krv.status === "exited", "the first start");
    // Every name of the next minute taken, by high scores' kept recordings (never rotated).
    const seeded = await fresh.evaluate(async (user) => {
      const two = (n) => String(n).padStart(2, "0");
      const names = [];
      FS.mkdirTree(user + "/oturumlar");
      for (let i = -1; i < 60; i++) {
        const d = new Date(Date.now() + i * 1000);
        const stem = `${d.getFullYear()}${two(d.getMonth() + 1)}${two(d.getDate())}-${two(d.getHours())}${two(d.getMinutes())}${two(d.getSeconds())}-42`;
        FS.writeFile(`${user}/oturumlar/rekor-${stem}.krvo`, "kept " + stem);
        names.push(stem);
      }
      await new Promise((resolve) => FS.syncfs(false, resolve));
      return names;
    }, USER);
    const query = new URLSearchParams({ KRV_SANAL_SAAT: "1", KRV_OTURUM: "1", KRV_SENTEZ: "0", KRV_SURE: "1000" });
    query.append("krv_args", STANDIN);
    await fresh.goto(options.url + "?" + query.toString());
    await waitOn(fresh, () => window.krv && krv.status === "exited", "the recorded session's end");
    const after = await fresh.evaluate(() => ({ code: krv.exitCode, names: FS.readdir("/libsdl/Korvan-Recomp/Korvan/oturumlar").filter((n) => n.endsWith(".krvo")) }));
    check(after.code === 0, `the session ended with ${after.code}`);
    const made = after.names.filter((n) => n.startsWith("oturum-"));
    check(made.length === 1 && seeded.some((stem) => made[0] === `oturum-${stem}_2.krvo`), `the session's recording is named ${made.join(" ")}`);
    for (const stem of seeded) {
      const kept = await fresh.evaluate((p) => krv.readFile(p), `${USER}/oturumlar/rekor-${stem}.krvo`);
      check(kept && Buffer.from(kept, "base64").toString() === "kept " + stem, `rekor-${stem}.krvo was written over or removed`);
    }
  } finally {
    await context.close();
  }
});

test("a continue taken in the page stays taken after a reload", async () => {
  // The session left a continue save: the start menu offers it first, Enter chooses it,
  // and the game that a click on the title starts takes it.
  const params = { KRV_SANAL_SAAT: "1", KRV_SENTEZ: "0", KRV_SURE: "7000", KRV_GIRDI: "1000:K0D;1050:U0D;3000:K20;3050:U20;5500:L;5550:l" };
  check((await pageFile(`${USER}/devam.ini`)) !== null, "no continue save to take");
  runDesktop({ ...params, KRV_KAYIT_DIZIN: desktop.user }, [options.game, ...session.switches]);
  check(!fs.existsSync(path.join(desktop.user, "devam.ini")), "the desktop program did not take its continue save");
  await runPage(params, [STANDIN, ...session.switches]);
  check((await pageFile(`${USER}/devam.ini`)) === null, "the page did not take its continue save");
  await runPage({}, ["--version"]);
  check((await pageFile(`${USER}/devam.ini`)) === null, "the taken continue save came back after a reload");
  check((await pageFile(`${USER}/tally.dat`)) !== null, "the high scores did not survive the reload");
});

// The root mean square of a stereo float recording between two times.
function rms(bytes, fromS, toS) {
  let sum = 0;
  let n = 0;
  for (let i = Math.floor(fromS * 44100) * 8; i + 8 <= Math.min(bytes.length, Math.floor(toS * 44100) * 8); i += 4) {
    const v = bytes.readFloatLE(i);
    sum += v * v;
    n++;
  }
  return n ? Math.sqrt(sum / n) : 0;
}

test("the music plays through the page's SoundFont synthesizer as on the desktop", async () => {
  // The session's start: the song of the screen after the start menu plays from 3.8 s
  // to 6.3 s with no effect over it. No synthesizer named: both fall back to the
  // General MIDI SoundFont, the desktop for want of a system synthesizer.
  const params = { KRV_SANAL_SAAT: "1", KRV_SURE: "6300", KRV_PENCERE: "640x480", KRV_GIRDI: session.script };
  const musicUser = path.join(work, "music-user");
  fs.mkdirSync(musicUser);
  runDesktop({ ...params, KRV_SES_KAYIT: path.join(work, "music.f32"), KRV_KAYIT_DIZIN: musicUser }, [
    options.game,
    ...session.switches,
  ]);
  await runPage({ ...params, KRV_SES_KAYIT: "/music.f32", KRV_KAYIT_DIZIN: "/music-user" }, [
    STANDIN,
    ...session.switches,
  ]);
  const log = await page.evaluate(() => krv.log.join("\n"));
  check(/SoundFont/.test(log), `the page did not say it plays the music through the SoundFont synthesizer:\n${log}`);
  const desktopRms = rms(fs.readFileSync(path.join(work, "music.f32")), 3.8, 6.2);
  const pageRms = rms((await pageFile("/music.f32")) || Buffer.alloc(0), 3.8, 6.2);
  check(desktopRms > 0.02, `the desktop program's song is silent (RMS ${desktopRms})`);
  check(Math.abs(pageRms - desktopRms) < 0.05 * desktopRms, `the page's song has RMS ${pageRms}, the desktop's ${desktopRms}`);
});

test("on the real clock the title's song plays through the page's synthesizer", async () => {
  // Enter leaves the start menu and Space the credits; the title's song starts then. The
  // page's sound runs once a click allowed it, so only the recording's end is measured.
  const query = new URLSearchParams({
    KRV_GIRDI: "1000:K0D;1050:U0D;3000:K20;3050:U20",
    KRV_SURE: "10000",
    KRV_MUS_IZ: "1",
    KRV_SES_KAYIT: "/real-clock.f32",
  });
  for (const arg of [STANDIN, "--pencere"]) query.append("krv_args", arg);
  await page.goto(options.url + "?" + query.toString());
  await waitAcrossReloads(() => window.krv && krv.shown > 0, "the first frame", 120000);
  await page.mouse.click(400, 300);
  await waitAcrossReloads(() => krv.status === "exited", "the run's end", 300000);
  const log = await page.evaluate(() => krv.log.join("\n"));
  check(/\] play /.test(log), `the title's song did not start:\n${log.slice(-800)}`);
  const recording = (await pageFile("/real-clock.f32")) || Buffer.alloc(0);
  const seconds = recording.length / 8 / 44100;
  check(seconds > 4, `the page recorded only ${seconds.toFixed(1)} s of sound`);
  const level = rms(recording, seconds - 3, seconds);
  check(level > 0.02, `the title's song is silent in the page (RMS ${level} over its last 3 s)`);
});

test("the first frame does not wait for the music's files; the song starts once the SoundFont is there", async () => {
  // The SoundFont's request is held until the title's song has started (silently), then
  // let through: the song must go on through the synthesizer from where it stands.
  let held = null;
  let heldSeen = false;
  const onRequest = (request) => {
    if (/\/soundfont\.[0-9a-f]+\.sf2$/.test(new URL(request.url()).pathname)) {
      held = request;
      heldSeen = true;
    } else {
      request.continue();
    }
  };
  await page.setRequestInterception(true);
  page.on("request", onRequest);
  try {
    const query = new URLSearchParams({
      KRV_GIRDI: "1000:K0D;1050:U0D;3000:K20;3050:U20",
      KRV_SURE: "12000",
      KRV_MUS_IZ: "1",
      KRV_SES_KAYIT: "/late-soundfont.f32",
    });
    for (const arg of [STANDIN, "--pencere"]) query.append("krv_args", arg);
    await page.goto(options.url + "?" + query.toString());
    await page.waitForFunction(() => window.krv && krv.shown > 0, { timeout: 120000, polling: 50 });
    await page.mouse.click(400, 300);
    await page.waitForFunction(() => krv.log.some((line) => /\] play /.test(line)), { timeout: 120000, polling: 50 });
    for (const until = Date.now() + 120000; !heldSeen && Date.now() < until; ) await new Promise((r) => setTimeout(r, 50));
    check(heldSeen && held, "the page did not ask for the SoundFont after its first frame");
    check((await page.evaluate(() => krv.soundFontMs)) === null, "the page had the SoundFont while its request was held");
    held.continue();
    await page.waitForFunction(() => krv.status === "exited", { timeout: 300000, polling: 200 });
    const log = await page.evaluate(() => krv.log.join("\n"));
    check(/through the SoundFont synthesizer/.test(log), `the program did not take the SoundFont that came late:\n${log.slice(-800)}`);
    const recording = (await pageFile("/late-soundfont.f32")) || Buffer.alloc(0);
    const seconds = recording.length / 8 / 44100;
    check(seconds > 4, `the page recorded only ${seconds.toFixed(1)} s of sound`);
    const level = rms(recording, seconds - 3, seconds);
    check(level > 0.02, `the song stayed silent after the SoundFont came (RMS ${level} over the last 3 s)`);
  } finally {
    page.off("request", onRequest);
    await page.setRequestInterception(false);
  }
});

test("the page's files carry their digest and are kept for ever; the page itself is asked for again", async () => {
  const pageResponse = await fetch(options.url);
  check(pageResponse.headers.get("cache-control") === "no-cache", `the page is served with ${pageResponse.headers.get("cache-control")}`);
  // The names the page refers to, and those its scripts refer to in turn.
  const names = new Set();
  const pending = [await pageResponse.text()];
  const base = new URL(".", options.url);
  const kinds = new Set();
  while (pending.length) {
    const text = pending.pop();
    for (const m of text.matchAll(/["']([\w.-]+\.([0-9a-f]{12})\.(js|wasm|data|sf2|png))["']/g)) {
      if (names.has(m[1])) continue;
      names.add(m[1]);
      kinds.add(m[3]);
      const response = await fetch(new URL(m[1], base));
      check(response.ok, `${m[1]}: ${response.status}`);
      const cache = response.headers.get("cache-control");
      check(cache === "public, max-age=31536000, immutable", `${m[1]} is served with ${cache}`);
      const bytes = Buffer.from(await response.arrayBuffer());
      const digest = createHash("sha256").update(bytes).digest("hex").slice(0, 12);
      check(digest === m[2], `${m[1]} holds content of digest ${digest}`);
      if (m[3] === "js") pending.push(bytes.toString("utf8"));
    }
  }
  for (const kind of ["js", "wasm", "data", "sf2"]) check(kinds.has(kind), `no .${kind} file named by its digest (${[...names].join(", ")})`);
});

// This headless browser lets any page play sound at once (and counts its own navigation
// as the user's activation); a player's browser holds sound back until a press on the
// page. So does this stand-in, installed before the page.
function holdSoundUntilGesture() {
  let pressed = false;
  for (const type of ["pointerdown", "mousedown", "keydown", "touchstart"])
    window.addEventListener(type, (event) => (pressed = pressed || event.isTrusted), { capture: true });
  const Real = window.AudioContext;
  class Held extends Real {
    constructor(...args) {
      super(...args);
      super.suspend();
    }
    resume() {
      return pressed ? super.resume() : Promise.resolve();
    }
  }
  window.AudioContext = Held;
  window.webkitAudioContext = Held;
}

// A fresh profile (a browser remembers a site's gestures) with the screen of the page's
// size, at `dpr` device pixels per CSS pixel.
async function freshPage(width, height, dpr) {
  const context = await browser.createBrowserContext();
  const fresh = await context.newPage();
  watchErrors(fresh);
  await fresh.evaluateOnNewDocument(holdSoundUntilGesture);
  await setScreen(fresh, width, height, dpr);
  await fresh.bringToFront();
  return { context, fresh };
}
async function setScreen(target, width, height, dpr) {
  await target.setViewport({ width, height, deviceScaleFactor: dpr });
  const session = await target.createCDPSession();
  await session.send("Emulation.setDeviceMetricsOverride", {
    width,
    height,
    deviceScaleFactor: dpr,
    mobile: false,
    screenWidth: width,
    screenHeight: height,
  });
}
// Waits until `count` more frames were shown: the page's own pace, not a fixed time.
async function frames(target, count) {
  const now = await target.evaluate(() => krv.shown);
  await target.waitForFunction((n) => krv.shown >= n, { timeout: 120000, polling: 50 }, now + count);
}

test("the canvas holds CSS pixels and follows the page; the first click wakes the sound and full screen; F11 toggles it", async () => {
  // The game's own default is full screen; a browser allows it, and sound, only after a
  // player's gesture on the page. Two device pixels per CSS pixel: the canvas keeps the
  // page's CSS size and the browser scales it.
  const { context, fresh } = await freshPage(800, 600, 2);
  try {
    await fresh.goto(options.url + "?KRV_SENTEZ=0");
    await fresh.waitForFunction(() => window.krv && krv.shown > 30, { timeout: 120000, polling: 100 });
    const state = () =>
      fresh.evaluate(() => ({
        audio: Module.SDL3 && Module.SDL3.audioContext ? Module.SDL3.audioContext.state : "none",
        full: !!document.fullscreenElement,
      }));
    const before = await state();
    check(!before.full && before.audio === "suspended", `before any click: ${JSON.stringify(before)}`);
    const canvasSize = () => fresh.evaluate(() => [canvas.width, canvas.height].join("x"));
    check((await canvasSize()) === "800x600", `the canvas is ${await canvasSize()} in an 800x600 page at 2 device pixels`);
    // The canvas is the window the program lays its picture out in: it follows the page.
    await setScreen(fresh, 1024, 640, 2);
    await fresh.waitForFunction(() => canvas.width === 1024 && canvas.height === 640, { timeout: 120000, polling: 100 });
    await setScreen(fresh, 800, 600, 2);
    await fresh.waitForFunction(() => canvas.width === 800 && canvas.height === 600, { timeout: 120000, polling: 100 });
    await fresh.mouse.click(400, 300);
    await fresh.waitForFunction(
      () => Module.SDL3.audioContext.state === "running" && !!document.fullscreenElement && document.pointerLockElement === canvas,
      { timeout: 120000, polling: 100 },
    );
    // F11 is the game's: out of full screen and in again, each staying so.
    await fresh.keyboard.press("F11");
    await fresh.waitForFunction(() => !document.fullscreenElement, { timeout: 120000, polling: 50 });
    await frames(fresh, 30);
    check(!(await state()).full, "full screen came back after F11 left it");
    await fresh.keyboard.press("F11");
    await fresh.waitForFunction(() => !!document.fullscreenElement, { timeout: 120000, polling: 50 });
    await frames(fresh, 30);
    check((await state()).full, "full screen did not stay after F11 took it");
    // Leaving it as the browser's Escape does, then the page's own button in and out.
    await fresh.evaluate(() => document.exitFullscreen());
    await fresh.waitForFunction(() => !document.fullscreenElement, { timeout: 120000, polling: 100 });
    await fresh.click("#fullscreen");
    await fresh.waitForFunction(() => !!document.fullscreenElement, { timeout: 120000, polling: 100 });
    await fresh.click("#fullscreen");
    await fresh.waitForFunction(() => !document.fullscreenElement, { timeout: 120000, polling: 100 });
    check((await state()).audio === "running", "the sound stopped on leaving full screen");
  } finally {
    await context.close();
  }
});

test("the canvas gets only what changed, and the whole picture again once its size was set", async () => {
  // The start menu changes only in a band at its top: the page puts on the canvas only
  // the parts that changed, not whole frames. A size set on the canvas, even its own,
  // clears it; the next frame puts all of it.
  const { context, fresh } = await freshPage(800, 600, 1);
  try {
    const query = new URLSearchParams({ KRV_SENTEZ: "0" });
    for (const arg of [STANDIN, "--pencere"]) query.append("krv_args", arg);
    await fresh.evaluateOnNewDocument(() => {
      window.putArea = 0;
      const put = CanvasRenderingContext2D.prototype.putImageData;
      CanvasRenderingContext2D.prototype.putImageData = function (image, x, y, ...dirty) {
        window.putArea += dirty.length === 4 ? dirty[2] * dirty[3] : image.width * image.height;
        return put.call(this, image, x, y, ...dirty);
      };
    });
    await fresh.goto(options.url + "?" + query.toString());
    await fresh.waitForFunction(() => window.krv && krv.shown > 30, { timeout: 120000, polling: 100 });
    // The canvas's pixels that are not opaque.
    await fresh.evaluate(() => {
      window.clearPixels = () => {
        const copy = document.createElement("canvas");
        copy.width = canvas.width;
        copy.height = canvas.height;
        const context = copy.getContext("2d");
        context.drawImage(canvas, 0, 0);
        const pixels = context.getImageData(0, 0, copy.width, copy.height).data;
        let clear = 0;
        for (let i = 3; i < pixels.length; i += 4) if (pixels[i] !== 255) clear++;
        return clear;
      };
    });
    const clearPixels = () => fresh.evaluate(() => window.clearPixels());
    check((await clearPixels()) === 0, "the picture on the canvas is not opaque");
    const before = await fresh.evaluate(() => [window.putArea, krv.shown]);
    await frames(fresh, 30);
    const after = await fresh.evaluate(() => [window.putArea, krv.shown]);
    const perFrame = (after[0] - before[0]) / (after[1] - before[1]);
    check(perFrame < (800 * 600) / 2, `the start menu put ${perFrame.toFixed(0)} pixels a frame on the canvas`);
    // (In one turn of the page: no frame comes between.)
    const cleared = await fresh.evaluate(() => {
      canvas.width = canvas.width;
      return window.clearPixels();
    });
    check(cleared > 0, "setting the canvas's size did not clear it");
    await frames(fresh, 3);
    const left = await clearPixels();
    check(left === 0, `${left} pixels of the canvas stayed clear after its size was set`);
  } finally {
    await context.close();
  }
});

test("the game's pointer follows the mouse before the first click, which presses nothing", async () => {
  // The start menu puts the pointer on its first button (start the game); the mouse
  // moves it down onto the last (quit). The first click only wakes the page; the
  // second quits.
  const { context, fresh } = await freshPage(800, 600, 1);
  try {
    const query = new URLSearchParams({ KRV_SENTEZ: "0" });
    for (const arg of [STANDIN, "--pencere"]) query.append("krv_args", arg);
    await fresh.goto(options.url + "?" + query.toString());
    await fresh.waitForFunction(() => window.krv && krv.shown > 30, { timeout: 120000, polling: 100 });
    await fresh.mouse.move(400, 300);
    await frames(fresh, 5);
    await fresh.mouse.move(400, 350, { steps: 5 }); // 40 of the game's pixels down
    await frames(fresh, 5);
    await fresh.mouse.click(400, 350);
    await frames(fresh, 60);
    check((await fresh.evaluate(() => krv.status)) === "running", "the first click pressed a button");
    await fresh.mouse.click(400, 350);
    await fresh.waitForFunction(() => krv.status === "exited", { timeout: 120000, polling: 100 });
    check((await fresh.evaluate(() => krv.exitCode)) === 0, "the second click did not quit the program");
  } finally {
    await context.close();
  }
});

test("the panel stays off the picture and shows only letters the system's fonts have", async () => {
  // The picture is 4:3 in the middle of the page; the panel goes beside it.
  for (const [width, height, dpr] of [
    [1280, 800, 1],
    [844, 390, 3],
    [600, 900, 2],
  ]) {
    const { context, fresh } = await freshPage(width, height, dpr);
    try {
      await fresh.goto(options.url + "?KRV_SENTEZ=0");
      await fresh.waitForFunction(() => window.krv && krv.shown > 0, { timeout: 120000, polling: 100 });
      const seen = await fresh.evaluate(() => {
        const scale = Math.min(innerWidth / 640, innerHeight / 480);
        const picture = { x: (innerWidth - 640 * scale) / 2, y: (innerHeight - 480 * scale) / 2, w: 640 * scale, h: 480 * scale };
        const box = document.getElementById("panel").getBoundingClientRect();
        const overlap =
          box.left < picture.x + picture.w && box.right > picture.x && box.top < picture.y + picture.h && box.bottom > picture.y;
        return { overlap, box: [box.left, box.top, box.width, box.height].map(Math.round).join(","), text: document.getElementById("panel").innerText };
      });
      check(!seen.overlap, `${width}x${height}: the panel (${seen.box}) covers the picture`);
      const foreign = [...seen.text].filter((c) => c.codePointAt(0) > 0x17f);
      check(foreign.length === 0, `${width}x${height}: the panel shows ${foreign.join(" ")}, which common fonts lack`);
    } finally {
      await context.close();
    }
  }
});

test("a save the browser's storage refuses is said as an input/output error, in the game and on the page", async () => {
  // The storage takes no writes: every save the program makes fails; a game is started,
  // and the ESC menu's save-and-quit is chosen.
  const { context, fresh } = await freshPage(800, 600, 1);
  try {
    await fresh.evaluateOnNewDocument(() => {
      let module;
      Object.defineProperty(window, "Module", {
        configurable: true,
        get: () => module,
        set: (value) => {
          if (value === module) return;
          module = value;
          value.preRun.push(() => {
            const real = FS.syncfs.bind(FS);
            FS.syncfs = (populate, callback) =>
              populate === true ? real(true, callback) : setTimeout(() => callback(new Error("QuotaExceededError")), 0);
          });
        },
      });
    });
    const query = new URLSearchParams({
      KRV_SANAL_SAAT: "1",
      KRV_SENTEZ: "0",
      KRV_SURE: "9000",
      KRV_GIRDI: "1000:K0D;1050:U0D;3000:K20;3050:U20;5500:L;5550:l;7000:K1B;7200:K28;7400:K0D",
    });
    for (const arg of [STANDIN, ...session.switches]) query.append("krv_args", arg);
    await fresh.goto(options.url + "?" + query.toString());
    await fresh.waitForFunction(() => window.krv && krv.status === "exited" && /Korvan RE/.test(document.getElementById("status").textContent), {
      timeout: 300000,
      polling: 100,
    });
    const seen = await fresh.evaluate(() => ({ log: krv.log.join("\n"), text: document.getElementById("status").textContent }));
    check(/devam\.ini: I\/O error/.test(seen.log), `the refused save was not said as an I/O error:\n${seen.log.slice(-600)}`);
    check(
      /depolama alanı kaydı almadı/.test(seen.text) && /refused the save/.test(seen.text),
      `the page did not say, in both languages, that the save was refused: ${seen.text}`,
    );
  } finally {
    await context.close();
  }
});

test("the loading shows its progress, and a copy chosen meanwhile is prepared once the page is up", async () => {
  // A slow link keeps the page loading long enough to see the bar and choose a file.
  const { context, fresh } = await freshPage(800, 600, 1);
  try {
    const network = await fresh.createCDPSession();
    await network.send("Network.enable");
    await network.send("Network.emulateNetworkConditions", { offline: false, latency: 20, downloadThroughput: 2e5, uploadThroughput: 2e5 });
    const encodings = {};
    fresh.on("response", (response) => {
      // Named without the content's digest the build puts in each name.
      const name = new URL(response.url()).pathname.replace(/^.*\//, "").replace(/\.[0-9a-f]{12}(\.\w+)$/, "$1");
      encodings[name] = response.headers()["content-encoding"] || "none";
    });
    await fresh.goto(options.url + "?KRV_SENTEZ=0", { waitUntil: "domcontentloaded" });
    await fresh.waitForFunction(() => window.krv && krv.loaded > 0 && krv.status === "loading", { timeout: 120000, polling: 50 });
    const shown = await fresh.evaluate(() => ({ bar: !document.getElementById("progress").hidden, value: document.getElementById("progress").value, text: document.getElementById("status").textContent }));
    check(shown.bar && shown.value > 0, `no progress bar while loading: ${JSON.stringify(shown)}`);
    check(/\d+\.\d \/ \d+\.\d MB/.test(shown.text), `the loading does not say how much is loaded: ${shown.text}`);
    // The data and the program come compressed as the build made them.
    const compressed = ["korvan.data", "korvan.wasm", "korvan.js"];
    for (const until = Date.now() + 120000; Date.now() < until && !compressed.every((n) => n in encodings); )
      await new Promise((r) => setTimeout(r, 50));
    for (const name of compressed)
      check(encodings[name] === "gzip", `${name} came with encoding ${encodings[name]}`);
    await (await fresh.$("#own-game")).uploadFile(options.zip);
    check((await fresh.evaluate(() => krv.status)) === "loading", "the page was no longer loading when the copy was chosen");
    await network.send("Network.emulateNetworkConditions", { offline: false, latency: 0, downloadThroughput: -1, uploadThroughput: -1 });
    const until = Date.now() + 300000;
    let ready = false;
    while (!ready && Date.now() < until) {
      try {
        ready = await fresh.evaluate(() => window.krv && krv.status === "running" && localStorage.getItem("krv-own") === "1");
      } catch (e) {
        // between two documents
      }
      if (!ready) await new Promise((r) => setTimeout(r, 200));
    }
    check(ready, "the copy chosen while the page loaded was not prepared and played");
    check((await fresh.evaluate(() => document.getElementById("progress").hidden)), "the progress bar stayed after the loading");
  } finally {
    await context.close();
  }
});

// Polls `probe` in the page until it answers true, across the page's own reloads.
async function waitAcrossReloads(probe, what, timeoutMs = 300000) {
  const until = Date.now() + timeoutMs;
  while (Date.now() < until) {
    try {
      if (await page.evaluate(probe)) return;
    } catch (e) {
      // the page is between two documents
    }
    await new Promise((r) => setTimeout(r, 200));
  }
  throw new Failure(`timed out waiting for ${what}`);
}

test("a player's own copy, chosen as a zip, is prepared in the page and played", async () => {
  await page.goto(options.url + "?KRV_SENTEZ=0");
  await waitAcrossReloads(() => window.krv && krv.status === "running", "the stand-in copy to start");
  // Something that is no game: the preparation refuses it, the page says so and stays;
  // the page sets its message once the storage has been written, so the test waits for
  // that message itself.
  const junk = path.join(work, "not-a-game.zip");
  fs.writeFileSync(junk, Buffer.from("PK\x03\x04 this is no archive of a game"));
  await (await page.$("#own-game")).uploadFile(junk);
  await waitAcrossReloads(
    () =>
      window.krv &&
      krv.status === "exited" &&
      !localStorage.getItem("krv-prepare") &&
      document.getElementById("status").textContent !== "Hazırlanıyor… / Preparing…",
    "the page's message on the junk file",
  );
  const refused = await page.evaluate(() => ({
    code: krv.exitCode,
    own: localStorage.getItem("krv-own"),
    text: document.getElementById("status").textContent,
    lines: document.getElementById("status").innerText.split("\n"),
    uploads: FS.readdir("/libsdl/upload").filter((n) => n !== "." && n !== ".."),
  }));
  check(refused.code !== 0, "the preparation of a junk file reported success");
  check(refused.own === null, "the page plays a copy it could not prepare");
  // One sentence in each language, on lines of their own: what was wrong and what to
  // choose; never the launcher's own lines, nor a folder, which the page cannot take.
  check(refused.lines.length === 2, `the refusal is not one line in each language: ${JSON.stringify(refused.lines)}`);
  check(/Korvan 1\.07 ya da 1\.09 bulunamadı; .*zip.*seçin\.$/.test(refused.lines[0]), `the Turkish refusal: ${refused.lines[0]}`);
  check(/No Korvan 1\.07 or 1\.09 was found in this file; choose .*zip.*\.$/.test(refused.lines[1]), `the English refusal: ${refused.lines[1]}`);
  check(!/progress|wrong-input|folder|klasör/i.test(refused.text), `the refusal shows the launcher's lines or asks for a folder: ${refused.text}`);
  check(refused.uploads.length === 0, `the refused file stays in the browser's storage: ${refused.uploads.join(" ")}`);

  await (await page.$("#own-game")).uploadFile(options.zip);
  // The page keeps the file, starts again to prepare it, and once more to play it.
  await waitAcrossReloads(
    () => window.krv && krv.status === "running" && localStorage.getItem("krv-own") === "1" && !localStorage.getItem("krv-prepare"),
    "the prepared copy to start",
  );
  const prepared = await pageFile("/libsdl/launcher/game/KORVAN.EXE");
  check(prepared && prepared.equals(fs.readFileSync(path.join(options.game, "KORVAN.EXE"))), "the prepared game folder has no KORVAN.EXE of the chosen copy");
  await waitAcrossReloads(() => krv.shown > 0, "the prepared copy's first frame", 120000);
  const uploads = await page.evaluate(() => FS.readdir("/libsdl/upload").filter((n) => n !== "." && n !== ".."));
  check(uploads.length === 0, `the uploaded file stays in the browser's storage beside the prepared copy: ${uploads.join(" ")}`);
  // The stand-in button goes back to the free copy, which keeps the prepared one.
  await page.click("#standin");
  await waitAcrossReloads(() => window.krv && krv.status === "running" && localStorage.getItem("krv-own") === null, "the stand-in copy to start again");
  check((await page.evaluate(() => Module.arguments[0])) === STANDIN, "the page did not go back to the stand-in copy");
  // The remove button takes the prepared copy out of the browser's storage.
  check((await pageFile("/libsdl/launcher/game/KORVAN.EXE")) !== null, "the stand-in button removed the prepared copy");
  const reloaded = page.waitForNavigation();
  await page.click("#remove-own");
  await reloaded;
  await waitAcrossReloads(() => window.krv && krv.status === "running", "the page to start again");
  check((await pageFile("/libsdl/launcher/game/KORVAN.EXE")) === null, "the prepared copy is still in the browser's storage");
  check(await page.evaluate(() => document.getElementById("remove-own").hidden), "the remove button stays with no copy to remove");
});

// Polls `probe` in `target` until it answers true, across its reloads.
async function waitOn(target, probe, what, timeoutMs = 300000) {
  const until = Date.now() + timeoutMs;
  while (Date.now() < until) {
    try {
      if (await target.evaluate(probe)) return;
    } catch (e) {
      // between two documents
    }
    await new Promise((r) => setTimeout(r, 200));
  }
  throw new Failure(`timed out waiting for ${what}`);
}

test("a session on the page is recorded, offered as a download, and plays back the same, on the desktop and chosen on the page", async () => {
  const downloads = path.join(work, "downloads");
  const replayed = path.join(work, "replayed");
  fs.mkdirSync(downloads);
  fs.mkdirSync(replayed);
  const context = await browser.createBrowserContext({ downloadBehavior: { policy: "allow", downloadPath: downloads } });
  const fresh = await context.newPage();
  watchErrors(fresh);
  try {
    await setScreen(fresh, 800, 600, 1);
    // A player's session is recorded; here one in virtual time, which a recording is too
    // when asked for: the start menu, the credits, the title and a serve.
    const shown = { KRV_SANAL_SAAT: "1", KRV_SENTEZ: "0", KRV_PENCERE: "640x480", KRV_KAYIT: "/kayit", KRV_KAYIT_ARALIK: "1000" };
    const query = new URLSearchParams({
      ...shown,
      KRV_OTURUM: "1",
      KRV_SURE: "8000",
      KRV_GIRDI: "1000:K0D;1050:U0D;3000:K20;3050:U20;5500:L;5550:l;6500:M500,300",
      krv_frames: "1",
    });
    for (const arg of [STANDIN, ...session.switches]) query.append("krv_args", arg);
    await fresh.goto(options.url + "?" + query.toString());
    await waitOn(fresh, () => window.krv && krv.status === "exited", "the recorded session's end");
    const run = await fresh.evaluate(() => ({ code: krv.exitCode, frames: krv.frames.map((f) => f.name), recordings: krv.recordings() }));
    check(run.code === 0 && run.frames.length >= 8, `the session ended ${run.code} with ${run.frames.length} captures`);
    check(run.recordings.length === 1, `the per-user folder holds ${run.recordings.length} recordings`);
    const recording = run.recordings[0];
    check(/^oturum-\d{8}-\d{6}-\d+\.krvo$/.test(recording.name), `the recording is named ${recording.name}`);
    check(recording.path.startsWith(USER + "/oturumlar/"), `the recording is at ${recording.path}`);
    const kept = await fresh.evaluate((p) => krv.readFile(p), recording.path);
    const inFolder = Buffer.from(kept, "base64");
    // The browser's storage has it whole at the session's end (the page's own file store,
    // read as it is kept, before anything else of the page writes it).
    const inStorage = await fresh.evaluate(
      (p) =>
        new Promise((resolve) => {
          const open = indexedDB.open("/libsdl");
          open.onerror = () => resolve(null);
          open.onsuccess = () => {
            const read = open.result.transaction("FILE_DATA").objectStore("FILE_DATA").get(p);
            read.onsuccess = () => resolve(read.result && read.result.contents ? krv.base64(new Uint8Array(read.result.contents)) : null);
            read.onerror = () => resolve(null);
          };
        }),
      recording.path,
    );
    check(inStorage === kept, `the browser's storage holds ${inStorage ? Buffer.from(inStorage, "base64").length : 0} of the recording's ${inFolder.length} bytes`);

    // The panel's list: the name and the date, and a link that downloads it.
    await fresh.click("#recordings");
    const listed = await fresh.evaluate(() => [...document.querySelectorAll("#recording-list li")].map((li) => li.textContent));
    const year = String(new Date().getFullYear());
    check(listed.length === 1 && listed[0].includes(recording.name) && listed[0].includes(year), `the list shows ${JSON.stringify(listed)}`);
    await fresh.click("#recording-list a");
    const file = path.join(downloads, recording.name);
    for (const until = Date.now() + 60000; !fs.existsSync(file) && Date.now() < until; ) await new Promise((r) => setTimeout(r, 100));
    check(fs.existsSync(file), `nothing was downloaded: ${fs.readdirSync(downloads).join(" ")}`);
    check(fs.readFileSync(file).equals(inFolder), "the downloaded file differs from the one in the per-user folder");

    // The desktop program plays the download to the page's pictures, byte for byte.
    runDesktop({ ...shown, KRV_KAYIT: replayed }, [options.game, "--oturum-oynat", file]);
    const names = fs.readdirSync(replayed).filter((n) => n.startsWith("kare_")).sort();
    check(JSON.stringify(names) === JSON.stringify(run.frames), `the desktop's playback captured ${names.join(" ")}; the page ${run.frames.join(" ")}`);
    const samePictures = async (what) => {
      for (const name of names) {
        const shot = await fresh.evaluate((p) => krv.readFile(p), "/kayit/" + name);
        check(shot && Buffer.from(shot, "base64").equals(fs.readFileSync(path.join(replayed, name))), `${what}: ${name} differs`);
      }
    };
    await samePictures("the desktop's playback");

    // Chosen on the page, the file plays there: the page starts again and plays it.
    const choose = async (chosen) => {
      await fresh.evaluate(() => (window.krvBefore = true));
      await (await fresh.$("#play-recording")).uploadFile(chosen);
    };
    await choose(file);
    await waitOn(fresh, () => window.krv && !window.krvBefore && Module.arguments.includes("--oturum-oynat") && krv.status === "exited", "the chosen recording's end");
    const played = await fresh.evaluate(() => ({ code: krv.exitCode, frames: krv.frames.map((f) => f.name), text: document.getElementById("status").textContent }));
    check(played.code === 0, `the page's playback ended with ${played.code}: ${played.text}`);
    check(JSON.stringify(played.frames) === JSON.stringify(names), `the page's playback captured ${played.frames.join(" ")}`);
    await samePictures("the page's playback");
    check(/The recording has ended/.test(played.text), `the page said: ${played.text}`);
    // The recording came back from the browser's storage, and the playback is no session of its own.
    const after = await fresh.evaluate(() => krv.recordings());
    check(after.length === 1 && after[0].name === recording.name, `after the reload the per-user folder holds ${JSON.stringify(after)}`);
    const stored = await fresh.evaluate((p) => krv.readFile(p), recording.path);
    check(stored === kept, "the recording in the browser's storage differs from the one the session wrote");
    check((await fresh.evaluate(() => FS.readdir("/libsdl/play").length)) === 2, "the chosen file stays in the browser's storage");

    // Refused, with the desktop's own line: a recording made with another game file, and
    // a file that is no recording.
    const otherGame = path.join(work, "other-game");
    fs.cpSync(options.game, otherGame, { recursive: true });
    fs.appendFileSync(path.join(otherGame, "NOTES.TXT"), "changed\n");
    fs.mkdirSync(path.join(work, "other-user"));
    fs.mkdirSync(path.join(work, "refusal-user"));
    const otherFile = path.join(work, "other-game.krvo");
    runDesktop({ KRV_SANAL_SAAT: "1", KRV_SENTEZ: "0", KRV_SURE: "500", KRV_KAYIT_DIZIN: path.join(work, "other-user") }, [otherGame, "--oturum-kaydet", otherFile]);
    const junkFile = path.join(work, "junk.krvo");
    fs.writeFileSync(junkFile, "KRVOTRM\nnot really");
    for (const [what, chosen, line] of [
      ["another game file", otherFile, /^Korvan: oturum kaydı oynatılamaz \/ the recording cannot be played: the game file NOTES\.TXT differs from the one it was recorded with$/],
      ["no recording", junkFile, /^Korvan: oturum kaydı oynatılamaz \/ the recording cannot be played: \/libsdl\/play\/junk\.krvo: .+$/],
    ]) {
      const clean = Object.fromEntries(Object.entries(process.env).filter(([k]) => !/^(KRV_|SDL_|GAMEDECK_)/.test(k)));
      const desktop = spawnSync(options.program, [options.game, "--oturum-oynat", chosen], {
        env: { ...clean, KRV_SANAL_SAAT: "1", KRV_KAYIT_DIZIN: path.join(work, "refusal-user"), SDL_VIDEO_DRIVER: "offscreen", SDL_AUDIO_DRIVER: "dummy" },
        encoding: "utf8",
        timeout: 60000,
      });
      const desktopLine = desktop.stderr.trim().split("\n").pop();
      check(desktop.status === 1 && desktopLine.startsWith("Korvan: oturum kaydı oynatılamaz"), `${what}: the desktop said ${desktop.stderr}`);
      await choose(chosen);
      await waitOn(fresh, () => window.krv && !window.krvBefore && Module.arguments.includes("--oturum-oynat") && krv.status === "exited", `${what}: the refusal`);
      const refused = await fresh.evaluate(() => ({ code: krv.exitCode, lines: document.getElementById("status").innerText.split("\n") }));
      check(refused.code === 1 && line.test(refused.lines[0]), `${what}: the page said ${JSON.stringify(refused.lines)}`);
      // The same words as the desktop's, where no path of the page's own is in them.
      if (!/\/libsdl\//.test(refused.lines[0])) check(refused.lines[0] === desktopLine, `${what}: the desktop said ${desktopLine}`);
    }
  } finally {
    await context.close();
  }
});

// The page makes the filtered picture with its own inner loop (wasm SIMD, four pixels a
// step), the desktop here with its widest: the same bytes, through the start menu, the
// title and the first serves. Both start from nothing saved (a fresh profile for the page).
test("with the CRT filter the page's pictures are the desktop's, frame for frame", async () => {
  const dir = path.join(work, "kareler-crt"), user = path.join(work, "user-crt");
  fs.mkdirSync(dir);
  fs.mkdirSync(user);
  const crt = { ...common, KRV_CRT: "1", KRV_SURE: "9000" };
  runDesktop({ ...crt, KRV_KAYIT: dir, KRV_KAYIT_DIZIN: user }, [options.game, ...session.switches]);
  const { context, fresh } = await freshPage(800, 600, 1);
  try {
    await runPage({ ...crt, KRV_KAYIT: "/kayit", krv_frames: "1" }, [STANDIN, ...session.switches], fresh);
    await samePictures(dir, 8, fresh);
  } finally {
    await context.close();
  }
});

// The page's captures of its last run (names and bytes), from `folder`.
async function pageCaptures(target, folder) {
  return target.evaluate((f) => {
    let names = [];
    try {
      names = FS.readdir(f).filter((n) => n.startsWith("kare_")).sort();
    } catch (e) {
      /* none */
    }
    return names.map((name) => ({ name, b64: krv.readFile(f + "/" + name) }));
  }, folder);
}

test("a recording watched on the page's real clock: Space pauses, the right arrow speeds it up, Escape ends, and the player's input changes nothing", async () => {
  const { context, fresh } = await freshPage(800, 600, 1);
  try {
    // A player's session on the real clock, recorded as every one is: the start menu, the
    // credits, the title and a serve, then the game left standing for 3 s (as when its
    // window loses the focus: no frames) until a click brings it back.
    const lengthMs = 12500;
    const [stillFrom, stillTo] = [6000, 9000];
    const live = new URLSearchParams({
      KRV_SENTEZ: "0",
      KRV_PENCERE: "640x480",
      KRV_SURE: String(lengthMs),
      KRV_GIRDI: `1000:K0D;1050:U0D;3000:K20;3050:U20;4000:L;4050:l;5000:M500,300;${stillFrom}:G;${stillTo}:L;${stillTo + 50}:l;10000:M100,300;11000:M600,300`,
    });
    for (const arg of [STANDIN, ...session.switches]) live.append("krv_args", arg);
    await fresh.goto(options.url + "?" + live.toString());
    await waitOn(fresh, () => window.krv && krv.status === "exited", "the live session's end");
    const recorded = await fresh.evaluate(() => ({ code: krv.exitCode, recordings: krv.recordings() }));
    check(recorded.code === 0 && recorded.recordings.length === 1, `the live session ended ${recorded.code} with ${JSON.stringify(recorded.recordings)}`);
    const recording = recorded.recordings[0].path;
    const bytes = Buffer.from(await fresh.evaluate((p) => krv.readFile(p), recording), "base64");

    // What it gives played as fast as it goes, on the page and on the desktop: the same.
    const playOnPage = async (params) => {
      const query = new URLSearchParams({ KRV_PENCERE: "640x480", KRV_KAYIT_ARALIK: "500", krv_frames: "1", ...params });
      for (const arg of [STANDIN, "--oturum-oynat", recording]) query.append("krv_args", arg);
      await fresh.goto(options.url + "?" + query.toString());
    };
    await playOnPage({ KRV_SANAL_SAAT: "1", KRV_KAYIT: "/kayit" });
    await waitOn(fresh, () => window.krv && krv.status === "exited", "the playback in virtual time");
    const fast = await fresh.evaluate(() => ({ code: krv.exitCode, log: krv.log.join("\n") }));
    check(fast.code === 0 && !/out of step/.test(fast.log), `the playback in virtual time ended ${fast.code}: ${fast.log.slice(-600)}`);
    const reference = await pageCaptures(fresh, "/kayit");
    check(reference.length >= 15, `the playback in virtual time captured ${reference.length} frames`);
    const file = path.join(work, "watched.krvo");
    const onDesktop = path.join(work, "watched-desktop");
    fs.writeFileSync(file, bytes);
    fs.mkdirSync(onDesktop);
    runDesktop({ KRV_SANAL_SAAT: "1", KRV_PENCERE: "640x480", KRV_KAYIT: onDesktop, KRV_KAYIT_ARALIK: "500" }, [options.game, "--oturum-oynat", file]);
    const desktopNames = fs.readdirSync(onDesktop).filter((n) => n.startsWith("kare_")).sort();
    check(JSON.stringify(desktopNames) === JSON.stringify(reference.map((c) => c.name)), `the desktop's playback captured ${desktopNames.join(" ")}; the page's ${reference.map((c) => c.name).join(" ")}`);
    for (const c of reference)
      check(fs.readFileSync(path.join(onDesktop, c.name)).equals(Buffer.from(c.b64, "base64")), `the desktop's playback: ${c.name} differs`);

    // Watched on the real clock, with the player's mouse and keys on the page throughout.
    await playOnPage({ KRV_KAYIT: "/izle" });
    await waitOn(fresh, () => window.krv && krv.watchSpeed === 1 && krv.shown > 0, "the watched playback's start");
    const stray = async () => {
      await fresh.mouse.click(200, 200);
      await fresh.mouse.move(600, 400, { steps: 4 });
      await fresh.mouse.click(600, 400);
      for (const key of ["KeyA", "Enter", "ArrowLeft", "ArrowUp", "KeyP"]) await fresh.keyboard.press(key);
      await fresh.mouse.move(100, 500, { steps: 4 });
    };
    const speed = async (key, want) => {
      await fresh.keyboard.press(key);
      await fresh.waitForFunction((w) => krv.watchSpeed === w, { timeout: 120000, polling: 20 }, want);
    };
    const lastShown = () => fresh.evaluate(() => (krv.frameTimes.length ? krv.frameTimes[krv.frameTimes.length - 1][1] : -1));
    const reach = async (ms) => {
      await fresh.waitForFunction(
        (t) => krv.status !== "running" || (krv.frameTimes.length && krv.frameTimes[krv.frameTimes.length - 1][1] >= t),
        { timeout: 300000, polling: 20 },
        ms,
      );
      const at = await lastShown();
      check(at >= ms, `the watched playback ended (${await fresh.evaluate(() => krv.log.slice(-3).join(" "))}) at ${at} ms, before ${ms} ms`);
    };
    await fresh.mouse.click(400, 300); // wakes the page, reaching no game
    await stray();
    await reach(1500);
    await speed("Space", 0);
    // Paused: not one frame more, while the player clicks and types.
    await new Promise((r) => setTimeout(r, 300));
    const held = await fresh.evaluate(() => krv.shown);
    await stray();
    await new Promise((r) => setTimeout(r, 1500));
    check((await fresh.evaluate(() => krv.shown)) === held, "frames were shown while the playback was paused");
    await speed("Space", 1);
    await stray();
    await reach(stillFrom - 1500);
    for (const want of [2, 4, 8]) await speed("ArrowRight", want);
    // Past the time the game stood still, back to the session's own pace, and ended with
    // Escape before the recording's end.
    await reach(stillTo);
    await speed("ArrowRight", 1);
    await reach(stillTo + 500);
    await stray();
    await fresh.keyboard.press("Escape");
    await waitOn(fresh, () => krv.status === "exited", "the end of the watched playback");
    const watched = await fresh.evaluate(() => ({
      code: krv.exitCode,
      log: krv.log.join("\n"),
      text: document.getElementById("status").textContent,
      times: krv.frameTimes,
      changes: krv.watchChanges,
      recordings: krv.recordings().map((r) => r.path),
    }));
    check(watched.code === 0 && !/out of step/.test(watched.log), `the watched playback ended ${watched.code}: ${watched.log.slice(-600)}`);
    check(/The recording has ended/.test(watched.text), `the page said: ${watched.text}`);
    check(JSON.stringify(watched.recordings) === JSON.stringify([recording]), `after the playback the per-user folder holds ${watched.recordings.join(" ")}`);
    check(JSON.stringify(watched.changes.map((c) => c.speed)) === "[1,0,1,2,4,8,1]", `the speeds went ${JSON.stringify(watched.changes)}`);
    const last = watched.times[watched.times.length - 1][1];
    check(last < lengthMs - 1000, `Escape did not end the playback before the recording's end (its last frame at ${last} ms)`);
    // Never ahead of the real clock at the speed asked for: each frame's time in the
    // recording, from the last frame before the speed was set, at most the page's time
    // since then times the speed (a frame's readings over).
    for (let i = 0; i < watched.changes.length; i++) {
      const { speed: s, at } = watched.changes[i];
      const until = i + 1 < watched.changes.length ? watched.changes[i + 1].at : Infinity;
      const before = watched.times.filter(([w]) => w <= at);
      const from = before.length ? before[before.length - 1][1] : watched.times[0][1];
      for (const [w, ms] of watched.times.filter(([w]) => w > at && w <= until))
        check(ms - from <= s * (w - at) + 100, `at ${s}x a frame of ${ms} ms showed ${(w - at).toFixed(0)} ms after the change at ${from} ms`);
    }
    // Sped up, the 3 s the game stood still (no frames to make, so no machine is too slow
    // for them) pass in less than half of that.
    const lastStill = watched.times.filter(([, ms]) => ms < stillFrom).pop();
    const backAgain = watched.times.find(([, ms]) => ms >= stillTo);
    const stood = backAgain[0] - lastStill[0];
    check(stood < (stillTo - stillFrom) / 2, `at 8x the ${stillTo - stillFrom} ms the game stood still took ${stood.toFixed(0)} ms`);
    console.log(`  at 8x the ${stillTo - stillFrom} ms the game stood still took ${stood.toFixed(0)} ms`);
    // The same pictures as the playback with no one at the keys, up to where it ended.
    const shots = await pageCaptures(fresh, "/izle");
    check(shots.length >= 8 && shots.length < reference.length, `the watched playback captured ${shots.length} of ${reference.length} frames`);
    for (let i = 0; i < shots.length; i++)
      check(shots[i].name === reference[i].name && shots[i].b64 === reference[i].b64, `the watched playback's ${shots[i].name} differs from ${reference[i].name} played unwatched`);
  } finally {
    await context.close();
  }
});

let failed = 0;
// KRV_WEB_TEST=TEXT runs only the tests whose names hold TEXT.
const only = process.env.KRV_WEB_TEST || "";
for (const t of tests.filter((t) => t.name.includes(only))) {
  const started = Date.now();
  try {
    await t.body();
    check(pageErrors.length === 0, `the page reported errors: ${pageErrors.join("; ")}`);
    console.log(`web test ok: ${t.name} (${((Date.now() - started) / 1000).toFixed(1)} s)`);
  } catch (error) {
    failed++;
    console.log(`web test FAILED: ${t.name}\n  ${error instanceof Failure ? error.message : error.stack}`);
  }
  pageErrors.length = 0;
}
await browser.close();
fs.rmSync(work, { recursive: true, force: true });
const ran = tests.filter((t) => t.name.includes(only)).length;
console.log(failed ? `web tests: ${failed} of ${ran} failed` : `web tests: all ${ran} passed`);
process.exit(failed ? 1 : 0);
