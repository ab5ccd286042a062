// What a newcomer does first: ./scripts/run -demo, then the status page it names. The script builds
// the program and the emulator itself, so this file is run on its own (run.sh demo.mjs) rather than
// with the page tests that take a built program.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { mkdtemp, rm } from 'node:fs/promises';
import { connect } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { eventually, freePort, openBrowser, readReceivers, withPage } from './browser.mjs';

const REPO = fileURLToPath(new URL('../../', import.meta.url));
// Addresses of their own, so that the demo's receivers meet no other test's.
const NET = '127.0.97';
// The build may take minutes on a busy machine; the page must be live soon after the program answers.
const BUILT_WITHIN_MS = 20 * 60 * 1000;
const LIVE_WITHIN_MS = 10000;

// The stage the demo promises: one receiver of each family at its real channel count.
const STAGE = {
  [`${NET}.21`]: { brand: 'Shure', model: /^SLXD4D\+$/, channels: 2, audio: true },
  [`${NET}.22`]: { brand: 'Shure', model: /^ULXD4Q$/, channels: 4, audio: true },
  [`${NET}.23`]: { brand: 'Shure', model: /^QLXD4$/, channels: 1, audio: true, polled: true },
  [`${NET}.24`]: { brand: 'Shure', model: /^AD4D$/, channels: 2, audio: true },
  [`${NET}.25`]: { brand: 'Sennheiser', model: /^EWDX2CHD$|EW-DX/, channels: 2, audio: false },
  [`${NET}.28`]: { brand: 'Sennheiser', model: /^EM6000$/, channels: 2, audio: true },
  // Remembered by address, the rack names no model: only its devinfo answer to a scan does.
  [`${NET}.26`]: { brand: 'Sennheiser', model: /^$/, channels: 1, audio: true },
  // A UHF-R names its model only in its SLP announcement, which loopback does not carry.
  [`${NET}.27`]: { brand: 'Shure', model: /^$/, channels: 2, audio: true },
};

const refused = (host, port) => new Promise((done) => {
  const socket = connect({ host, port });
  socket.on('connect', () => { socket.destroy(); done(false); });
  socket.on('error', () => done(true));
});

let demo;
let browser;
let folder;

after(async () => {
  await browser?.close();
  if (demo && demo.exitCode === null && demo.signalCode === null) process.kill(-demo.pid, 'SIGKILL');
  if (folder) await rm(folder, { recursive: true, force: true });
});

test('./scripts/run -demo shows six live receivers on its page, and Ctrl+C ends it all', async () => {
  folder = await mkdtemp(join(tmpdir(), 'lintera-demo-'));
  const port = await freePort();
  // A process group of its own, so that the test can press Ctrl+C as a terminal would: to every process in it.
  demo = spawn(join(REPO, 'scripts/run'), ['-demo', '-port', String(port)], {
    detached: true,
    // Built as a newcomer builds it, without turning warnings into errors: g++ 12 at -O3 warns
    // falsely inside the standard library (-Wrestrict) on the release build.
    env: { ...process.env, LINTERA_WERROR: 'OFF', LINTERA_DEMO_NET: NET, LINTERA_DEMO_FOLDER: folder, NO_COLOR: '1' },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let output = '';
  demo.stdout.on('data', (chunk) => { output += chunk; });
  demo.stderr.on('data', (chunk) => { output += chunk; });
  const ended = once(demo, 'exit');

  const promise = new RegExp(`status page http://127\\.0\\.0\\.1:${port}  pairing code (\\d{6})`);
  await eventually(async () => {
    assert.equal(demo.exitCode, null, `the demo ended:\n${output}`);
    assert.match(output, promise);
  }, BUILT_WITHIN_MS);
  const code = promise.exec(output)[1];

  browser = await openBrowser();
  await withPage(browser.context, { url: `http://127.0.0.1:${port}/`, code }, async (page) => {
    const drawnByHost = async () => Object.fromEntries((await readReceivers(page))
      .map((receiver) => [receiver.host ?? receiver.title, receiver]));
    let first;
    await eventually(async () => {
      first = await drawnByHost();
      assert.deepEqual(Object.keys(first).sort(), Object.keys(STAGE).sort(), output);
      for (const [host, expected] of Object.entries(STAGE)) {
        const drawn = first[host];
        assert.equal(drawn.lamp[0], 'Online', host);
        assert.ok(drawn.kind.startsWith(expected.brand), `${host}: ${drawn.kind}`);
        assert.match(drawn.kind.split(' ')[1] ?? '', expected.model, host);
        assert.equal(drawn.rows.length, expected.channels, host);
        // A receiver that is never metered (QLX-D) shows its polled levels with their age.
        const age = expected.polled ? ' há \\d+ s' : '';
        for (const row of drawn.rows) {
          assert.match(row[3], new RegExp(`^-\\d+ dBm${age}$`), `${host} RF`);
          if (expected.audio) assert.match(row[4], new RegExp(`^-?\\d+ dBFS${age}$`), `${host} audio`);
          else assert.equal(row[4], '~-', `${host} audio`);
        }
      }
    }, LIVE_WITHIN_MS);
    // The levels move: the RF column of the metered receivers changes while the page watches.
    await eventually(async () => {
      const later = await drawnByHost();
      const rf = (drawn) => drawn.rows.map((row) => row[3]).join();
      assert.notEqual(rf(later[`${NET}.22`]), rf(first[`${NET}.22`]));
    }, 15000);
  });

  process.kill(-demo.pid, 'SIGINT');
  const [status, signal] = await ended;
  assert.ok(status === 0 || signal === 'SIGINT', `the demo ended with ${status ?? signal}:\n${output}`);
  for (const host of [`${NET}.21`, `${NET}.22`, `${NET}.23`, `${NET}.24`]) {
    assert.equal(await refused(host, 2202), true, `${host}:2202 still answers after Ctrl+C`);
  }
  assert.equal(await refused('127.0.0.1', port), true, 'the program still answers after Ctrl+C');
});
