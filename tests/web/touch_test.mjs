// The page on a phone, in headless Chromium with touch emulation: held upright (390 x 844)
// and sideways (844 x 390). The loading bar comes before the first frame and goes after
// it, the page neither scrolls nor zooms under a finger, upright it asks to be turned, the
// first tap wakes the sound and full screen; taps start and play a game, the paddle ends
// under the finger and a two-finger tap opens the ESC menu; at the name entry a tap brings
// up the page's own screen keyboard, whose letters reach the game; taps change the start
// menu's rows, work the board editor with the page's keys for it, and answer the first
// run's box. Run through tests/web/run.sh.
import { createRequire } from "node:module";
import path from "node:path";

const options = {};
for (let i = 2; i < process.argv.length; i += 2) options[process.argv[i].replace(/^--/, "")] = process.argv[i + 1];
const puppeteer = createRequire(path.join(options.npm, "package.json"))("puppeteer-core");
const STANDIN = "/share/korvan-re/game";
const USER = "/libsdl/Korvan-Recomp/Korvan"; // the page's per-user folder, in the browser's storage

const tests = [];
const test = (name, body) => tests.push({ name, body });
class Failure extends Error {}
function check(condition, message) {
  if (!condition) throw new Failure(message);
}

const browser = await puppeteer.launch({
  executablePath: options.chromium,
  headless: true,
  args: [
    "--disable-gpu",
    "--no-first-run",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
    ...(process.getuid?.() === 0 ? ["--no-sandbox"] : []),
  ],
});

async function phone(width, height) {
  const context = await browser.createBrowserContext();
  await context.overridePermissions(new URL(options.url).origin, ["screen-wake-lock"]).catch(() => {});
  const page = await context.newPage();
  page.setDefaultTimeout(300000);
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));
  page.on("console", (message) => {
    if (message.type() === "error") errors.push(message.text());
  });
  await page.setViewport({ width, height, deviceScaleFactor: 1, isMobile: true, hasTouch: true, isLandscape: width > height });
  const cdp = await page.createCDPSession();
  return { context, page, cdp, errors };
}
async function frames(page, count) {
  const now = await page.evaluate(() => krv.shown);
  await page.waitForFunction((n) => krv.shown >= n, { timeout: 120000, polling: 50 }, now + count);
}
const pause = (ms) => new Promise((r) => setTimeout(r, ms));
// Fingers through the browser's own touch input; each point [x, y] in CSS pixels. Every
// event carries the moment it stands for (`at`, ms of the clock; the browser's events
// keep it as their timeStamp), and the page times a finger by those stamps: however late
// a busy browser hands the page a lift, the finger was down as long as the test means.
// A moment still to come is waited for, so that no stamp lies ahead of the browser's clock.
async function touch(cdp, type, points, at = Date.now()) {
  if (at > Date.now()) await pause(at - Date.now());
  await cdp.send("Input.dispatchTouchEvent", {
    type,
    timestamp: at / 1000,
    touchPoints: points.map(([x, y], id) => ({ x, y, id, radiusX: 4, radiusY: 4, force: 1 })),
  });
}
// Fingers down at `points` for `ms`, then lifted; the lift handed over no sooner than
// `late` ms after the press (stamped `ms` after it all the same).
async function press(cdp, points, ms, late = 0) {
  const start = Date.now();
  await touch(cdp, "touchStart", points, start);
  if (late > ms) await pause(start + late - Date.now());
  await touch(cdp, "touchEnd", [], start + ms);
}
const TAP = 60; // well within the page's tap time, as a finger taps
const tap = (cdp, x, y, late = 0) => press(cdp, [[x, y]], TAP, late);
// One tap at [x, y], then the screen it leads to (`done` holds in the page).
async function tapTo(page, cdp, point, done, message, late = 0) {
  await tap(cdp, ...point, late);
  const reached = await page.waitForFunction(done, { timeout: 120000, polling: 100 }).then(() => true, () => false);
  check(reached, message);
}

