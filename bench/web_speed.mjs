// The core's speed in the web page, in Debian's headless Chromium: frames a second of runFrames on
// the demo (which waits for each frame on WSYNC) and on a CPU-bound cartridge (a tight loop, no
// WSYNC), median of interleaved rounds of a second each.
// Usage: node bench/web_speed.mjs [BUILD_DIR] [ROUNDS], after a build with the web page and its
// test driver (ctest -R WebDriver).
import fs from 'node:fs';
import path from 'node:path';

const build = path.resolve(process.argv[2] || 'build');
const rounds = Number(process.argv[3] || 9);
process.env.WEX_WEB_DIR = path.join(build, 'web-build', 'web');
process.env.WEX_WEB_DEPS = path.join(build, 'web-tests');
const { launch, openPage, serve } = await import('../tests/web/driver.mjs');

const carts = { demo: 'demo.a52', 'CPU-bound': 'flood-quiet.a52' };
const server = await serve();
const browser = await launch();
const { page } = await openPage(browser, server.url);
const speeds = Object.fromEntries(Object.keys(carts).map((name) => [name, []]));
for (let round = 0; round < rounds; round++)
    for (const [name, file] of Object.entries(carts)) {
        const bytes = [...fs.readFileSync(path.join(build, 'roms', file))];
        speeds[name].push(await page.evaluate((bytes) => {
            window.wex5200.loadCartridge(new Uint8Array(bytes));
            window.wex5200.runFrames(60); // past the BIOS's start
            let frames = 0;
            const start = performance.now();
            while (performance.now() - start < 1000) {
                window.wex5200.runFrames(60);
                frames += 60;
            }
            return (frames * 1000) / (performance.now() - start);
        }, bytes));
    }
const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];
for (const [name, list] of Object.entries(speeds))
    console.log(`${name}: median ${Math.round(median(list))} frames/s (${Math.round(Math.min(...list))}-${Math.round(Math.max(...list))}), ` +
                `${(median(list) / (1787520 / 29868)).toFixed(0)} times real time`);
await browser.close();
server.stop();
