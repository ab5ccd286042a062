// Headless Chromium for the page tests, and the helpers that read the page back.
import assert from 'node:assert/strict';
import { once } from 'node:events';
import { mkdtemp, mkdir, rm } from 'node:fs/promises';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const ARTIFACTS = fileURLToPath(new URL('../../build/browser-artifacts/', import.meta.url));
const CHROMIUM_ARGS = [
  '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
];

// A loopback TCP port that nothing holds at this moment.
export async function freePort() {
  const server = createServer().listen(0, '127.0.0.1');
  await once(server, 'listening');
  const { port } = server.address();
  server.close();
  await once(server, 'close');
  return port;
}

export const TEXTS = {
  waiting: 'Aguardando o Solvane',
  closed: 'O Lintera foi fechado. Abra o programa de novo; esta página volta sozinha.',
  noNetwork: 'Nenhuma rede ativa. Ligue o cabo de rede.',
  idleNote: ' (normal com a aba Rede fechada)',
  scanning: 'Procurando receptores…',
  noScan: 'Nenhuma busca ainda',
};

// The dark palette as computed colours, so a fill or lamp reads back as the name of its colour.
const COLOURS = { 'rgb(35, 178, 106)': 'green', 'rgb(240, 164, 58)': 'amber', 'rgb(229, 50, 45)': 'red', 'rgba(0, 0, 0, 0)': 'off' };
export const colourName = (rgb) => COLOURS[rgb] ?? rgb;

// Returns { context, close }: one browser profile for a test file.
export async function openBrowser() {
  const profile = await mkdtemp(join(tmpdir(), 'lintera-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium', headless: true, args: CHROMIUM_ARGS, viewport: { width: 1280, height: 900 },
  });
  await mkdir(ARTIFACTS, { recursive: true });
  return {
    context,
    async close() {
      await context.close();
      await rm(profile, { recursive: true, force: true });
    },
  };
}

// Retries an assertion while the page catches up with its next update.
export async function eventually(check, timeoutMs = 6000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    try {
      return await check();
    } catch (error) {
      if (Date.now() > deadline) throw error;
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

export const textOf = (page, selector) => page.locator(selector).textContent();

export async function expectText(page, selector, expected, timeoutMs) {
  await eventually(async () => assert.equal(await textOf(page, selector), expected, selector), timeoutMs);
}

// A lamp as [tone, colour name, text].
export const lampOf = (page, selector) => page.locator(selector).evaluate((lamp) => [
  lamp.dataset.tone, getComputedStyle(lamp, '::before').backgroundColor, lamp.textContent,
]).then(([tone, colour, text]) => [tone, colourName(colour), text]);

// Opens the page at `url`, waits until it shows the pairing code `code` (unless it is null), runs
// the body, then fails on any console error, uncaught error or security-policy violation.
// `allow` lists console texts that the body provokes on purpose.
export async function withPage(context, { url, code, width = 1280, height = 900, allow = [], prepare }, body) {
  const page = await context.newPage();
  const problems = [];
  page.on('console', (message) => {
    if (message.type() === 'error' && !allow.some((pattern) => pattern.test(message.text()))) problems.push(message.text());
  });
  page.on('pageerror', (error) => problems.push(`uncaught: ${error.message}`));
  await page.addInitScript(() => {
    document.addEventListener('securitypolicyviolation', (event) => {
      console.error(`CSP violation: ${event.violatedDirective} ${event.blockedURI}`);
    });
  });
  try {
    await page.setViewportSize({ width, height });
    await prepare?.(page);
    const response = await page.goto(url);
    if (code !== null) await expectText(page, '#code', code);
    await body(page, response);
    await page.waitForLoadState('networkidle');
    assert.deepEqual(problems, [], 'console errors or blocked resources');
  } finally {
    await page.close();
  }
}

export const screenshot = (page, name) => page.screenshot({ path: join(ARTIFACTS, name), fullPage: true });

// Reads the receivers list back as plain data: headings, rows (a dimmed cell starts with "~"), meters.
export async function readReceivers(page) {
  const receivers = await page.locator('#receivers .receiver').evaluateAll((list) => list.map((receiver) => {
    const head = receiver.querySelector('.receiver-head');
    const lamp = head.querySelector('.lamp');
    const error = receiver.querySelector('.receiver-error');
    const cellText = (cell) => {
      const only = cell.children.length === 1 ? cell.firstElementChild : null;
      const dimmed = only?.classList.contains('muted') && only.textContent === cell.textContent;
      return (dimmed ? '~' : '') + cell.textContent.trim();
    };
    const meters = (row) => [...row.querySelectorAll('.fill')].map((fill) => ({
      w: fill.dataset.w, width: fill.style.width, colour: getComputedStyle(fill).backgroundColor,
    }));
    return {
      title: head.querySelector('.receiver-title').textContent,
      elementsInTitle: head.querySelectorAll('.receiver-title *').length,
      kind: head.querySelector('.muted').textContent,
      // The address stands beside the title only when the title is not the address itself.
      host: head.querySelector('.host')?.textContent ?? null,
      link: head.querySelector('.receiver-title').getAttribute('href'),
      lamp: [lamp.textContent, getComputedStyle(lamp, '::before').backgroundColor],
      error: error && [error.textContent, getComputedStyle(error).color],
      columns: [...receiver.querySelectorAll('th')].map((th) => th.textContent),
      rows: [...receiver.querySelectorAll('tbody tr')].map((row) => [...row.cells].map(cellText)),
      nameTips: [...receiver.querySelectorAll('td.name [title]')].map((name) => name.title),
      meters: [...receiver.querySelectorAll('tbody tr')].map(meters),
    };
  }));
  return receivers.map((r) => ({
    ...r,
    lamp: [r.lamp[0], colourName(r.lamp[1])],
    error: r.error && [r.error[0], colourName(r.error[1])],
    meters: r.meters.map((row) => row.map((m) => ({ ...m, colour: colourName(m.colour) }))),
  }));
}
