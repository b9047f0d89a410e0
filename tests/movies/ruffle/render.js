#!/usr/bin/env node
// Renders a movie in an independent player: npm @ruffle-rs/ruffle inside Debian's chromium,
// headless, served from 127.0.0.1 only, driven over the DevTools pipe (no network port).
//   node render.js <movie.swf> <width> <height> <frame> <out.png> [--timeout <seconds>]
// The movie is shown whole (ShowAll) on a white page of width x height pixels and plays until it
// reaches <frame> (1 is the first; 0 or less counts from the last, 0 being the last), where it
// stops; then the page is captured to <out.png>. The stop is exact however slow the machine: a
// copy of the movie is given an action in that frame that stops it and tells the page. Exits 1
// with a message on any failure or when the time limit (default 90 s) runs out.
'use strict';
const fs = require('fs');
const zlib = require('zlib');
const http = require('http');
const os = require('os');
const path = require('path');
const { spawn } = require('child_process');

const CHROMIUM = process.env.KIWARO_CHROMIUM || '/usr/bin/chromium';
const RUFFLE = path.resolve(__dirname, '..', '..', '..', 'node_modules', '@ruffle-rs', 'ruffle');
const TYPES = { '.js': 'text/javascript', '.wasm': 'application/wasm', '.map': 'application/json' };

function usage() {
  console.error('usage: node render.js <movie.swf> <width> <height> <frame> <out.png> [--timeout <seconds>]');
  process.exit(2);
}

// The movie as FWS with, before the frame's ShowFrame in the main timeline, a DoAction that
// stops the movie and sends the page the FSCommand "kiwaro_frame". Returns the bytes and the frame.
function stoppingCopy(file, frame) {
  const sig = file.toString('latin1', 0, 3);
  if ((sig !== 'CWS' && sig !== 'FWS') || file.length < 8) throw new Error('not a movie');
  const body = sig === 'CWS' ? zlib.inflateSync(file.subarray(8)) : file.subarray(8);
  const rectBytes = Math.ceil((5 + 4 * (body[0] >> 3)) / 8);
  const tags = rectBytes + 4;
  const shows = [];
  for (let at = tags; at + 2 <= body.length;) {
    const head = body.readUInt16LE(at);
    const code = head >> 6;
    let length = head & 63, size = 2;
    if (length === 63) { length = body.readUInt32LE(at + 2); size = 6; }
    if (code === 0) break;
    if (code === 1) shows.push(at);
    at += size + length;
  }
  if (shows.length === 0) throw new Error('the movie shows no frame');
  const index = frame > 0 ? frame : shows.length + frame;
  if (index < 1 || index > shows.length) throw new Error(`the movie has ${shows.length} frames, not ${frame}`);
  const url = Buffer.from('FSCommand:kiwaro_frame\0\0', 'latin1');
  const actions = Buffer.concat([Buffer.from([0x07, 0x83, url.length & 255, url.length >> 8]), url, Buffer.from([0])]);
  const doAction = Buffer.concat([Buffer.from([(12 << 6 | actions.length) & 255, (12 << 6 | actions.length) >> 8]), actions]);
  const at = shows[index - 1];
  const newBody = Buffer.concat([body.subarray(0, at), doAction, body.subarray(at)]);
  // Only the stopped frame is looked at: the copy plays at 60 frames a second to get there sooner.
  if (newBody.readUInt16LE(rectBytes) < 60 << 8) newBody.writeUInt16LE(60 << 8, rectBytes);
  const header = Buffer.alloc(8);
  header.write('FWS', 0, 'latin1');
  header[3] = Math.max(file[3], 5);
  header.writeUInt32LE(8 + newBody.length, 4);
  return { bytes: Buffer.concat([header, newBody]), frame: index };
}

function page(width, height) {
  return `<!doctype html><html><head><meta charset="utf-8">
<style>html,body{margin:0;padding:0;background:#fff;overflow:hidden}</style>
<script>
window.__kiwaro = { state: 'loading' };
window.RufflePlayer = { config: { autoplay: 'on', unmuteOverlay: 'hidden', splashScreen: false, letterbox: 'on',
  backgroundColor: '#FFFFFF', contextMenu: 'off', allowScriptAccess: true, quality: 'high', scale: 'showAll', polyfills: false,
  publicPath: '/ruffle/', logLevel: 'error', warnOnUnsupportedContent: false } };
window.addEventListener('DOMContentLoaded', () => {
  const player = window.RufflePlayer.newest().createPlayer();
  player.style.width = '${width}px';
  player.style.height = '${height}px';
  player.style.display = 'block';
  document.body.appendChild(player);
  player.onFSCommand = (command) => {
    if (command !== 'kiwaro_frame') return;
    // Two animation frames later the stopped frame is on the screen.
    window.__kiwaro = { state: 'stopping' };
    requestAnimationFrame(() => requestAnimationFrame(() => { window.__kiwaro = { state: 'stopped' }; }));
  };
  player.addEventListener('loadedmetadata', () => { window.__kiwaro = { state: 'playing' }; });
  player.ruffle().load('/movie.swf').catch((e) => { window.__kiwaro = { state: 'error', why: String(e) }; });
});
</script><script src="/ruffle/ruffle.js"></script></head><body></body></html>`;
}