for (const [width, height] of [
  [390, 844],
  [844, 390],
]) {
  test(`${width}x${height}: loading bar, no scroll or zoom, the turn hint, the first tap wakes the page`, async () => {
    const { context, page, cdp, errors } = await phone(width, height);
    try {
      // A slow link keeps the page loading long enough to look at it.
      await cdp.send("Network.enable");
      await cdp.send("Network.emulateNetworkConditions", { offline: false, latency: 20, downloadThroughput: 1e6, uploadThroughput: 1e6 });
      await page.goto(options.url + "?KRV_SENTEZ=0", { waitUntil: "domcontentloaded" });
      await page.waitForFunction(() => window.krv && krv.loaded > 0 && krv.status === "loading", { timeout: 120000, polling: 50 });
      const loading = await page.evaluate(() => ({ bar: !document.getElementById("progress").hidden, shown: krv.shown || 0 }));
      check(loading.bar && loading.shown === 0, `while loading: ${JSON.stringify(loading)}`);
      await cdp.send("Network.emulateNetworkConditions", { offline: false, latency: 0, downloadThroughput: -1, uploadThroughput: -1 });
      await page.waitForFunction(() => krv.status === "running" && krv.shown > 30, { timeout: 300000, polling: 100 });
      check(await page.evaluate(() => document.getElementById("progress").hidden), "the loading bar stayed after the first frame");

      const upright = height > width;
      const hint = await page.evaluate(() => getComputedStyle(document.getElementById("turn")).display !== "none");
      check(hint === upright, `the turn hint ${hint ? "shows" : "is hidden"} at ${width}x${height}`);
      const canvasSize = await page.evaluate(() => [canvas.clientWidth, canvas.clientHeight]);
      check(canvasSize[0] === width && canvasSize[1] === height, `the canvas is ${canvasSize} on a ${width}x${height} page`);

      // A swipe and a pinch change nothing on the page (each slower than a tap, so the game
      // takes neither as one).
      let moment = Date.now();
      await touch(cdp, "touchStart", [[width / 2, height * 0.8]], moment);
      for (let k = 1; k <= 5; k++) await touch(cdp, "touchMove", [[width / 2, height * (0.8 - k * 0.12)]], (moment += 100));
      await touch(cdp, "touchEnd", [], (moment += 100));
      await touch(cdp, "touchStart", [[width / 2 - 20, height / 2], [width / 2 + 20, height / 2]], (moment += 100));
      for (let k = 1; k <= 5; k++)
        await touch(cdp, "touchMove", [[width / 2 - 20 - 20 * k, height / 2], [width / 2 + 20 + 20 * k, height / 2]], (moment += 100));
      await touch(cdp, "touchEnd", [], (moment += 100));
      await frames(page, 10);
      const view = await page.evaluate(() => ({
        x: window.scrollX,
        y: window.scrollY,
        scale: window.visualViewport.scale,
        scrollable: document.scrollingElement.scrollHeight > innerHeight || document.scrollingElement.scrollWidth > innerWidth,
        selected: String(getSelection()),
        touchAction: getComputedStyle(canvas).touchAction,
      }));
      check(view.x === 0 && view.y === 0 && view.scale === 1 && !view.scrollable, `the page moved: ${JSON.stringify(view)}`);
      check(view.selected === "" && view.touchAction === "none", `under a finger: ${JSON.stringify(view)}`);

      // The first of those touches woke the sound, full screen and the wake lock.
      await page.waitForFunction(
        () => Module.SDL3.audioContext.state === "running" && !!document.fullscreenElement && (!navigator.wakeLock || krv.awake),
        { timeout: 120000, polling: 100 },
      );
      check(errors.length === 0, `the page reported errors: ${errors.join("; ")}`);
    } finally {
      await context.close();
    }
  });
}

