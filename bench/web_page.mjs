// The page's size and speed in headless Chromium, as a player gets it (the music on):
// the files a browser fetches (their size and as served), the time from navigation
// to the first frame with an empty cache on a simulated 8 Mbit/s link, and the frame
// rate and main-thread time per frame on the title and in play, on the real clock, at
// 1, 2 and 3 device pixels per CSS pixel, windowed and in the game's own full screen
// (taken on the first click), without and with the CRT filter. With --xdisplay, the full
// screen again in a browser window on that X server ("full, X"): headless Chromium
// itself, on a page that does nothing but take full screen and lock the pointer,
// synthesizes mouse moves without end, which a window on an X server does not.
//   node bench/web_page.mjs --npm DIR --url URL --site DIR --chromium PATH [--seconds 6]
//        [--cases TEXT]   (only the cases whose line holds TEXT)  [--xdisplay :N]
// (./scripts/web.sh --bench serves the page and runs this.)
import { createRequire } from "node:module";
import fs from "node:fs";
import path from "node:path";

const options = { seconds: "6", cases: "" };
for (let i = 2; i < process.argv.length; i += 2) options[process.argv[i].replace(/^--/, "")] = process.argv[i + 1];
const puppeteer = createRequire(path.join(options.npm, "package.json"))("puppeteer-core");
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// Served: the build's own compressed copy (FILE.gz) where there is one, else the file.
console.log(`${"file".padEnd(36)}     bytes     served`);
let total = 0;
let totalServed = 0;
for (const name of fs.readdirSync(options.site).sort()) {
  const file = path.join(options.site, name);
  if (name.endsWith(".gz") || !fs.statSync(file).isFile()) continue;
  const bytes = fs.statSync(file).size;
  const served = fs.existsSync(file + ".gz") ? fs.statSync(file + ".gz").size : bytes;
  total += bytes;
  totalServed += served;
  console.log(`${name.padEnd(36)} ${String(bytes).padStart(9)} ${String(served).padStart(10)}`);
}
console.log(`${"all".padEnd(36)} ${String(total).padStart(9)} ${String(totalServed).padStart(10)}`);

const ARGS = [
  "--disable-gpu",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--autoplay-policy=no-user-gesture-required",
  ...(process.getuid?.() === 0 ? ["--no-sandbox"] : []),
];
const browser = await puppeteer.launch({ executablePath: options.chromium, headless: true, args: ARGS });
// A browser window on the X server, its pages the window's size at `dpr` device pixels.
const windowed = new Map();
async function windowBrowser(width, height, dpr) {
  const key = `${width}x${height}x${dpr}`;
  if (!windowed.has(key))
    windowed.set(
      key,
      await puppeteer.launch({
        executablePath: options.chromium,
        headless: false,
        defaultViewport: null,
        env: { ...process.env, DISPLAY: options.xdisplay },
        args: [...ARGS, `--window-size=${width},${height}`, "--window-position=0,0", `--force-device-scale-factor=${dpr}`],
      }),
    );
  return windowed.get(key);
}

async function freshPage(width, height, dpr, x = false) {
  if (x) {
    const context = await (await windowBrowser(width, height, dpr)).createBrowserContext();
    const page = await context.newPage();
    await page.setCacheEnabled(false);
    return { context, page };
  }
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.setCacheEnabled(false);
  await page.setViewport({ width, height, deviceScaleFactor: dpr });
  // The screen is the page's size, as on a laptop whose browser fills it: full screen
  // then has the page's own size.
  const session = await page.createCDPSession();
  await session.send("Emulation.setDeviceMetricsOverride", {
    width,
    height,
    deviceScaleFactor: dpr,
    mobile: false,
    screenWidth: width,
    screenHeight: height,
  });
  return { context, page };
}

