// A small client that drives the editor's page in headless chromium for the browser tests: it
// reads one command a line on standard input and answers each with one line, "ok [value]" or
// "error message". The tests (web_page_test.cpp) hold the cases; this only does what they say.
//
//   node drive.mjs DRIVER_MODULES URL [BROWSER]
//
// Commands:
//   context                a new browser context: storage of its own, nothing kept
//   before JS              runs the script in the next tab before any of the page's own
//   page [PATH]            a new tab in the context on URL + PATH; waits until the page has
//                          started (or refused, or shows a box), answers its state
//   reload                 reloads the tab and waits as `page` does
//   close                  closes the tab (its storage stays with the context)
//   press KEY [KEY...]     presses and releases each key (puppeteer's key names; Shift+KeyC holds
//                          the modifiers around it), each after the editor has taken the one before
//   down KEY | up KEY      one half of a press
//   type TEXT              types the rest of the line
//   settle                 waits until the editor shows what it last published and waits for a
//                          key with none pending, or shows a box
//   redraw                 settles, then has the page drawn anew, whole, and waits until the
//                          canvas shows it
//   frame FILE             the canvas's pixels: width, height (32-bit little-endian) and RGBA
//   read NAME FILE         the file NAME of the editor's folder as the page holds it ("ok
//                          missing" when there is none)
//   upload FILE...         gives the files to the page's file picker
//   drop FILE...           drops the files on the canvas
//   download DIR           clicks the download button and waits for the file to land in DIR
//   click SELECTOR         clicks the page's element
//   wait JS                waits until the expression is true
//   eval JS                the expression's value, as JSON
import fs from 'node:fs';
import path from 'node:path';
import readline from 'node:readline';

const [modules, url, browserPath] = process.argv.slice(2);
const puppeteer = (await import(path.join(modules, 'puppeteer-core/lib/esm/puppeteer/puppeteer-core.js'))).default;
const browser = await puppeteer.launch({
  executablePath: browserPath || '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage'],
});
let context = null;
let beforeScripts = [];
let tab = null;
const timeout = 30000;

async function started() {
  await tab.waitForFunction(
    () => document.body.dataset.state !== 'loading' || document.body.dataset.box === 'open',
    { timeout, polling: 10 });
  if (await tab.evaluate(() => document.body.dataset.state === 'running')) {
    await settle();
  }
  return tab.evaluate(() => document.body.dataset.state);
}

// A program that shows a box waits for its answer, not for a key: the page, box and all, is then
// as settled as it gets. The first frame can reach the page before the box (a program that shows
// one as it starts is 'running' first), so the box ends the wait as settling does.
async function settle() {
  await tab.waitForFunction(() => document.body.dataset.state !== 'running' ||
    document.body.dataset.box === 'open' ||
    (window.Module && Module._korel_web_settled && Module._korel_web_settled() === 1),
  { timeout, polling: 10 });
}

// A whole frame of the page as it is now, drawn: nothing converted before the program's wait
// began is left on the canvas.
async function redraw() {
  await settle();
  const before = await tab.evaluate(() => Module._korel_web_redraw());
  await tab.waitForFunction((before) => document.body.dataset.state !== 'running' ||
    (Module._korel_web_shown_order() > before && Module._korel_web_settled() === 1),
  { timeout, polling: 10 }, before);
}

async function keyTaken() {
  // The keyboard buffer holds 15 keys: each key goes once the one before was taken.
  await tab.waitForFunction(
    () => document.body.dataset.state !== 'running' || document.body.dataset.box === 'open' ||
      (function () { const m = HEAPU8, at = Module._korel_web_memory(); return m[at + 0x41A] === m[at + 0x41C]; })(),
    { timeout, polling: 10 });
}

