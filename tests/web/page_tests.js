// The page's tests: build-web/ served on 127.0.0.1, driven in headless
// chromium over the DevTools protocol, against the native volibex.
//   node tests/web/page_tests.js URL NATIVE_VOLIBEX SCRATCH_DIR
'use strict';
const assert = require('assert');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { execFileSync } = require('child_process');
const puppeteer = require('puppeteer-core');

const [url, volibex, scratch] = process.argv.slice(2);
const Clock = '2027-01-04 10:00:00';
const results = [];
// What the pages threw: a test fails on any (the program's trap is one).
const pageErrors = [];

// --- the native side ---------------------------------------------------------
function workspace(name) {
  const dir = path.join(scratch, name);
  fs.rmSync(dir, { recursive: true, force: true });
  execFileSync(volibex, ['init', dir], { stdio: 'ignore' });
  return dir;
}

// The headless screen after a key script, as a PNG. <AtRun> is the page's
// alone (see typeScript).
// In a fresh workspace unless given one (whose files the run may change).
function headlessScreen(script, name, dir = workspace('headless-' + name)) {
  script = script.replace(/<AtRun>\s*/g, '');
  fs.writeFileSync(path.join(dir, 'keys'), script);
  const png = path.join(scratch, name + '.png');
  try {
    execFileSync(volibex, ['--headless', '--keys', 'keys', '--clock', Clock, '--dump-png', png], { cwd: dir, stdio: 'ignore' });
  } catch (e) {
    if (e.status !== 100) throw e;  // 100: the script ended, as meant
  }
  return fs.readFileSync(png);
}

// --- the page side ---------------------------------------------------------
// A key script's tokens as the keys a user presses. Only the tokens the
// tests use: text, named keys, Ctrl- and Alt- letters.
function tokens(script) {
  return script.match(/"[^"]*"|<[^>]*>/g) || [];
}
const KeyNames = { Enter: 'Enter', Esc: 'Escape', Tab: 'Tab', Backspace: 'Backspace', Up: 'ArrowUp', Down: 'ArrowDown',
  Left: 'ArrowLeft', Right: 'ArrowRight', Home: 'Home', End: 'End', PgUp: 'PageUp', PgDn: 'PageDown', Ins: 'Insert',
  Del: 'Delete' };

async function waitForIdle(page) {
  // The program reads every queued event and then waits for a key twice.
  await page.waitForFunction(() => window.volibexModule && window.volibexModule.volibexEvents.length === 0 &&
    (window.volibexIdleMark = window.volibexIdleMark ?? window.volibexModule.volibexIdles) !== undefined, { polling: 20 });
  const mark = await page.evaluate(() => window.volibexModule.volibexIdles || 0);
  await page.waitForFunction(m => (window.volibexModule.volibexIdles || 0) >= m + 2 &&
    window.volibexModule.volibexEvents.length === 0, { polling: 20, timeout: 600000 }, mark);
}

async function press(page, key, modifier) {
  if (modifier) await page.keyboard.down(modifier);
  await page.keyboard.press(key);
  if (modifier) await page.keyboard.up(modifier);
  await waitForIdle(page);
}

// A key's press and its modifier, as puppeteer names them.
function keyOf(token) {
  const name = token.slice(1, -1);
  let m;
  if (KeyNames[name]) return [KeyNames[name]];
  if (/^F\d+$/.test(name)) return [name];
  if ((m = /^(Ctrl|Alt)-([A-Z0-9])$/.exec(name)))
    return [(/\d/.test(m[2]) ? 'Digit' : 'Key') + m[2], m[1] === 'Ctrl' ? 'Control' : 'AltLeft'];
  throw new Error('the tests type no ' + token);
}

// KEY1 <AtRun> KEY2: KEY2 comes at the program's first timed wait after
// KEY1 (in a playback run, which goes on until a key comes), where the
// headless backend plays the next key; the page's waits come at its pace.
async function typeScript(page, script) {
  const list = tokens(script);
  for (let i = 0; i < list.length; ++i) {
    const token = list[i];
    if (token.startsWith('"')) {
      for (const ch of token.slice(1, -1)) await press(page, ch);
      continue;
    }
    if (list[i + 1] === '<AtRun>') {
      const [key] = keyOf(list[i + 2]);
      await page.evaluate(key => {
        window.volibexModule.volibexAtTimedWait = () => {
          const screen = document.getElementById('screen');
          for (const type of ['keydown', 'keyup'])
            screen.dispatchEvent(new KeyboardEvent(type, { key, code: key, bubbles: true }));
        };
      }, key);
      await press(page, ...keyOf(token));
      i += 2;
      continue;
    }
    await press(page, ...keyOf(token));
  }
}