test("844x390: taps start and play a game, the paddle follows the finger, two fingers open the ESC menu", async () => {
  const { context, page, cdp, errors } = await phone(844, 390);
  try {
    // The run's own clock: the browser's touches reach the game only outside virtual time.
    const query = new URLSearchParams({ KRV_SENTEZ: "0", KRV_KAYIT: "/kayit", KRV_KAYIT_ARALIK: "100", krv_frames: "1" });
    for (const arg of [STANDIN, "--ingilizce"]) query.append("krv_args", arg);
    await page.goto(options.url + "?" + query.toString());
    await page.waitForFunction(() => window.krv && krv.status === "running" && krv.shown > 30, { timeout: 300000, polling: 100 });
    // The picture: 390 / 480 = 0.8125 of a game pixel, 520 wide from x = 162.
    const scale = 390 / 480;
    const at = (gx, gy) => [162 + gx * scale, gy * scale];
    await tap(cdp, ...at(320, 240)); // wakes the page only
    await frames(page, 20);
    const menuBefore = await page.evaluate(() => krv.frames.length);
    // The start menu's first button: a new game; the credits, then the title, by taps,
    // each once its screen runs. The first tap's lift reaches the page a second after its
    // press, as from a browser too busy to hand it over sooner: still a tap.
    await page.waitForFunction(() => krv.screen === 1, { timeout: 120000, polling: 100 });
    await tapTo(page, cdp, at(320, 384), () => krv.screen !== 1, "a tap on the new game's button did not leave the start menu", 1000);
    await frames(page, 30);
    await tapTo(page, cdp, at(320, 240), () => krv.screen === 2, "a tap on the credits did not bring the title");
    await frames(page, 30);
    await tapTo(page, cdp, at(320, 240), () => krv.screen === 0, "a tap on the title did not start the game");
    // The latest frame's paddle (game rows 444 ... 462) within the field's walls.
    const findPaddle = () => page.evaluate(
      (left, right, top, bottom) => {
        const f = krv.frames[krv.frames.length - 1];
        let sum = 0,
          n = 0;
        for (let y = top; y <= bottom; y++)
          for (let x = left; x <= right; x++) {
            const i = (y * f.width + x) * 4;
            if (f.pixels[i] + f.pixels[i + 1] + f.pixels[i + 2] > 360) {
              sum += x;
              n++;
            }
          }
        return { centre: n ? sum / n : -1, n, width: f.width, height: f.height };
      },
      Math.ceil(162 + 22 * scale),
      Math.floor(162 + 617 * scale),
      Math.ceil(444 * scale),
      Math.floor(462 * scale),
    );
    // The serve transition's time, as the clock and frames go.
    await pause(3000);
    await frames(page, 180);
    check(menuBefore > 0 && (await findPaddle()).n > 50, "the taps did not reach play");
    // A finger held and dragged to the left: the paddle comes under it (the ball stays on it).
    const finger = at(150, 240);
    await touch(cdp, "touchStart", [at(400, 240)]);
    for (let k = 1; k <= 5; k++) await touch(cdp, "touchMove", [at(400 - k * 50, 240)]);
    await frames(page, 30);
    const paddle = await findPaddle();
    check(paddle.width === 844 && paddle.height === 390, `the canvas is ${paddle.width}x${paddle.height}`);
    check(paddle.n > 50 && Math.abs(paddle.centre - finger[0]) <= 8, `the paddle is at ${paddle.centre} (${paddle.n} pixels), the finger at ${finger[0]}`);
    await touch(cdp, "touchEnd", []);
    // The bricks' band before and after a two-finger tap: the menu's shade darkens it.
    const brightness = () =>
      page.evaluate(
        (top, bottom, left, right) => {
          const f = krv.frames[krv.frames.length - 1];
          let sum = 0;
          for (let y = top; y <= bottom; y++)
            for (let x = left; x <= right; x++) {
              const i = (y * f.width + x) * 4;
              sum += f.pixels[i] + f.pixels[i + 1] + f.pixels[i + 2];
            }
          return sum;
        },
        Math.ceil(100 * scale),
        Math.floor(150 * scale),
        Math.ceil(162 + 80 * scale),
        Math.floor(162 + 560 * scale),
      );
    await frames(page, 10);
    const before = await brightness();
    await press(cdp, [at(200, 300), at(440, 300)], TAP);
    await frames(page, 30);
    const after = await brightness();
    if (process.env.KRV_TOUCH_SHOT) await page.screenshot({ path: process.env.KRV_TOUCH_SHOT });
    check(before > 0 && after < before * 0.5, `the ESC menu did not open: the bricks' band went from ${before} to ${after}`);
    check(errors.length === 0, `the page reported errors: ${errors.join("; ")}`);
  } finally {
    await context.close();
  }
});