const commands = {
  async context() {
    if (context) await context.close();
    context = await browser.createBrowserContext();
    tab = null;
  },
  async before(script) {
    beforeScripts.push(script);
  },
  async page(where) {
    if (!context) await commands.context();
    tab = await context.newPage();
    for (const script of beforeScripts) await tab.evaluateOnNewDocument(script);
    beforeScripts = [];
    tab.on('pageerror', (e) => process.stderr.write('page error: ' + e.message + '\n'));
    tab.on('console', (m) => process.stderr.write('page: ' + m.text() + '\n'));
    await tab.goto(url + (where || ''));
    return started();
  },
  async reload() {
    await tab.reload();
    return started();
  },
  async close() {
    await tab.close({ runBeforeUnload: false });
    tab = null;
  },
  async press(keys) {
    // "Shift+KeyC": the modifiers held around the key.
    for (const chord of keys.split(' ').filter(Boolean)) {
      const parts = chord.split('+');
      const key = parts.pop();
      await keyTaken();
      for (const held of parts) await tab.keyboard.down(held);
      await tab.keyboard.press(key);
      for (const held of parts.reverse()) await tab.keyboard.up(held);
    }
  },
  async down(key) { await tab.keyboard.down(key); },
  async up(key) { await tab.keyboard.up(key); },
  async type(text) {
    for (const c of text) {
      await keyTaken();
      await tab.keyboard.type(c);
    }
  },
  settle,
  redraw,
  async frame(file) {
    const data = await tab.evaluate(() => {
      const canvas = document.getElementById('screen');
      const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
      let text = '';
      for (let i = 0; i < pixels.length; i += 0x8000) {
        text += String.fromCharCode.apply(null, pixels.subarray(i, i + 0x8000));
      }
      return { width: canvas.width, height: canvas.height, pixels: btoa(text) };
    });
    const head = Buffer.alloc(8);
    head.writeUInt32LE(data.width, 0);
    head.writeUInt32LE(data.height, 4);
    fs.writeFileSync(file, Buffer.concat([head, Buffer.from(data.pixels, 'base64')]));
    return data.width + 'x' + data.height;
  },
  async read(rest) {
    const [name, file] = rest.split(' ');
    const bytes = await tab.evaluate((name) => {
      const where = '/korel/' + name;
      if (!FS.analyzePath(where).exists) return null;
      const content = FS.readFile(where);
      let text = '';
      for (let i = 0; i < content.length; i += 0x8000) {
        text += String.fromCharCode.apply(null, content.subarray(i, i + 0x8000));
      }
      return btoa(text);
    }, name);
    if (bytes === null) return 'missing';
    fs.writeFileSync(file, Buffer.from(bytes, 'base64'));
  },
  async upload(files) {
    const input = await tab.$('#upload');
    await input.uploadFile(...files.split(' '));
  },
  async drop(files) {
    const given = files.split(' ').map((f) => ({ name: path.basename(f), bytes: fs.readFileSync(f).toString('base64') }));
    await tab.evaluate((given) => {
      const transfer = new DataTransfer();
      for (const g of given) {
        const raw = atob(g.bytes);
        const bytes = new Uint8Array(raw.length);
        for (let i = 0; i < raw.length; ++i) bytes[i] = raw.charCodeAt(i);
        transfer.items.add(new File([bytes], g.name));
      }
      document.getElementById('screen').dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
    }, given);
  },
  async download(dir) {
    const session = await tab.createCDPSession();
    await session.send('Page.setDownloadBehavior', { behavior: 'allow', downloadPath: dir });
    await tab.click('#download');
    const target = path.join(dir, 'Korel.lev');
    for (let waited = 0; waited < timeout; waited += 50) {
      if (fs.existsSync(target) && !fs.readdirSync(dir).some((f) => f.endsWith('.crdownload'))) return;
      await new Promise((r) => setTimeout(r, 50));
    }
    throw new Error('no download arrived in ' + dir);
  },
  async click(selector) {
    await tab.click(selector);
  },
  async wait(expression) {
    await tab.waitForFunction(expression, { timeout, polling: 10 });
  },
  async eval(expression) {
    return JSON.stringify(await tab.evaluate(expression));
  },
};

const lines = readline.createInterface({ input: process.stdin });
for await (const line of lines) {
  const space = line.indexOf(' ');
  const name = space < 0 ? line : line.slice(0, space);
  const rest = space < 0 ? '' : line.slice(space + 1);
  try {
    if (!(name in commands)) throw new Error('no command ' + name);
    const value = await commands[name](rest);
    process.stdout.write('ok' + (value === undefined ? '' : ' ' + value) + '\n');
  } catch (e) {
    process.stdout.write('error ' + String(e.message || e).replace(/\n/g, ' ') + '\n');
  }
}
await browser.close();