// Pixels of a canvas's picture (the page's 640 x 400 one unless named)
// that differ from the PNG's.
async function differingPixels(page, png, selector = null, width = 640, height = 400) {
  return page.evaluate(async (base64, selector, width, height) => {
    const bytes = Uint8Array.from(atob(base64), c => c.charCodeAt(0));
    const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }),
      { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
    if (bitmap.width !== width || bitmap.height !== height) return width * height;
    const canvas = document.createElement('canvas');
    canvas.width = width;
    canvas.height = height;
    const context = canvas.getContext('2d');
    context.drawImage(bitmap, 0, 0);
    const want = context.getImageData(0, 0, width, height).data;
    const shown = selector ? document.querySelector(selector) : window.volibexPicture;
    const have = shown.getContext('2d').getImageData(0, 0, width, height).data;
    let differ = 0;
    for (let i = 0; i < want.length; i += 4)
      if (want[i] !== have[i] || want[i + 1] !== have[i + 1] || want[i + 2] !== have[i + 2]) ++differ;
    return differ;
  }, png.toString('base64'), selector, width, height);
}

// Steps of a session: [name, keys, act]. Each step's act (by default, its
// keys typed) is done in the page, whose screen must then be the headless
// one after the keys of the steps so far, run on a copy of the workspace
// given (or a fresh one). Gives the keys of all the steps.
const screenshots = process.env.VOLIBEX_WEB_SCREENSHOTS;
if (screenshots) fs.mkdirSync(screenshots, { recursive: true });
async function typeSteps(page, steps, from = null) {
  let script = '';
  for (const [name, keys, act] of steps) {
    script += ' ' + keys;
    await (act ? act() : typeScript(page, keys));
    const file = name.replace(/\W+/g, '-');
    let dir;
    if (from) {
      dir = path.join(scratch, 'headless-' + file);
      fs.rmSync(dir, { recursive: true, force: true });
      fs.cpSync(from, dir, { recursive: true });
    }
    const png = headlessScreen(script, file, dir);
    if (screenshots) await page.screenshot({ path: path.join(screenshots, file + '.png') });
    const differ = await differingPixels(page, png);
    assert.strictEqual(differ, 0, `${name}: ${differ} pixels differ`);
  }
  return script;
}

async function openPage(context, query = '') {
  const page = await context.newPage();
  page.on('pageerror', e => pageErrors.push(e.stack || e.message));
  await page.setViewport({ width: 1300, height: 1200 });
  const started = Date.now();
  await page.goto(url + '?clock=' + encodeURIComponent(Clock) + query);
  await page.waitForFunction(() => (window.volibexFrames || 0) > 0 && window.volibexModule, { timeout: 60000 });
  await waitForIdle(page);
  page.loadMs = Date.now() - started;
  await page.focus('#screen');
  return page;
}

// VOLIBEX_WEB_TESTS=REGEX runs only the tests whose names it matches.
const only = process.env.VOLIBEX_WEB_TESTS ? new RegExp(process.env.VOLIBEX_WEB_TESTS) : null;

async function test(name, body) {
  if (only && !only.test(name)) return;
  const started = Date.now();
  try {
    pageErrors.length = 0;
    await body();
    assert.deepStrictEqual(pageErrors, [], 'the page threw');
    results.push(`ok   ${name} (${Date.now() - started} ms)`);
  } catch (e) {
    results.push(`FAIL ${name}: ${e.stack || e}`);
  }
}

