// The web page in Debian's Chromium against the headless runner: the same frames and samples, the
// keyboard and a gamepad reaching the game, a cartridge through the file input, save states kept
// across a reload, and the messages for bad files.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { firstDifference, headless, launch, loadCartridge, openPage, pageOutput, rom, serve, tempDir } from './driver.mjs';

let server, browser;
before(async () => {
    server = await serve();
    browser = await launch();
});
after(async () => {
    await browser?.close();
    server?.stop();
});

const demo = rom('demo.a52');

test('frame N of a cartridge is the headless screenshot of --frames N, in both models', async () => {
    const cases = [
        { cart: demo, model: 'standard', frames: 600 },
        { cart: demo, model: 'console', frames: 300 },
        { cart: rom('flood-quiet.a52'), model: 'standard', frames: 60 },
    ];
    const { page, lines } = await openPage(browser, server.url);
    for (const c of cases) {
        await page.selectOption('#model', c.model);
        await page.evaluate(() => window.wex5200.pause());
        assert.equal(await loadCartridge(page, c.cart), null);
        await page.evaluate((n) => window.wex5200.runFrames(n), c.frames);
        const shown = await pageOutput(page);
        const native = headless(c.cart, c.frames, ['--model', c.model]);
        assert.equal(firstDifference(shown.pixels, native.pixels), null, `${path.basename(c.cart)} ${c.model}`);
        assert.equal(firstDifference(shown.samples, native.samples), null, 'the samples of the run');
    }
    assert.ok(!lines.some((l) => l.startsWith('page error')), lines.join('\n'));
    await page.close();
});

// The page's own input path reads navigator.getGamepads() before every frame; the test stands a
// gamepad of its own there, with the standard mapping's buttons and axes, as a browser's would be.
const fakeGamepad = () => {
    const pad = { id: 'test pad', index: 0, connected: true, mapping: 'standard', axes: [0, 0, 0, 0],
                  buttons: Array.from({ length: 17 }, () => ({ pressed: false, value: 0 })) };
    window.testPad = pad;
    navigator.getGamepads = () => [pad, null, null, null];
};
const padButton = (page, n, down) => page.evaluate(([n, down]) => {
    window.testPad.buttons[n] = { pressed: down, value: down ? 1 : 0 };
}, [n, down]);
const padAxes = (page, axes) => page.evaluate((axes) => { window.testPad.axes = axes; }, axes);
const run = (page, n) => page.evaluate((n) => window.wex5200.runFrames(n), n);

test('keys and a gamepad reach the game as --press and --hold do headless', async () => {
    const { page } = await openPage(browser, server.url, fakeGamepad);
    assert.equal(await loadCartridge(page, demo), null);
    await run(page, 199);
    await page.keyboard.press('F1'); // a tap: down for frames 200-205
    await run(page, 100);
    await page.keyboard.down('ArrowRight');
    await padButton(page, 13, true); // the d-pad's down
    await run(page, 41);
    await padButton(page, 13, false);
    await run(page, 60);
    await page.keyboard.up('ArrowRight');
    await run(page, 99);
    await padButton(page, 0, true); // the bottom face button: fire
    await run(page, 61);
    await padButton(page, 0, false);
    await run(page, 89);
    await padAxes(page, [0, 0, 0.8, -0.8]); // the right stick up and right: keypad 3
    await run(page, 1);
    await padAxes(page, [0, 0, 0, 0]);
    await run(page, 50);
    const shown = await pageOutput(page);
    const input = ['--press', '200:F1', '--hold', '300-400:RIGHT', '--hold', '300-340:DOWN', '--hold', '500-560:SPACE',
                   '--hold', '650-650:3'];
    const native = headless(demo, 700, input);
    assert.equal(firstDifference(shown.pixels, native.pixels), null);
    assert.equal(firstDifference(shown.samples, native.samples), null);
    const still = headless(demo, 700);
    assert.notEqual(firstDifference(still.pixels, native.pixels), null, 'the input changed the picture');
    assert.notEqual(firstDifference(still.samples, native.samples), null, 'and the sound');
    await page.close();
});

test('a cartridge chosen in the file input runs', async () => {
    const { page } = await openPage(browser, server.url);
    const cart = rom('flood-quiet.a52');
    await page.setInputFiles('#cart', cart);
    await page.waitForFunction(() => window.wex5200.message() === 'flood-quiet.a52 loaded.');
    await run(page, 120);
    const shown = await pageOutput(page);
    assert.equal(firstDifference(shown.pixels, headless(cart, 120).pixels), null);
    await page.close();
});

