// The page around the environment: the canvas and its events, the
// workspace in the browser's storage (IndexedDB through IDBFS), uploads,
// downloads, exports and the reset.
'use strict';

const screenCanvas = document.getElementById('screen');
const monitor = document.getElementById('monitor');
const statusLine = document.getElementById('status');
const toolOutput = document.getElementById('tool-output');

// The program's 640 x 400 picture, as it drew it; the page shows it on the
// 4:3 monitor as the window does: columns doubled, rows tripled, then the
// rows scaled down smoothly to 960, so that text stays sharp.
const picture = document.createElement('canvas');
picture.width = 640;
picture.height = 400;
const pictureContext = picture.getContext('2d');
const tall = document.createElement('canvas');
tall.width = 1280;
tall.height = 1200;
const tallContext = tall.getContext('2d');
window.volibexPicture = picture;
let squarePixels = new URLSearchParams(location.search).has('square');
let paintWanted = false;

function paint() {
  const context = screenCanvas.getContext('2d');
  const height = squarePixels ? 800 : 960;
  if (screenCanvas.width !== 1280 || screenCanvas.height !== height) {
    screenCanvas.width = 1280;
    screenCanvas.height = height;
  }
  screenCanvas.classList.toggle('square', squarePixels);
  if (squarePixels) {
    context.imageSmoothingEnabled = false;
    context.drawImage(picture, 0, 0, 1280, 800);
    return;
  }
  tallContext.imageSmoothingEnabled = false;
  tallContext.drawImage(picture, 0, 0, 1280, 1200);
  context.imageSmoothingEnabled = true;
  context.imageSmoothingQuality = 'high';
  context.drawImage(tall, 0, 0, 1280, 960);
}

function toggleAspect() {
  squarePixels = !squarePixels;
  document.getElementById('aspect').textContent = squarePixels ? '4:3 monitor' : 'Square pixels';
  paint();
}

function toggleFullScreen() {
  if (document.fullscreenElement) document.exitFullscreen();
  else monitor.requestFullscreen().catch(() => {});
}

// --- the keyboard and the mouse, queued for the program's polls -----------
// The modifier bits of platform/backends/browser_keys.h.
const Mod = { Shift: 1, Ctrl: 2, Alt: 4, LeftAlt: 8, AltGraph: 16, NumLock: 32 };
let leftAltDown = false;
let pointerEntered = true;

function modifiers(e) {
  let mods = 0;
  if (e.shiftKey) mods |= Mod.Shift;
  if (e.ctrlKey) mods |= Mod.Ctrl;
  if (e.altKey) mods |= Mod.Alt;
  if (leftAltDown && e.altKey) mods |= Mod.LeftAlt;
  if (e.getModifierState && e.getModifierState('AltGraph')) mods |= Mod.AltGraph;
  if (e.getModifierState && e.getModifierState('NumLock')) mods |= Mod.NumLock;
  return mods;
}

// ?clock=YYYY-MM-DD HH:MM:SS fixes the program's calendar clock there, in
// local time, as the headless backend's --clock does.
const fixedClock = new URLSearchParams(location.search).get('clock');

const Module = {
  volibexEvents: [],
  volibexTools: [],
  volibexClock: fixedClock ? new Date(fixedClock.replace(' ', 'T')).getTime() / 1000 : 0,
  print: text => { toolOutput.textContent += text + '\n'; },
  printErr: text => { toolOutput.textContent += text + '\n'; console.warn(text); },
  volibexDraw(bytes, width, height, pointer, cross) {
    pictureContext.putImageData(new ImageData(new Uint8ClampedArray(bytes.buffer, bytes.byteOffset, bytes.length),
      width, height), 0, 0);
    screenCanvas.classList.toggle('no-pointer', !pointer);
    screenCanvas.classList.toggle('cross', !!cross);
    // The monitor is painted once a frame of the browser's, with the newest
    // picture: a compile shows its pictures faster than they can be scaled.
    if (!paintWanted) {
      paintWanted = true;
      requestAnimationFrame(() => { paintWanted = false; paint(); });
    }
    window.volibexFrames = (window.volibexFrames || 0) + 1;
  },
  volibexLoad() {
    const FS = Module.FS;
    FS.mkdir('/work');
    FS.mount(FS.filesystems.IDBFS, {}, '/work');
    FS.chdir('/work');
    // The program tells the page of every file it writes, not of those it
    // removes (a document deleted in a file list, a compile's lock file let
    // go, a video compiled afresh): a removal is stored at the program's
    // next turn, so that a reload does not bring the file back.
    for (const name of ['unlink', 'rmdir']) {
      const remove = FS[name];
      FS[name] = path => {
        remove.call(FS, path);
        if (!path.startsWith('/') || path.startsWith('/work/')) storeSoon();
      };
    }
    return new Promise(resolve => FS.syncfs(true, error => {
      if (error) statusLine.textContent = 'The browser keeps no files for this page: ' + error;
      listFiles();  // the workspace of an earlier visit, which nothing else lists
      resolve();
    }));
  },
  // One store after the other; a store asked for while one runs waits for
  // it, so that it stores the newest files.
  volibexStoring: Promise.resolve(),
  volibexStore() {
    Module.volibexStoring = Module.volibexStoring.then(() => new Promise(resolve =>
      Module.FS.syncfs(false, error => {
        if (error) statusLine.textContent = 'The workspace could not be stored: ' + error;
        resolve();
      })));
    Module.volibexStoring.then(listFiles);
    return Module.volibexStoring;
  },
  volibexEnded(code) {
    Module.volibexEndedCode = code;
    for (const tool of Module.volibexTools.splice(0)) tool.resolve(1);
    statusLine.textContent = 'The program has ended (exit code ' + code + '). Reload the page to start it again.';
  },
};