test("844x390: at the name entry a tap brings up the keyboard; what is typed there is the name", async () => {
  const { context, page, cdp, errors } = await phone(844, 390);
  try {
    // A continued game with one life and 5000 points, left in the page's storage by a
    // first start that only asks for the version.
    await page.goto(options.url + "?" + new URLSearchParams({ krv_args: "--version" }).toString());
    await page.waitForFunction(() => window.krv && krv.status === "exited", { timeout: 300000, polling: 100 });
    const stored = await page.evaluate(async (user) => {
      FS.mkdirTree(user);
      FS.writeFile(user + "/devam.ini", "# Korvan recomp devam kaydi\nbolum=0\nskor=5000\ncan=1\n");
      return Module.krvPersist();
    }, USER);
    check(stored === 0, `the continue save was not stored (${stored})`);
    // The run's own clock, as the browser's touches and keys need; with the translation.
    await page.goto(options.url + "?" + new URLSearchParams({ KRV_SENTEZ: "0", krv_args: STANDIN }).toString());
    await page.waitForFunction(() => window.krv && krv.status === "running" && krv.shown > 30, { timeout: 300000, polling: 100 });
    const scale = 390 / 480;
    const at = (gx, gy) => [162 + gx * scale, gy * scale];
    await tap(cdp, ...at(320, 240)); // wakes the page only
    await frames(page, 20);
    const keys = () => page.evaluate(() => document.activeElement === document.getElementById("name-keys"));
    check(!(await keys()), "the name keyboard has the focus before the name entry");
    // The start menu's first button (above the new game's) takes the continue save; past the credits and the
    // title by taps; then a tap in the middle launches the ball, which the paddle left there
    // loses, and with it the game.
    await page.waitForFunction(() => krv.screen === 1, { timeout: 120000, polling: 100 });
    await tapTo(page, cdp, at(320, 372), () => krv.screen !== 1, "a tap on the continue button did not leave the start menu");
    await frames(page, 30);
    await tapTo(page, cdp, at(320, 240), () => krv.screen === 2, "a tap on the credits did not bring the title");
    await frames(page, 30);
    await tapTo(page, cdp, at(320, 240), () => krv.screen === 0, "a tap on the title did not start the game");
    await pause(3000);
    await frames(page, 180);
    await tapTo(page, cdp, at(320, 240), () => krv.nameEntry === true, "the lost game did not reach the name entry");
    check(!(await keys()), "the name keyboard took the focus before a tap");
    await tap(cdp, ...at(320, 240));
    check(await keys(), "a tap at the name entry did not focus the name keyboard");
    // Keys and a keyboard's inserted text (the Turkish capital), a letter rubbed out, Enter.
    await page.keyboard.type("AB");
    await page.keyboard.sendCharacter("Ç");
    await page.keyboard.type("x");
    await page.keyboard.press("Backspace");
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => krv.nameEntry === false, { timeout: 120000, polling: 100 });
    check(!(await keys()), "the name keyboard kept the focus after the name entry");
    await frames(page, 10);
    const tally = await page.evaluate((file) => krv.readFile(file), USER + "/tally.dat");
    const bytes = tally === null ? null : Buffer.from(tally, "base64");
    check(bytes && bytes.length === 660, `no high-score table saved (${bytes ? bytes.length : 0} bytes)`);
    const name = [...bytes.subarray(0, bytes.indexOf(0))];
    check(JSON.stringify(name) === JSON.stringify([65, 66, 199]), `the table's first name is the bytes ${name}, not "ABÇ"`);
    check(errors.length === 0, `the page reported errors: ${errors.join("; ")}`);
  } finally {
    await context.close();
  }
});