(async () => {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'volibex-chromium-'));
  const args = ['--headless=new', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--user-data-dir=' + profile];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: '/usr/bin/chromium', headless: 'new', args });
  const fresh = () => browser.createIncognitoBrowserContext();

  // Each key script in a workspace of its own, typed into a page of its own.
  const screens = [
    ['the main menu', ''],
    ['the object editor', '"1" "TORUS" <Enter>'],
    ['the animation editor', '"2" "BENCH" <Enter>'],
    ['frame details run', '"2" "HELLO" <Enter> <F7>'],
    ['a compile of an animation', '"2" "BOUNCE" <Enter> <F7>'],
    ['a playback frame', '"2" "BOUNCE" <Enter> <F7> <Enter> <Enter> <Esc> "y" "4" "BOUNCE" <Enter> <Enter> <Enter> ' +
      '<AtRun> <Down> <Down> <Down>'],
  ];
  for (const [name, script] of screens) {
    await test(`${name} is the headless screen, pixel for pixel`, async () => {
      const context = await fresh();
      const page = await openPage(context);
      await typeSteps(page, [[name, script]]);
      if (name === 'the main menu') results.push(`     page load to the main menu: ${page.loadMs} ms`);
      await context.close();
    });
  }

  await test('the mouse moves through the main menu and its buttons are Enter and Esc once the configuration switches it on', async () => {
    const context = await fresh();
    const page = await openPage(context);
    const box = await page.$eval('#screen', e => JSON.parse(JSON.stringify(e.getBoundingClientRect())));
    // The pointer onto the canvas's pixel x, y (the driver's x, y / 2).
    const pointTo = async (x, y) => {
      await page.mouse.move(box.x + (x + 0.5) * box.width / 640, box.y + (y + 0.5) * box.height / 400);
      await waitForIdle(page);
    };
    const click = async button => {
      await page.mouse.down({ button });
      await page.mouse.up({ button });
      await waitForIdle(page);
    };
    const switchOn = '"5"' + ' <Down>'.repeat(9) + ' <Backspace> "y" <F2> "y" <Esc> "y"';
    // 40 rows down are 40 mickeys, more than a key's 16.
    await typeSteps(page, [
      ['a motion with the mouse off', '<Mouse 0 40>', async () => { await pointTo(320, 200); await pointTo(320, 240); }],
      ['a motion with the mouse on', switchOn + ' <Mouse 0 40>', async () => { await typeScript(page, switchOn); await pointTo(320, 280); }],
      ['the left button, then the right one', '<Click L> <Click R>', async () => { await click('left'); await click('right'); }],
    ]);
    await context.close();
  });

  await test('full screen is asked for by Alt-Enter and the button, and the screen keeps 4:3 or square pixels in it', async () => {
    const context = await fresh();
    const page = await openPage(context);
    const shown = () => page.evaluate(() => {
      const screen = document.getElementById('screen');
      const r = screen.getBoundingClientRect();
      return { full: document.fullscreenElement && document.fullscreenElement.id, ratio: r.width / r.height,
        inside: r.left >= 0 && r.top >= 0 && r.right <= innerWidth + 0.5 && r.bottom <= innerHeight + 0.5,
        canvas: [screen.width, screen.height] };
    });
    const near = (have, want) => Math.abs(have - want) < 0.01;
    const alt = async key => {
      await page.keyboard.down('AltLeft');
      await page.keyboard.press(key);
      await page.keyboard.up('AltLeft');
      await page.waitForFunction(() => new Promise(r => requestAnimationFrame(() => requestAnimationFrame(() => r(true)))));
    };
    let now = await shown();
    assert.ok(!now.full && near(now.ratio, 4 / 3), JSON.stringify(now));
    await alt('Enter');
    now = await shown();
    assert.ok(now.full === 'monitor' && now.inside && near(now.ratio, 4 / 3) && now.canvas[1] === 960, JSON.stringify(now));
    await alt('KeyA');
    now = await shown();
    assert.ok(now.full === 'monitor' && now.inside && near(now.ratio, 16 / 10) && now.canvas[1] === 800, JSON.stringify(now));
    await alt('Enter');
    now = await shown();
    assert.ok(!now.full && near(now.ratio, 16 / 10), JSON.stringify(now));
    await page.click('#fullscreen');
    await page.waitForFunction(() => document.fullscreenElement);
    // Neither key reached the program: the screen is still the main menu.
    await typeSteps(page, [['the main menu after full screen and square pixels', '']]);
    await context.close();
  });

  await test('the reset button asks first: cancelled it keeps the workspace, accepted it makes it afresh', async () => {
    const context = await fresh();
    const page = await openPage(context);
    // A document of the user's, and a shipped one changed (the settings).
    const dir = workspace('reset');
    fs.copyFileSync(path.join(dir, 'WORK', 'TORUS.WBJ'), path.join(scratch, 'RING.WBJ'));
    await (await page.$('#upload')).uploadFile(path.join(scratch, 'RING.WBJ'));
    await page.waitForFunction(() => /Uploaded/.test(document.getElementById('status').textContent));
    await typeScript(page, '"5" <Backspace> <Backspace> "99" <F2> "y" <Esc> "y"');
    const settings = () => page.evaluate(() => Array.from(window.volibexModule.FS.readFile('/work/VOLIBEX.CFG')));
    const changed = await settings();
    assert.notDeepStrictEqual(changed, Array.from(fs.readFileSync(path.join(dir, 'VOLIBEX.CFG'))));
    const listed = () => page.$$eval('#file-list tr td:first-child', cells => cells.map(c => c.textContent));
    for (const answer of ['dismiss', 'accept']) {
      let question = '';
      page.once('dialog', dialog => { question = dialog.message(); dialog[answer](); });
      const reloaded = answer === 'accept' ? page.waitForNavigation() : null;
      await page.click('#reset');
      assert.match(question, /Remove every file of the workspace/);
      if (reloaded) await reloaded;
      else await page.reload();
      await page.waitForFunction(() => (window.volibexFrames || 0) > 0 && window.volibexModule);
      await waitForIdle(page);
      const files = await listed();
      if (answer === 'dismiss') {
        assert.ok(files.includes('WORK/RING.WBJ'), files.join(' '));
        assert.deepStrictEqual(await settings(), changed);
      } else {
        assert.ok(!files.includes('WORK/RING.WBJ') && files.includes('WORK/TORUS.WBJ'), files.join(' '));
        assert.deepStrictEqual(await settings(), Array.from(fs.readFileSync(path.join(dir, 'VOLIBEX.CFG'))));
      }
    }
    await context.close();
  });

  await test("a new user's first session: an object written, an animation of it compiled and played, both there after a reload, its GIF exported", async () => {
    // Each step's keys; after each, the page's screen is the headless one
    // for the keys so far (a playback frame, with its key at the run's
    // first timed wait).
    const firstVisit = [
      ['the object written', '"1" "BALL" <Enter> <Enter> "BALL" <Enter> <Enter> "COLOR 2 * 16 + 10" <Enter> "MODE 24" <Enter> ' +
        '"SPHERE A, B AT 0, 0, 0 SIZE 0.5" <Esc> <Esc> <Down> <Enter> "COMPILE" <Esc> <Down> <Enter> ' +
        '"POSITION 0, 0, -5" <Esc> <Down> <Enter> "LIGHT CAMERA" <Esc>'],
      ['its picture', '<F6>'],
      ['the animation written', '<Enter> <Enter> <Enter> <F2> "y" <Esc> "y" "2" "ROLL" <Enter> <Enter> "BALL" <Enter> <Enter> ' +
        '"POSITION TIME * 1.5 - 1.5, 0, 0" <Enter> "ROTATE Z, -TIME" <Enter> "COMPILE" <Esc> <Esc> ' +
        '<Down> <Enter> "POSITION 0, 0, -5" <Esc> <Down> <Enter> "LIGHT CAMERA" <Esc> ' +
        '<Down> <Enter> <Down> <Backspace> "0.1" <Enter> <Backspace> "20" <Esc>'],
      ['its compile', '<F7>'],
      ['a frame of its playback', '<Enter> <Enter> <Esc> "y" "y" "4" "ROLL" <Enter> <Enter> <Enter> <AtRun> <Down> <Down> <Down>'],
      ['the main menu after the playback', '<Esc>'],
    ];
    // The next visit: the editors open what was saved as a program started
    // on that workspace does.
    const nextVisit = [
      ['the object after a reload', '"1" "BALL" <Enter> <F6>'],
      ['the animation after a reload', '<Enter> <Enter> <Enter> <Esc> "y" "n" "2" "ROLL" <Enter> <Enter> <Enter>'],
    ];
    const readInPage = (page, file) => page.evaluate(f => Array.from(window.volibexModule.FS.readFile('/work/' + f)), file)
      .then(bytes => Buffer.from(bytes));

    const context = await fresh();
    const page = await openPage(context);
    const script = await typeSteps(page, firstVisit);
    // The headless session's workspace: the page's must hold the same files.
    const native = workspace('first-session');
    headlessScreen(script, 'first-session', native);
    const info = execFileSync(volibex, ['info', 'ROLL'], { cwd: native, encoding: 'utf8' });
    assert.match(info, /^20 frames$/m);

    await page.reload();
    await page.waitForFunction(() => (window.volibexFrames || 0) > 0 && window.volibexModule);
    await waitForIdle(page);
    await page.focus('#screen');
    const saved = ['WORK/BALL.WBJ', 'WORK/ROLL.WNM', 'VIDEO/ROLL.VDO'];
    for (const file of saved)
      assert.ok((await readInPage(page, file)).equals(fs.readFileSync(path.join(native, file))), file + ' differs');
    // Listed by name, whatever the case, and nothing the program removed
    // (a compile's lock files) back from the browser's storage.
    const listed = await page.$$eval('#file-list tr td:first-child', cells => cells.map(c => c.textContent));
    const files = dir => fs.readdirSync(dir, { withFileTypes: true }).flatMap(e => e.isDirectory() ?
      files(path.join(dir, e.name)).map(f => e.name + '/' + f) : [e.name]);
    assert.deepStrictEqual([...listed].sort(), files(native).filter(f => f !== 'keys').sort());
    const order = ['VIDEO/ROLL.VDO', 'VOLIBEX.CFG', 'volibex.hlp', 'VOLIBEX.RGB', 'WORK/BALL.WBJ', 'WORK/BENCH.WNM'];
    assert.deepStrictEqual(listed.filter(f => order.includes(f)), order);
    await typeSteps(page, nextVisit, native);

    // Its GIF, from the page's export button, is volibex export's of the
    // headless session's video.
    execFileSync(volibex, ['export', 'VIDEO/ROLL.VDO', 'native.gif'], { cwd: native, stdio: 'ignore' });
    await page.select('#video', '/work/VIDEO/ROLL.VDO');
    await page.click('#export-gif');
    await page.waitForFunction(() => window.volibexModule.FS.analyzePath('/tmp/export/ROLL.gif').exists);
    const gif = await page.evaluate(() => Array.from(window.volibexModule.FS.readFile('/tmp/export/ROLL.gif')));
    assert.ok(Buffer.from(gif).equals(fs.readFileSync(path.join(native, 'native.gif'))), 'the GIFs differ');
    await context.close();
  });

  await test('a document saved is there after a reload, and an uploaded .txt compiles', async () => {
    const context = await fresh();
    const page = await openPage(context);
    // The text form of an animation under a new name, uploaded: it is imported
    // under the name its first line gives.
    const text = execFileSync(volibex, ['text', 'BOUNCE'], { cwd: workspace('text'), encoding: 'utf8' })
      .replace(/^animation BOUNCE$/m, 'animation GREET').replace(/^video BOUNCE$/m, 'video GREET');
    const upload = path.join(scratch, 'GREET.txt');
    fs.writeFileSync(upload, text);
    const input = await page.$('#upload');
    await input.uploadFile(upload);
    await page.waitForFunction(() => /Imported|Could not/.test(document.getElementById('status').textContent));
    assert.match(await page.$eval('#status', e => e.textContent), /Imported GREET.txt/);
    await page.reload();
    await page.waitForFunction(() => (window.volibexFrames || 0) > 0 && window.volibexModule);
    await waitForIdle(page);
    const exists = await page.evaluate(() => window.volibexModule.FS.analyzePath('/work/WORK/GREET.WNM').exists);
    assert.ok(exists, 'GREET.WNM is gone after the reload');
    // And the page lists it, as it lists the workspace of an earlier visit.
    await page.waitForFunction(() => /WORK\/GREET\.WNM/.test(document.getElementById('file-list').textContent),
      { timeout: 5000 });
    await page.focus('#screen');
    await typeScript(page, '"2" "GREET" <Enter> <F7>');
    const video = await page.evaluate(() => window.volibexModule.FS.analyzePath('/work/VIDEO/GREET.VDO').exists);
    assert.ok(video, 'no GREET.VDO after the compile');
    await context.close();
  });

  await test("a GIF and a web page exported in the page are volibex export's", async () => {
    const dir = workspace('gif');
    execFileSync(volibex, ['compile', 'BOUNCE'], { cwd: dir, stdio: 'ignore' });
    const vdo = fs.readdirSync(path.join(dir, 'VIDEO')).find(n => /\.VDO$/.test(n));
    execFileSync(volibex, ['export', path.join('VIDEO', vdo), 'native.gif'], { cwd: dir, stdio: 'ignore' });
    const context = await fresh();
    const page = await openPage(context);
    const input = await page.$('#upload');
    await input.uploadFile(path.join(dir, 'VIDEO', vdo));
    await page.waitForFunction(() => /Uploaded/.test(document.getElementById('status').textContent));
    await page.select('#video', '/work/VIDEO/' + vdo);
    await page.click('#export-gif');
    const stem = vdo.replace(/\.VDO$/, '');
    await page.waitForFunction(s => window.volibexModule.FS.analyzePath('/tmp/export/' + s + '.gif').exists, {}, stem);
    const gif = Buffer.from(await page.evaluate(s =>
      Array.from(window.volibexModule.FS.readFile('/tmp/export/' + s + '.gif')), stem));
    assert.ok(gif.equals(fs.readFileSync(path.join(dir, 'native.gif'))), 'the GIFs differ');
    // And its web page, with the player's files the page holds.
    execFileSync(volibex, ['export', path.join('VIDEO', vdo), 'web/', '--web'], { cwd: dir, stdio: 'ignore' });
    await page.click('#export-web');
    await page.waitForFunction(s => window.volibexModule.FS.analyzePath('/tmp/export/' + s + '-web/index.html').exists ||
      /player's files/.test(document.getElementById('tool-output').textContent), {}, stem);
    assert.match(await page.$eval('#tool-output', e => e.textContent), /^Wrote a page playing/);
    const written = await page.evaluate(s => window.volibexModule.FS.readdir('/tmp/export/' + s + '-web').filter(n => n[0] !== '.'), stem);
    assert.deepStrictEqual(written.sort(), fs.readdirSync(path.join(dir, 'web')).sort());
    for (const name of written) {
      const bytes = Buffer.from(await page.evaluate((s, n) =>
        Array.from(window.volibexModule.FS.readFile('/tmp/export/' + s + '-web/' + n)), stem, name));
      assert.ok(bytes.equals(fs.readFileSync(path.join(dir, 'web', name))), name + ' differs');
    }
    await context.close();
  });

  await test('volibex export --web writes a page that plays the video with its frames', async () => {
    const dir = workspace('player');
    execFileSync(volibex, ['compile', 'BOUNCE'], { cwd: dir, stdio: 'ignore' });
    const site = path.join(path.dirname(volibex), '..', 'build-web', 'test-deps', 'player');
    fs.rmSync(site, { recursive: true, force: true });
    execFileSync(volibex, ['export', 'BOUNCE', site + '/', '--web', '--scale', '2', '--fps', '25'], { cwd: dir, stdio: 'ignore' });
    for (const name of ['index.html', 'volibex_player.js', 'volibex_player.wasm', 'BOUNCE.VDO'])
      assert.ok(fs.existsSync(path.join(site, name)), name + ' is not in the page');
    const frames = Number(/(\d+) frames/.exec(execFileSync(volibex, ['info', 'BOUNCE'], { cwd: dir, encoding: 'utf8' }))[1]);
    const context = await fresh();
    const page = await context.newPage();
    page.on('pageerror', e => pageErrors.push(e.stack || e.message));
    const pageUrl = new URL('test-deps/player/index.html', url).href;
    // A still of a frame well into the video (each is drawn over the ones
    // before it), then the first one a playing page shows again after its end.
    for (const frame of [Math.floor(frames / 2), frames - 1]) {
      execFileSync(volibex, ['export', 'BOUNCE', `f${frame}.png`, '--frame', String(frame)], { cwd: dir, stdio: 'ignore' });
      await page.goto(pageUrl + '?frame=' + frame);
      await page.waitForFunction(() => window.volibexPlayerStill, { timeout: 20000 });
      assert.strictEqual(await page.evaluate(() => window.volibexPlayerFrame), frame);
      const differ = await differingPixels(page, fs.readFileSync(path.join(dir, `f${frame}.png`)), '#player', 320, 200);
      assert.strictEqual(differ, 0, `frame ${frame}: ${differ} pixels differ`);
    }
    // Playing, it loops at its speed: the time from one start to the next
    // is the frame count over --fps.
    await page.goto(pageUrl);
    const loop = await page.evaluate(n => new Promise(resolve => {
      let last = -1;
      const starts = [];
      const look = now => {
        const f = window.volibexPlayerFrame;
        if (f === 0 && last === n - 1) starts.push(now);
        if (f !== undefined) last = f;
        if (starts.length === 2) resolve(starts[1] - starts[0]);
        else requestAnimationFrame(look);
      };
      requestAnimationFrame(look);
    }), frames);
    const want = frames / 25 * 1000;
    assert.ok(Math.abs(loop - want) < want * 0.1, `a loop took ${Math.round(loop)} ms, not ${want} ms`);
    assert.deepStrictEqual(await page.$eval('#player', c => [c.clientWidth, c.clientHeight]), [640, 400]);
    await context.close();
  });

  await test("every shipped animation compiled in the page is the native video byte for byte, and every object's picture the headless one", async () => {
    // Their numbers go through the page's own reading of decimals (its C
    // library has no from_chars for them): any bit off shows in a picture.
    const dir = workspace('videos');
    const context = await fresh();
    const page = await openPage(context);
    const names = fs.readdirSync(path.join(dir, 'WORK')).filter(n => /\.WNM$/.test(n)).map(n => n.slice(0, -4));
    assert.ok(names.length >= 4, names.join(' '));
    for (const name of names) {
      execFileSync(volibex, ['compile', name, '--quiet'], { cwd: dir, stdio: 'ignore' });
      await typeScript(page, `"2" "${name}" <Enter> <F7> <Enter> <Enter> <Esc> "y"`);
    }
    const native = fs.readdirSync(path.join(dir, 'VIDEO')).filter(n => /\.VDO$/.test(n)).sort();
    const inPage = await page.evaluate(() => window.volibexModule.FS.readdir('/work/VIDEO').filter(n => /\.VDO$/.test(n)).sort());
    assert.deepStrictEqual(inPage, native);
    for (const video of native) {
      const bytes = Buffer.from(await page.evaluate(v => Array.from(window.volibexModule.FS.readFile('/work/VIDEO/' + v)), video));
      assert.ok(bytes.equals(fs.readFileSync(path.join(dir, 'VIDEO', video))), video + ' differs from the native one');
    }
    // And every shipped object's picture (F6 in the object editor), from
    // the main menu of a page of its own each, as the headless one starts.
    const objects = fs.readdirSync(path.join(dir, 'WORK')).filter(n => /\.WBJ$/.test(n)).map(n => n.slice(0, -4));
    for (const name of objects) {
      const script = `"1" "${name}" <Enter> <F6>`;
      const png = headlessScreen(script, 'object-' + name);
      const objectPage = await openPage(context);
      await typeScript(objectPage, script);
      const differ = await differingPixels(objectPage, png);
      assert.strictEqual(differ, 0, `${name}: ${differ} pixels differ`);
      await objectPage.close();
    }
    results.push(`     compared in the page: ${native.join(' ')} ${objects.join(' ')}`);
    await context.close();
  });

  await test('a compile of BENCH in the page is within 4 times native --threads 1', async () => {
    // The fastest of three each: the machine may be busy with other work.
    // The page's is 2.3 to 2.9 times here; with ASYNCIFY's instrumentation
    // on the hot paths again it would be 6 to 7.
    const native = [], inPage = [];
    for (let run = 0; run < 3; ++run) {
      const dir = workspace('bench');
      let started = Date.now();
      execFileSync(volibex, ['compile', 'BENCH', '--threads', '1'], { cwd: dir, stdio: 'ignore' });
      native.push(Date.now() - started);
      const context = await fresh();
      const page = await openPage(context);
      await typeScript(page, '"2" "BENCH" <Enter>');
      started = Date.now();
      await typeScript(page, '<F7>');
      inPage.push(Date.now() - started);
      await context.close();
    }
    const ratio = Math.min(...inPage) / Math.min(...native);
    results.push(`     BENCH: native --threads 1 ${native.join(' ')} ms, page ${inPage.join(' ')} ms (${ratio.toFixed(2)}x)`);
    assert.ok(ratio < 4, `${ratio.toFixed(2)} times native`);
  });

  await browser.close();
  fs.rmSync(profile, { recursive: true, force: true });
  console.log(results.join('\n'));
  process.exit(results.some(r => r.startsWith('FAIL')) ? 1 : 0);
})();