screenCanvas.addEventListener('keydown', e => {
  if (e.code === 'AltLeft') leftAltDown = true;
  e.preventDefault();
  const mods = modifiers(e);
  if (e.key === 'Enter' && (mods & Mod.Alt)) {
    if (!e.repeat) toggleFullScreen();
    return;
  }
  if (e.code === 'KeyA' && (mods & Mod.LeftAlt) && !(mods & (Mod.Ctrl | Mod.AltGraph))) {
    if (!e.repeat) toggleAspect();
    return;
  }
  Module.volibexEvents.push({ type: 1, key: e.key, code: e.code, values: [mods] });
});
screenCanvas.addEventListener('keyup', e => {
  if (e.code === 'AltLeft') leftAltDown = false;
  e.preventDefault();
  Module.volibexEvents.push({ type: 2, values: [modifiers(e)] });
});
screenCanvas.addEventListener('blur', () => { leftAltDown = false; });
screenCanvas.addEventListener('mouseenter', () => { pointerEntered = true; });
screenCanvas.addEventListener('mousemove', e => {
  const x = Math.floor(e.offsetX * 640 / screenCanvas.clientWidth);
  const y = Math.floor(e.offsetY * 400 / screenCanvas.clientHeight);
  Module.volibexEvents.push({ type: 3, values: [modifiers(e), x, y, pointerEntered ? 1 : 0] });
  pointerEntered = false;
});
for (const [name, down] of [['mousedown', 1], ['mouseup', 0]]) {
  screenCanvas.addEventListener(name, e => {
    screenCanvas.focus();
    Module.volibexEvents.push({ type: 4, values: [modifiers(e), e.button, down] });
  });
}
screenCanvas.addEventListener('contextmenu', e => e.preventDefault());
document.addEventListener('fullscreenchange', () => { paint(); screenCanvas.focus(); });
document.getElementById('fullscreen').addEventListener('click', toggleFullScreen);
document.getElementById('aspect').addEventListener('click', () => { toggleAspect(); screenCanvas.focus(); });

// --- the workspace ------------------------------------------------------------
function workspaceFiles(dir = '/work', out = []) {
  const FS = Module.FS;
  for (const name of FS.readdir(dir)) {
    if (name === '.' || name === '..') continue;
    const path = dir + '/' + name;
    const stat = FS.stat(path);
    if (FS.isDir(stat.mode)) workspaceFiles(path, out);
    else if (FS.isFile(stat.mode)) out.push({ path, size: stat.size });
  }
  return out;
}

// By name as a file manager lists them: letters whatever their case, the
// digits in a name as numbers (FRAME9 before FRAME10).
const byName = new Intl.Collator('en', { sensitivity: 'base', numeric: true });

let storeWanted = false;
function storeSoon() {
  if (storeWanted) return;
  storeWanted = true;
  setTimeout(() => { storeWanted = false; Module.volibexStore(); });
}

function download(path) {
  const data = Module.FS.readFile(path);
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob([data], { type: 'application/octet-stream' }));
  link.download = path.split('/').pop();
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 10000);
}

