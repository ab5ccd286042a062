// Runs the program itself for the page tests: on a free loopback port, with a configuration folder
// of its own, fed with receivers the way the control app adds them.
// LINTERA_EXE names the program; a relative path counts from the repository's root.
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { freePort } from './browser.mjs';

const REPO = fileURLToPath(new URL('../../', import.meta.url));
const PROGRAM = resolve(REPO, process.env.LINTERA_EXE || 'build/linux/lintera');
const START_WITHIN_MS = 10000;

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

async function answers(url) {
  try {
    return (await fetch(url)).ok;
  } catch {
    return false;
  }
}

// Starts the program and waits until it serves its state; fails with its output if it ends first.
// Gives { child, ended, ending, output }: ending() tells how it ended, null while it runs.
async function launch(port, folder) {
  const child = spawn(PROGRAM, ['-port', String(port)], {
    env: { ...process.env, XDG_CONFIG_HOME: join(folder, 'config'), HOME: folder, NO_COLOR: '1' },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let output = '';
  let ending = null;
  child.stdout.on('data', (chunk) => { output += chunk; });
  child.stderr.on('data', (chunk) => { output += chunk; });
  const killOnExit = () => child.kill();
  process.on('exit', killOnExit);
  const ended = once(child, 'exit').then(([code, signal]) => `status ${code ?? signal}`, (error) => error.message)
    .then((how) => {
      ending = how;
      process.off('exit', killOnExit);
    });
  const running = { child, ended, ending: () => ending, output: () => output };

  const deadline = Date.now() + START_WITHIN_MS;
  while (!(await answers(`http://127.0.0.1:${port}/estado.json`))) {
    if (ending || Date.now() > deadline) {
      child.kill();
      throw new Error(`${PROGRAM} did not start (${ending ?? 'no answer'}):\n${output}`);
    }
    await sleep(100);
  }
  return running;
}

// Returns { url, code, state, api, add, waitForState, stop, restart, close }.
export async function startServer() {
  const folder = await mkdtemp(join(tmpdir(), 'lintera-program-'));
  const port = await freePort();
  const url = `http://127.0.0.1:${port}/`;
  let running = await launch(port, folder);
  const config = JSON.parse(await readFile(join(folder, 'config', 'QuorvexLintera', 'config.json'), 'utf8'));
  const code = config.code;

  // A request that names the program's end, with its output, when that is why it failed.
  async function request(path, init) {
    try {
      return await fetch(new URL(path, url), init);
    } catch (error) {
      await Promise.race([running?.ended, sleep(500)]);
      const ending = running?.ending();
      throw ending ? new Error(`the program ended (${ending}):\n${running.output()}`, { cause: error }) : error;
    }
  }

  const state = async () => (await request('/estado.json')).json();

  // A call of the control app, with the pairing code.
  async function api(path, body) {
    const response = await request(path, {
      method: 'POST', headers: { 'X-Lintera-Code': code, 'Content-Type': 'application/json' }, body: JSON.stringify(body),
    });
    return { status: response.status, body: await response.json() };
  }

  async function stop() {
    if (!running) return;
    running.child.kill();
    await running.ended;
    running = null;
  }

  return {
    url,
    code,
    state,
    api,
    // Adds a receiver by its address, as typed in the control app; gives its id.
    async add(host) {
      const { status, body } = await api('/api/add', { host });
      if (status !== 200) throw new Error(`adding ${host}: ${status} ${JSON.stringify(body)}`);
      return body.id;
    },
    // Polls the panel state until `check` accepts it.
    async waitForState(check, timeoutMs = 20000) {
      const deadline = Date.now() + timeoutMs;
      for (;;) {
        const current = await state();
        if (check(current)) return current;
        if (Date.now() > deadline) throw new Error(`the panel state never matched:\n${JSON.stringify(current, null, 1)}`);
        await sleep(200);
      }
    },
    stop,
    // Starts the program again on the same port and configuration folder.
    async restart() {
      await stop();
      running = await launch(port, folder);
    },
    async close() {
      await stop();
      await rm(folder, { recursive: true, force: true });
    },
  };
}
