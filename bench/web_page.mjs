// The page's size and speed in headless Chromium: the files a browser fetches (as
// served and gzip-compressed), the time from navigation to the first frame, and the
// frame rate and main-thread time per frame on the title and in play, on the real
// clock, without and with the CRT filter.
//   node bench/web_page.mjs --npm DIR --url URL --site DIR --chromium PATH [--seconds 10]
// (./scripts/web.sh --bench serves the page and runs this.)
import { createRequire } from "node:module";
import fs from "node:fs";
import path from "node:path";
import zlib from "node:zlib";

const options = { seconds: "10" };
for (let i = 2; i < process.argv.length; i += 2) options[process.argv[i].replace(/^--/, "")] = process.argv[i + 1];
const puppeteer = createRequire(path.join(options.npm, "package.json"))("puppeteer-core");
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

console.log("file                       bytes     gzip -9");
let total = 0;
let totalGzip = 0;
for (const name of fs.readdirSync(options.site).sort()) {
  const file = path.join(options.site, name);
  if (!fs.statSync(file).isFile()) continue;
  const bytes = fs.readFileSync(file);
  const gzip = zlib.gzipSync(bytes, { level: 9 }).length;
  total += bytes.length;
  totalGzip += gzip;
  console.log(`${name.padEnd(24)} ${String(bytes.length).padStart(9)} ${String(gzip).padStart(10)}`);
}
console.log(`${"all".padEnd(24)} ${String(total).padStart(9)} ${String(totalGzip).padStart(10)}`);

const browser = await puppeteer.launch({
  executablePath: options.chromium,
  headless: true,
  args: [
    "--disable-gpu",
    "--no-first-run",
    "--disable-background-networking",
    "--disable-component-update",
    "--autoplay-policy=no-user-gesture-required",
    ...(process.getuid?.() === 0 ? ["--no-sandbox"] : []),
  ],
});

async function freshPage(width, height) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.setCacheEnabled(false);
  await page.setViewport({ width, height, deviceScaleFactor: 1 });
  return { context, page };
}

// Navigation to the first presented frame, from an empty cache.
const firstFrames = [];
for (let i = 0; i < 3; i++) {
  const { context, page } = await freshPage(1280, 960);
  await page.goto(options.url + "?KRV_SENTEZ=0");
  await page.waitForFunction(() => window.krv && krv.firstFrameMs !== null, { timeout: 60000 });
  firstFrames.push(await page.evaluate(() => krv.firstFrameMs));
  await context.close();
}
console.log(`first frame after navigation: ${median(firstFrames).toFixed(0)} ms (median of 3, ${firstFrames.map((v) => v.toFixed(0)).join(", ")})`);

// Enter leaves the start menu, Space the credits, a click on the title starts play.
const SCRIPTS = { title: "1000:K0D;1050:U0D;3000:K20;3050:U20", play: "1000:K0D;1050:U0D;3000:K20;3050:U20;5500:L;5550:l" };
const SETTLE_MS = 7000;
console.log("screen  crt   frames/s   main thread per frame");
for (const crt of ["0", "1"]) {
  for (const [screen, script] of Object.entries(SCRIPTS)) {
    const { context, page } = await freshPage(1280, 960);
    const session = await page.createCDPSession();
    await session.send("Performance.enable");
    const query = new URLSearchParams({ KRV_GIRDI: script, KRV_CRT: crt, KRV_SENTEZ: "0" });
    await page.goto(options.url + "?" + query.toString());
    await page.waitForFunction(() => window.krv && krv.status === "running", { timeout: 60000 });
    await new Promise((r) => setTimeout(r, SETTLE_MS));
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
    console.log(`${screen.padEnd(7)} ${crt === "1" ? "on " : "off"}   ${fps.toFixed(1).padStart(8)}   ${perFrame.toFixed(2).padStart(8)} ms`);
    await context.close();
  }
}
await browser.close();