// The centre of an element of the page, to tap it.
async function centre(page, selector) {
  const box = await page.evaluate((sel) => {
    const r = document.querySelector(sel).getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2, height: r.height, shown: r.width > 0 && r.height > 0 };
  }, selector);
  check(box.shown, `${selector} is not shown`);
  return box;
}

test("844x390: taps change the start menu's rows; in the board editor taps put bricks, a held finger removes one, and the page's keys work it", async () => {
  const { context, page, cdp, errors } = await phone(844, 390);
  try {
    await page.goto(options.url + "?" + new URLSearchParams({ KRV_SENTEZ: "0", krv_args: STANDIN }).toString());
    await page.waitForFunction(() => window.krv && krv.status === "running" && krv.shown > 30, { timeout: 300000, polling: 100 });
    const scale = 390 / 480;
    const at = (gx, gy) => [162 + gx * scale, gy * scale];
    // Each tap once the one before has been taken: its button goes up TAP_HOLD_MS after
    // the lift on the page's clock, which runs no slower than this one, and the frames
    // after that have read it.
    const tapAt = async (gx, gy) => {
      await tap(cdp, ...at(gx, gy));
      await pause(250);
      await frames(page, 8);
    };
    await tapAt(320, 240); // wakes the page only
    // SOUND one step down (the row's left half), ESC MENU turned over (its right half).
    await tapAt(300, 295);
    await tapAt(500, 267);
    // A new game: the settings shown are saved.
    await tapTo(page, cdp, at(320, 396), () => krv.screen !== 1, "a tap on the new game's button did not leave the start menu");
    const settings = await (async () => {
      await page.waitForFunction((file) => krv.readFile(file) !== null, { timeout: 120000, polling: 100 }, USER + "/ayarlar.ini");
      return Buffer.from(await page.evaluate((file) => krv.readFile(file), USER + "/ayarlar.ini"), "base64").toString();
    })();
    check(/^ses=9$/m.test(settings) && /^esc=0$/m.test(settings) && /^muzik=10$/m.test(settings), `the start menu's rows by tap saved:\n${settings}`);

    // Past the credits, once they run, to the title, where the page offers the editor's
    // key (the credits by tap are the test above's): by a key.
    await frames(page, 30);
    await page.evaluate(() => Module._krv_page_key(120, 0));
    const ended = await page.waitForFunction(() => krv.screen === 2, { timeout: 120000, polling: 100 }).then(() => true, () => false);
    check(ended, "a key on the credits did not bring the title");
    const editorKey = await centre(page, "#game-keys button");
    check(editorKey.height >= 44, `the editor's key is ${editorKey.height} px high`);
    await tap(cdp, editorKey.x, editorKey.y);
    await page.waitForFunction(() => krv.screen === 4, { timeout: 120000, polling: 100 });
    await pause(1000);
    await frames(page, 30);
    const keyNames = await page.evaluate(() => [...document.querySelectorAll("#game-keys button")].map((b) => b.dataset.key));
    check(JSON.stringify(keyNames) === JSON.stringify(["Previous", "Next", "Save", "Load", "Clear", "Exit"]), `the editor's keys: ${keyNames}`);
    const pressKey = async (name) => {
      const key = await centre(page, `#game-keys button[data-key="${name}"]`);
      check(key.height >= 44, `the ${name} key is ${key.height} px high`);
      await tap(cdp, key.x, key.y);
      await pause(250);
      await frames(page, 8);
    };
    const saved = async () => {
      await page.waitForFunction((file) => krv.readFile(file) !== null, { timeout: 120000, polling: 100 }, USER + "/STANDARD.BDS");
      return Buffer.from(await page.evaluate((file) => krv.readFile(file), USER + "/STANDARD.BDS"), "base64");
    };
    const original = Buffer.from(await page.evaluate((file) => krv.readFile(file), STANDIN + "/STANDARD.BDS"), "base64");
    // The palette's third brick; cells (5, 2) and (8, 3) of the board.
    const A = 5 + 20 * 2;
    const B = 8 + 20 * 3;
    check(original[B] !== 3 && original[400 + A] !== 3, "the stand-in's boards already hold the brick where it is put");
    await tapAt(89, 390);
    await tapAt(185, 87);
    await tapAt(275, 102);
    await press(cdp, [at(185, 87)], 700);
    await pause(250);
    await frames(page, 8);
    await pressKey("Save");
    let set = await saved();
    check(set.length === 20000 && set[A] === 0 && set[B] === 3, `the first board saved holds ${set[A]} and ${set[B]}`);
    // The next board, a brick on it, saved again; Exit goes back to the title.
    await pressKey("Next");
    await pause(500);
    await frames(page, 20);
    await tapAt(185, 87);
    await page.evaluate((file) => FS.unlink(file), USER + "/STANDARD.BDS");
    await pressKey("Save");
    set = await saved();
    check(set[400 + A] === 3 && set[A] === 0 && set[B] === 3, `after Next the boards saved hold ${set[400 + A]}, ${set[A]}, ${set[B]}`);
    await pressKey("Exit");
    await page.waitForFunction(() => krv.screen === 2, { timeout: 120000, polling: 100 });
    check(errors.length === 0, `the page reported errors: ${errors.join("; ")}`);
  } finally {
    await context.close();
  }
});