test('a state saved, the page reloaded, the state loaded gives the same frames', async () => {
    const { page } = await openPage(browser, server.url);
    assert.equal(await loadCartridge(page, demo), null);
    await run(page, 250);
    await page.keyboard.press('F1');
    await run(page, 50);
    const stateSize = headless(demo, 1).state.length;
    assert.equal(await page.evaluate(() => window.wex5200.saveState(4)), stateSize);
    const saved = await pageOutput(page);
    await run(page, 60);
    const later = await pageOutput(page);
    const hash = await page.evaluate(() => window.wex5200.hash());
    assert.match(hash, /^[0-9a-f]{16}$/);

    await page.reload();
    await page.evaluate(async () => {
        await window.wex5200.ready;
        window.wex5200.pause();
    });
    assert.equal(await page.evaluate(() => window.wex5200.hash()), hash, 'the demo again, started by itself');
    assert.equal(await page.evaluate(() => window.wex5200.loadState(4)), stateSize);
    assert.equal(await page.evaluate(() => window.wex5200.message()), 'State loaded from slot 4.');
    assert.equal(firstDifference((await pageOutput(page)).pixels, saved.pixels), null, 'the frame saved');
    await run(page, 60);
    const again = await pageOutput(page);
    assert.equal(firstDifference(again.pixels, later.pixels), null, 'the frames after it');
    assert.equal(firstDifference(again.samples, later.samples), null);

    assert.equal(await page.evaluate(() => window.wex5200.loadState(5)), undefined);
    assert.equal(await page.evaluate(() => window.wex5200.message()), 'No state saved in slot 5 for this game.');
    await page.close();
});

test('a bad file gets a message and the game goes on', async () => {
    const dir = tempDir();
    const files = [
        { input: '#cart', name: 'short.a52', size: 1000, says: 'short.a52 is not a cartridge: 1,000 bytes is not 4, 8, 16 or 32 KB.' },
        { input: '#bios', name: 'short.bin', size: 100, says: 'short.bin is not a 5200 BIOS: it is 100 bytes long, not 2,048.' },
    ];
    const { page } = await openPage(browser, server.url);
    const hash = await page.evaluate(() => window.wex5200.hash());
    await run(page, 10);
    for (const f of files) {
        fs.writeFileSync(path.join(dir, f.name), Buffer.alloc(f.size, 0xEA));
        await page.setInputFiles(f.input, path.join(dir, f.name));
        await page.waitForFunction((text) => window.wex5200.message() === text, f.says);
        assert.equal(await page.evaluate(() => window.wex5200.hash()), hash);
        assert.equal(await page.locator('#message').textContent(), f.says);
    }
    const before = await pageOutput(page);
    await run(page, 1);
    assert.notEqual(firstDifference((await pageOutput(page)).samples, before.samples), null, 'still running');
    fs.rmSync(dir, { recursive: true });
    await page.close();
});

test('the sound starts at the first key, the page runs in real time and stops while hidden', async () => {
    const { page } = await openPage(browser, server.url);
    const frame = () => page.evaluate(() => window.wex5200.frames);
    await page.evaluate(() => window.wex5200.resume());
    await page.waitForFunction(() => window.wex5200.frames > 10);
    assert.equal(await page.evaluate(() => window.wex5200.soundState), 'suspended', 'no sound before a key');
    await page.keyboard.press('KeyQ');
    await page.waitForFunction(() => window.wex5200.soundState === 'running');
    const start = await frame();
    await page.waitForFunction((start) => window.wex5200.frames > start + 30, start);

    // Headless Chromium shows every page, so the test hides this one as a browser would: through
    // document.hidden and the visibilitychange event that the page's own loop and sound follow.
    const hide = (hidden) => page.evaluate((hidden) => {
        Object.defineProperty(document, 'hidden', { configurable: true, get: () => hidden });
        document.dispatchEvent(new Event('visibilitychange'));
    }, hidden);
    await hide(true);
    await page.waitForFunction(() => window.wex5200.soundState === 'suspended');
    const hidden = await frame();
    // Twenty animation frames go by, and no frame of the machine.
    await page.evaluate(() => new Promise((done) => {
        let n = 0;
        const next = () => (++n >= 20 ? done() : requestAnimationFrame(next));
        requestAnimationFrame(next);
    }));
    assert.equal(await frame(), hidden, 'no frames while hidden');
    await hide(false);
    await page.waitForFunction((hidden) => window.wex5200.frames > hidden, hidden);
    await page.waitForFunction(() => window.wex5200.soundState === 'running');
    await page.close();
});
