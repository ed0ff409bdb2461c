// The browser build's figures, measured in headless chromium: the download's size (raw and
// gzip), page load to first frame, key to canvas, idle CPU at the start screen, and memory.
// A benchmark, not a test: it prints the figures and asserts nothing.
//
//   scripts/web --for-tests && node bench/web/figures.mjs [TRIALS]
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../..');
const web = path.join(root, 'build-web');
const trials = Number(process.argv[2] || 60);
const puppeteer = (await import(path.join(web, 'test-driver/node_modules/puppeteer-core/lib/esm/puppeteer/puppeteer-core.js'))).default;

// ---- Download size ----
const served = ['index.html', 'korel-page.js', 'korel-page.css', 'korel-editor.js', 'korel-editor.wasm',
  'korel-editor.worker.js'];
let raw = 0;
let gzip = 0;
for (const f of served) {
  const bytes = fs.readFileSync(path.join(web, f));
  raw += bytes.length;
  gzip += zlib.gzipSync(bytes, { level: 9 }).length;
}
console.log(`download: ${(raw / 1024).toFixed(0)} KB raw, ${(gzip / 1024).toFixed(0)} KB gzip (${served.join(', ')}; the samples not counted)`);

// ---- The server and the browser ----
const server = spawn('python3', [path.join(root, 'runtime/web/serve.py'), web, '0']);
const address = await new Promise((resolve) => {
  server.stdout.on('data', (d) => resolve(String(d).match(/http:\S+/)[0]));
});
const browser = await puppeteer.launch({ executablePath: '/usr/bin/chromium', headless: true, args: ['--no-sandbox'] });

// ---- Page load to first frame (a fresh storage each time) ----
const loads = [];
for (let i = 0; i < 10; ++i) {
  const context = await browser.createBrowserContext();
  const tab = await context.newPage();
  await tab.goto(address);
  await tab.waitForFunction(() => window.korel && korel.firstFrameAt > 0, { polling: 5 });
  // From the navigation's start, on the page's own clock.
  loads.push(await tab.evaluate(() => korel.firstFrameAt));
  await context.close();
}
const sorted = (a) => [...a].sort((x, y) => x - y);
const median = (a) => sorted(a)[Math.floor(a.length / 2)];
const p95 = (a) => sorted(a)[Math.min(a.length - 1, Math.ceil(a.length * 0.95) - 1)];
console.log(`page load to first frame: median ${median(loads).toFixed(0)} ms, min ${sorted(loads)[0].toFixed(0)}, max ${sorted(loads).at(-1).toFixed(0)} ms (10 loads, storage empty: samples fetched)`);

// ---- Key to canvas, in the level view of mode 7: the cursor moved by 6 and 4 in turn ----
const context = await browser.createBrowserContext();
const tab = await context.newPage();
await tab.goto(address);
await tab.waitForFunction(() => document.body.dataset.state === 'running' && Module._korel_web_settled() === 1, { polling: 5 });
await tab.keyboard.type('7');
await tab.keyboard.press('Enter');
await tab.waitForFunction(() => document.getElementById('screen').width === 320 && Module._korel_web_settled() === 1, { polling: 5 });
await tab.evaluate(() => {
  window.addEventListener('keydown', () => { korel.keyDownAt = performance.now(); korel.framesAtKey = korel.frames; }, true);
});
const delays = [];
for (let i = 0; i < trials; ++i) {
  await tab.keyboard.press(i % 2 ? 'Digit4' : 'Digit6');
  await tab.waitForFunction(() => korel.frames > korel.framesAtKey && Module._korel_web_settled() === 1, { polling: 1 });
  delays.push(await tab.evaluate(() => korel.lastFrameAt - korel.keyDownAt));
}
console.log(`key to canvas: median ${median(delays).toFixed(1)} ms, p95 ${p95(delays).toFixed(1)} ms (${trials} keys; keydown on the page to the putImageData that shows it)`);

// ---- Idle CPU at the start screen: every process of the browser, 20 s ----
const idle = await browser.createBrowserContext();
const idleTab = await idle.newPage();
await idleTab.goto(address);
await idleTab.waitForFunction(() => document.body.dataset.state === 'running', { polling: 5 });
await new Promise((r) => setTimeout(r, 2000));
const browserPid = browser.process().pid;
function cpuTicks() {
  const pids = execFileSync('ps', ['-o', 'pid=', '--ppid', String(browserPid)]).toString().split(/\s+/).filter(Boolean);
  let ticks = 0;
  for (const pid of [String(browserPid), ...pids]) {
    try {
      const fields = fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
      ticks += Number(fields[11]) + Number(fields[12]);
    } catch (e) { /* gone */ }
  }
  return ticks;
}
// The other two contexts closed: only the page at the prompt is left.
await context.close();
const before = cpuTicks();
const seconds = 20;
await new Promise((r) => setTimeout(r, seconds * 1000));
const used = (cpuTicks() - before) / 100;  // clock ticks of 10 ms
console.log(`idle CPU at the start screen: ${(100 * used / seconds).toFixed(2)} % of a core (every browser process, ${seconds} s)`);

// ---- Memory ----
const memory = await idleTab.evaluate(() => ({ reserved: HEAPU8.length, top: Module._korel_web_heap_top() >>> 0, js: performance.memory ? performance.memory.usedJSHeapSize : 0 }));
console.log(`memory: ${(memory.reserved / 1048576).toFixed(0)} MB reserved for the module (fixed, no growth), heap top at ${(memory.top / 1048576).toFixed(1)} MB; page's JavaScript heap ${(memory.js / 1048576).toFixed(1)} MB`);

await browser.close();
server.kill();