function listFiles() {
  if (!Module.FS) return;
  const body = document.getElementById('file-list');
  const videos = document.getElementById('video');
  const chosen = videos.value;
  body.textContent = '';
  videos.textContent = '';
  for (const file of workspaceFiles().sort((a, b) => byName.compare(a.path, b.path))) {
    const row = body.insertRow();
    row.insertCell().textContent = file.path.slice('/work/'.length);
    row.insertCell().textContent = file.size;
    const button = document.createElement('button');
    button.textContent = 'Download';
    button.addEventListener('click', () => download(file.path));
    row.insertCell().appendChild(button);
    if (/\.vdo$/i.test(file.path)) videos.add(new Option(file.path.slice('/work/'.length), file.path));
  }
  if (chosen) videos.value = chosen;
}

// One of the command-line tools on the workspace, its exit code. The
// program runs it when it next waits for a key (it cannot be called into
// while it sleeps in a wait) and stores what it wrote before it answers.
function runTool(...words) {
  toolOutput.textContent = '';
  if (Module.volibexEndedCode !== undefined) return Promise.resolve(1);
  return new Promise(resolve => Module.volibexTools.push({ line: words.join('\n'), resolve }));
}

function makeDirectory(path) {
  try { Module.FS.mkdir(path); } catch (e) { /* there already */ }
}

// A .txt is a document's text form and is imported; a document or a video
// goes to WORK or VIDEO as it is.
async function upload(files) {
  const FS = Module.FS;
  makeDirectory('/tmp/upload');
  for (const file of files) {
    const bytes = new Uint8Array(await file.arrayBuffer());
    const name = file.name.split(/[\\/]/).pop();
    if (/\.txt$/i.test(name)) {
      FS.writeFile('/tmp/upload/' + name, bytes);
      const code = await runTool('import', '/tmp/upload/' + name);
      FS.unlink('/tmp/upload/' + name);
      statusLine.textContent = code === 0 ? 'Imported ' + name : 'Could not import ' + name + ' (see below)';
    } else if (/\.(wbj|wnm|wvf|vdo)$/i.test(name)) {
      const dir = /\.vdo$/i.test(name) ? '/work/VIDEO' : '/work/WORK';
      makeDirectory(dir);
      FS.writeFile(dir + '/' + name.toUpperCase(), bytes);
      await Module.volibexStore();
      statusLine.textContent = 'Uploaded ' + name;
    } else {
      statusLine.textContent = name + ' is no document (.txt, .WBJ, .WNM, .WVF) or video (.VDO)';
    }
  }
  screenCanvas.focus();
}

document.getElementById('upload').addEventListener('change', e => upload([...e.target.files]));
for (const target of [screenCanvas, monitor]) {
  target.addEventListener('dragover', e => e.preventDefault());
  target.addEventListener('drop', e => { e.preventDefault(); upload([...e.dataTransfer.files]); });
}

async function exportVideo(kind) {
  const video = document.getElementById('video').value;
  if (!video) { statusLine.textContent = 'There is no video in the workspace yet.'; return; }
  const stem = video.split('/').pop().replace(/\.vdo$/i, '');
  makeDirectory('/tmp/export');
  if (kind === 'gif') {
    const out = '/tmp/export/' + stem + '.gif';
    if (await runTool('export', video, out) === 0) download(out);
  } else {
    // PNG frames, or a page that plays the video (export --web) with the
    // player's files the page holds.
    const dir = '/tmp/export/' + stem + (kind === 'web' ? '-web' : '');
    makeDirectory(dir);
    if (await runTool('export', video, dir + '/', ...(kind === 'web' ? ['--web'] : [])) === 0)
      for (const name of Module.FS.readdir(dir).filter(n => !n.startsWith('.')).sort()) download(dir + '/' + name);
  }
  screenCanvas.focus();
}
document.getElementById('export-gif').addEventListener('click', () => exportVideo('gif'));
document.getElementById('export-png').addEventListener('click', () => exportVideo('png'));
document.getElementById('export-web').addEventListener('click', () => exportVideo('web'));

document.getElementById('reset').addEventListener('click', async () => {
  if (!confirm('Remove every file of the workspace and start again with the shipped examples?')) return;
  const FS = Module.FS;
  const remove = dir => {
    for (const name of FS.readdir(dir)) {
      if (name === '.' || name === '..') continue;
      const path = dir + '/' + name;
      if (FS.isDir(FS.stat(path).mode)) { remove(path); FS.rmdir(path); } else FS.unlink(path);
    }
  };
  remove('/work');
  await Module.volibexStore();
  location.reload();
});

window.volibexModule = Module;
createVolibex(Module).then(() => {
  statusLine.textContent = 'Ready. The workspace is kept in this browser.';
  listFiles();
  screenCanvas.focus();
});