test("844x390: the first run's box shows its buttons at a finger's size, and a tap on one plays the stand-in copy", async () => {
  const { context, page, cdp, errors } = await phone(844, 390);
  try {
    // The page's own copy chosen once, but no longer in the browser's storage: no game
    // folder qualifies, and the program asks for one.
    await page.evaluateOnNewDocument(() => localStorage.setItem("krv-own", "1"));
    await page.goto(options.url + "?KRV_SENTEZ=0");
    await page.waitForFunction(() => window.krv && krv.notice, { timeout: 300000, polling: 100 });
    const box = await page.evaluate(() => ({
      labels: [...document.querySelectorAll("#notice button")].map((b) => b.textContent),
      heights: [...document.querySelectorAll("#notice button")].map((b) => b.getBoundingClientRect().height),
    }));
    check(box.labels.length === 3 && /stand-in/.test(box.labels[1]), `the box's buttons: ${JSON.stringify(box.labels)}`);
    check(box.heights.every((h) => h >= 44), `the box's buttons are ${box.heights} px high`);
    const standin = await centre(page, "#notice button:nth-child(2)");
    await tap(cdp, standin.x, standin.y);
    await page.waitForFunction(() => krv.shown > 30, { timeout: 120000, polling: 100 });
    const seen = await page.evaluate(() => ({ hidden: document.getElementById("notice").hidden, folder: krv.readFile("/libsdl/launcher/kayit/oyun_yolu.txt") }));
    check(seen.hidden, "the box stayed");
    check(seen.folder && /\/share\/korvan-re\/game/.test(Buffer.from(seen.folder, "base64").toString()), "the stand-in copy was not remembered");
    check(errors.length === 0, `the page reported errors: ${errors.join("; ")}`);
  } finally {
    await context.close();
  }
});

let failed = 0;
const only = process.env.KRV_WEB_TEST || "";
const chosen = tests.filter((t) => t.name.includes(only));
for (const t of chosen) {
  const started = Date.now();
  try {
    await t.body();
    console.log(`touch test ok: ${t.name} (${((Date.now() - started) / 1000).toFixed(1)} s)`);
  } catch (error) {
    failed++;
    console.log(`touch test FAILED: ${t.name}\n  ${error instanceof Failure ? error.message : error.stack}`);
  }
}
await browser.close();
console.log(failed ? `touch tests: ${failed} of ${chosen.length} failed` : `touch tests: all ${chosen.length} passed`);
process.exit(failed ? 1 : 0);