function serve(movie, width, height) {
  const html = page(width, height);
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    if (url.pathname === '/') {
      res.writeHead(200, { 'Content-Type': 'text/html' }).end(html);
    } else if (url.pathname === '/movie.swf') {
      res.writeHead(200, { 'Content-Type': 'application/x-shockwave-flash' }).end(movie);
    } else if (url.pathname.startsWith('/ruffle/')) {
      // Only plain file names inside the package folder.
      const name = url.pathname.slice('/ruffle/'.length);
      const file = path.join(RUFFLE, name);
      if (!/^[\w.-]+$/.test(name) || !fs.existsSync(file)) return res.writeHead(404).end();
      res.writeHead(200, { 'Content-Type': TYPES[path.extname(name)] || 'application/octet-stream' }).end(fs.readFileSync(file));
    } else {
      res.writeHead(404).end();
    }
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// The DevTools protocol over chromium's pipe: JSON messages ended by a NUL byte.
class DevTools {
  constructor(child) {
    this.next = 1;
    this.waiting = new Map();
    this.buffer = '';
    this.out = child.stdio[3];
    child.stdio[4].on('data', (chunk) => {
      this.buffer += chunk.toString('utf8');
      let end;
      while ((end = this.buffer.indexOf('\0')) >= 0) {
        const message = JSON.parse(this.buffer.slice(0, end));
        this.buffer = this.buffer.slice(end + 1);
        const w = message.id && this.waiting.get(message.id);
        if (!w) continue;
        this.waiting.delete(message.id);
        if (message.error) w.reject(new Error(`${w.method}: ${message.error.message}`));
        else w.resolve(message.result);
      }
    });
  }
  send(method, params = {}, sessionId) {
    const id = this.next++;
    const message = { id, method, params };
    if (sessionId) message.sessionId = sessionId;
    return new Promise((resolve, reject) => {
      this.waiting.set(id, { resolve, reject, method });
      this.out.write(JSON.stringify(message) + '\0');
    });
  }
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

let cleanup = () => {};
let lastState = 'not started';

async function render(movie, width, height, outPath) {
  const server = await serve(movie, width, height);
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'kiwaro-ruffle-'));
  const child = spawn(CHROMIUM, [
    '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--disable-default-apps', '--disable-extensions', '--mute-audio', '--autoplay-policy=no-user-gesture-required',
    '--remote-debugging-pipe', `--user-data-dir=${profile}`, 'about:blank',
  ], { stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'], detached: true });
  let stderr = '';
  child.stderr.on('data', (d) => { stderr += d; });
  cleanup = () => {
    try { process.kill(-child.pid, 'SIGKILL'); } catch (e) { /* already gone */ }
    server.close();
    fs.rmSync(profile, { recursive: true, force: true });
  };
  try {
    const exited = new Promise((_, reject) => child.on('exit', (code) => reject(new Error(`chromium exited (${code}): ${stderr.slice(-800)}`))));
    const tools = new DevTools(child);
    const run = async () => {
      const { targetId } = await tools.send('Target.createTarget', { url: 'about:blank' });
      const { sessionId } = await tools.send('Target.attachToTarget', { targetId, flatten: true });
      await tools.send('Emulation.setDeviceMetricsOverride', { width, height, deviceScaleFactor: 1, mobile: false }, sessionId);
      await tools.send('Page.enable', {}, sessionId);
      await tools.send('Page.navigate', { url: `http://127.0.0.1:${server.address().port}/` }, sessionId);
      for (;;) {
        const reply = await tools.send('Runtime.evaluate', { expression: 'JSON.stringify(window.__kiwaro)', returnByValue: true }, sessionId);
        const s = JSON.parse(reply.result.value || '{}');
        lastState = s.state;
        if (s.state === 'error') throw new Error(`ruffle could not load the movie: ${s.why}`);
        if (s.state === 'stopped') break;
        await sleep(100);
      }
      const shot = await tools.send('Page.captureScreenshot', { format: 'png', clip: { x: 0, y: 0, width, height, scale: 1 } }, sessionId);
      fs.writeFileSync(outPath, Buffer.from(shot.data, 'base64'));
    };
    await Promise.race([run(), exited]);
  } finally {
    cleanup();
  }
}

function main() {
  const args = process.argv.slice(2);
  let timeout = 90;
  const t = args.indexOf('--timeout');
  if (t >= 0) {
    timeout = Number(args[t + 1]);
    args.splice(t, 2);
  }
  if (args.length !== 5) usage();
  const [moviePath, w, h, f, out] = args;
  const width = Math.floor(Number(w)), height = Math.floor(Number(h)), frame = Math.floor(Number(f));
  if (!(width > 0 && height > 0 && Number.isFinite(frame) && timeout > 0) || !fs.existsSync(moviePath)) usage();
  const fail = (why) => {
    cleanup();
    console.error(`render.js: ${why}`);
    process.exit(1);
  };
  let copy;
  try {
    copy = stoppingCopy(fs.readFileSync(moviePath), frame);
  } catch (e) {
    fail(`${moviePath}: ${e.message}`);
  }
  const timer = setTimeout(() => fail(`no frame within ${timeout} s (the page was ${lastState})`), timeout * 1000);
  render(copy.bytes, width, height, out).then(() => {
    clearTimeout(timer);
    console.log(`${out}: ${path.basename(moviePath)} frame ${copy.frame}, ${width} x ${height}`);
    process.exit(0);
  }, (e) => fail(e.message));
}

main();