// Navigation to the first presented frame, from an empty cache, on an 8 Mbit/s link
// with 40 ms of round trip.
const firstFrames = [];
for (let i = 0; i < 3; i++) {
  const { context, page } = await freshPage(1280, 800, 1);
  const session = await page.createCDPSession();
  await session.send("Network.enable");
  await session.send("Network.emulateNetworkConditions", {
    offline: false,
    latency: 40,
    downloadThroughput: 1e6,
    uploadThroughput: 1e6,
  });
  await page.goto(options.url);
  await page.waitForFunction(() => window.krv && krv.firstFrameMs !== null, { timeout: 300000 });
  firstFrames.push(await page.evaluate(() => krv.firstFrameMs));
  await context.close();
}
console.log(
  `first frame after navigation, 8 Mbit/s: ${median(firstFrames).toFixed(0)} ms (median of 3, ${firstFrames.map((v) => v.toFixed(0)).join(", ")})`,
);

// Enter leaves the start menu, Space the credits, a click on the title starts play and
// the next one serves the ball, which the paddle then follows.
const SCRIPTS = {
  title: "1000:K0D;1050:U0D;3000:K20;3050:U20",
  play: "1000:K0D;1050:U0D;3000:K20;3050:U20;5500:L;5550:l;6500:L;6550:l",
};
const SETTLE_MS = 7000;
const CASES = [];
for (const dpr of [1, 2, 3])
  for (const screen of ["title", "play"])
    for (const crt of ["0", "1"]) CASES.push({ width: 1280, height: 800, dpr, screen, crt, full: false });
CASES.push({ width: 844, height: 390, dpr: 3, screen: "play", crt: "0", full: false });
for (const dpr of [1, 2]) for (const crt of ["0", "1"]) CASES.push({ width: 1280, height: 800, dpr, screen: "play", crt, full: true });
// (The X server's screen is 1280x800: one device pixel per CSS pixel.)
if (options.xdisplay)
  for (const crt of ["0", "1"]) CASES.push({ width: 1280, height: 800, dpr: 1, screen: "play", crt, full: true, x: true });

console.log("page      dpr  screen  shown       crt   frames/s   main thread per frame");
for (const c of CASES) {
  const label = `${`${c.width}x${c.height}`.padEnd(9)} ${String(c.dpr).padStart(3)}  ${c.screen.padEnd(7)} ${(c.x ? "full, X" : c.full ? "full" : "windowed").padEnd(11)} ${c.crt === "1" ? "on " : "off"}`;
  if (!label.includes(options.cases)) continue;
  const { context, page } = await freshPage(c.width, c.height, c.dpr, c.x);
  const session = await page.createCDPSession();
  await session.send("Performance.enable");
  // The windowed cases keep the game out of its own full screen: the setting's default
  // is full screen, taken on the first click, which only the full-screen cases give.
  const query = new URLSearchParams({ KRV_GIRDI: c.screen === "title" ? SCRIPTS.title : SCRIPTS.play, KRV_CRT: c.crt });
  await page.goto(options.url + "?" + query.toString());
  await page.waitForFunction(() => window.krv && krv.status === "running", { timeout: 120000 });
  await new Promise((r) => setTimeout(r, SETTLE_MS));
  if (c.full) {
    const middle = await page.evaluate(() => [innerWidth / 2, innerHeight / 2]);
    await page.mouse.click(middle[0], middle[1]);
    await page.waitForFunction(() => !!document.fullscreenElement, { timeout: 30000 });
    await new Promise((r) => setTimeout(r, 1000));
  }
  const metric = async () => {
    const { metrics } = await session.send("Performance.getMetrics");
    const task = metrics.find((m) => m.name === "TaskDuration").value;
    const shown = await page.evaluate(() => krv.shown);
    return { task, shown, at: Date.now() };
  };
  const a = await metric();
  await new Promise((r) => setTimeout(r, Number(options.seconds) * 1000));
  const b = await metric();
  const frames = b.shown - a.shown;
  const fps = (frames * 1000) / (b.at - a.at);
  const perFrame = ((b.task - a.task) * 1000) / Math.max(frames, 1);
  const canvasSize = await page.evaluate(() => `${canvas.width}x${canvas.height}`);
  console.log(`${label}   ${fps.toFixed(1).padStart(8)}   ${perFrame.toFixed(2).padStart(8)} ms  (canvas ${canvasSize})`);
  await context.close();
}
await browser.close();
for (const other of windowed.values()) await other.close();
