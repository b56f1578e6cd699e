// What the page's tests and its benchmark share: the built page served from this machine, Debian's
// Chromium driven through playwright-core, and the headless runner for the expected results.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';

export const webDir = process.env.WEX_WEB_DIR;
export const program = process.env.WEX_PROGRAM;
export const romsDir = process.env.WEX_ROMS_DIR;
const depsDir = process.env.WEX_WEB_DEPS || path.dirname(new URL(import.meta.url).pathname);

const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };

// Serves the page's folder on a free port of the loopback address; resolves to its URL and a stop.
export function serve() {
    const server = http.createServer((request, response) => {
        const name = decodeURIComponent(new URL(request.url, 'http://x').pathname);
        const file = path.join(webDir, name === '/' ? 'index.html' : name);
        if (!file.startsWith(webDir) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
            response.writeHead(404);
            return response.end();
        }
        response.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
        fs.createReadStream(file).pipe(response);
    });
    return new Promise((resolve) =>
        server.listen(0, '127.0.0.1', () =>
            resolve({ url: `http://127.0.0.1:${server.address().port}/`, stop: () => server.close() })));
}

export async function launch() {
    const { chromium } = await import(path.join(depsDir, 'node_modules', 'playwright-core', 'index.mjs'));
    return chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--disable-gpu'] });
}

// A page with the machine loaded and its own real-time loop paused, so that only runFrames moves it.
// `before` runs in the page before its scripts (a fake gamepad, for one).
export async function openPage(browser, url, before) {
    const page = await browser.newPage({ viewport: { width: 1024, height: 768 } });
    const lines = [];
    page.on('console', (m) => lines.push(m.text()));
    page.on('pageerror', (e) => lines.push('page error: ' + e.message));
    if (before) await page.addInitScript(before);
    await page.goto(url);
    await page.evaluate(async () => {
        await window.wex5200.ready;
        window.wex5200.pause();
    });
    return { page, lines };
}

export const tempDir = () => fs.mkdtempSync(path.join(os.tmpdir(), 'wex5200-web-'));
export const rom = (name) => path.join(romsDir, name);

// Runs the headless program in a folder of its own; returns its screenshot as RGBA and its samples.
export function headless(cart, frames, options = []) {
    const dir = tempDir();
    try {
        execFileSync(program, ['--headless', '--frames', String(frames), '--screenshot', 'shot.png', '--wav', 'sound.wav',
                               '--save-state', 'state.bin', ...options, cart], { cwd: dir, stdio: 'pipe' });
        execFileSync('/usr/bin/convert', ['shot.png', '-depth', '8', 'rgba:shot.rgba'], { cwd: dir });
        return { pixels: fs.readFileSync(path.join(dir, 'shot.rgba')), samples: wavSamples(path.join(dir, 'sound.wav')),
                 state: fs.readFileSync(path.join(dir, 'state.bin')) };
    } finally {
        fs.rmSync(dir, { recursive: true, force: true });
    }
}

function wavSamples(file) {
    const wav = fs.readFileSync(file);
    for (let at = 12; at + 8 <= wav.length; ) {
        const length = wav.readUInt32LE(at + 4);
        if (wav.toString('latin1', at, at + 4) === 'data') return wav.subarray(at + 8, at + 8 + length);
        at += 8 + length + (length & 1);
    }
    throw new Error(file + ' has no data chunk');
}

// The page's last frame and its samples since the last call, as Buffers.
export async function pageOutput(page) {
    const [pixels, samples] = await page.evaluate(() => {
        const toText = (bytes) => {
            let text = '';
            for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
            return btoa(text);
        };
        return [toText(window.wex5200.framePixels()), toText(window.wex5200.samples())];
    });
    return { pixels: Buffer.from(pixels, 'base64'), samples: Buffer.from(samples, 'base64') };
}

// Loads a cartridge file through the page's API.
export function loadCartridge(page, file) {
    return page.evaluate((bytes) => window.wex5200.loadCartridge(new Uint8Array(bytes), 'the cartridge'),
                         [...fs.readFileSync(file)]);
}

// Where two pictures differ first, for a failure's message; null when they are the same.
export function firstDifference(a, b) {
    if (a.length !== b.length) return `sizes ${a.length} and ${b.length}`;
    for (let i = 0; i < a.length; i++)
        if (a[i] !== b[i]) return `pixel (${(i >> 2) % 320}, ${Math.floor((i >> 2) / 320)}): ${a[i]} against ${b[i]}`;
    return null;
}
