// A receiver's own page in headless Chromium, served by the program itself: opened from the list,
// its identity, diagnosis and conversation as /receptor.json gives them, the report copied and saved.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { eventually, expectText, lampOf, openBrowser, screenshot, textOf, withPage } from './browser.mjs';
import { STAGE_A, address, startMuteSsc, startShure } from './fake_receivers.mjs';
import { startServer } from './real_program.mjs';

let browser;
let program;
let receivers;

before(async () => {
  receivers = { stage: await startShure(STAGE_A), mute: await startMuteSsc() };
  program = await startServer();
  browser = await openBrowser();
  for (const receiver of Object.values(receivers)) await program.add(address(receiver));
  await program.waitForState((state) => state.devices.some((d) => d.id === address(receivers.stage) && d.online));
});

after(async () => {
  await browser?.close();
  await program?.close();
  await Promise.all(Object.values(receivers ?? {}).map((receiver) => receiver.close().catch(() => {})));
});

const pageUrl = (receiver) => new URL(`/receptor?id=${encodeURIComponent(address(receiver))}`, program.url).href;

async function receiverState(receiver) {
  const response = await fetch(new URL(`/receptor.json?id=${encodeURIComponent(address(receiver))}`, program.url));
  assert.equal(response.status, 200);
  return response.json();
}

// The page's diagnosis and conversation as plain data.
const readView = (p) => p.evaluate(() => ({
  name: document.querySelector('#name').textContent,
  model: document.querySelector('#model').textContent,
  address: document.querySelector('#address').textContent,
  found: document.querySelector('#found').textContent,
  state: document.querySelector('#diagnosis').dataset.state,
  title: document.querySelector('#diagnosis-state').textContent,
  seen: document.querySelector('#diagnosis-seen').textContent,
  conversation: [...document.querySelectorAll('#conversation li')].map((li) => [
    li.dataset.direction, li.querySelector('.talk-time').textContent, li.querySelector('.talk-text').textContent]),
}));

test('a receiver opens its own page from the list, with its identity, diagnosis and conversation', async () => {
  const id = address(receivers.stage);
  await withPage(browser.context, { url: program.url, code: program.code }, async (p) => {
    const link = p.locator('#receivers .receiver-title', { hasText: 'Palco A' });
    await link.click();
    await p.waitForURL(pageUrl(receivers.stage));
    await expectText(p, '#name', 'Palco A');
    await eventually(async () => {
      const state = await receiverState(receivers.stage);
      const view = await readView(p);
      assert.deepEqual([view.name, view.model, view.address, view.found],
        ['Palco A', 'SLXD4D', id, 'endereço digitado']);
      assert.equal(view.state, state.diagnostico.estado);
      assert.equal(view.title, state.diagnostico.titulo);
      assert.ok(view.conversation.length > 3, 'lines of the conversation');
    });
    const view = await readView(p);
    assert.ok(view.conversation.some(([direction]) => direction === 'out'), 'lines sent');
    assert.ok(view.conversation.some(([direction]) => direction === 'in'), 'lines received');
    for (const [direction, time, text] of view.conversation) {
      assert.match(time, /^\d\d:\d\d:\d\d\.\d{3}$/);
      assert.ok(direction === 'out' || direction === 'in');
      assert.match(text, /^< .* >$/);
    }
    const times = view.conversation.map(([, time]) => time);
    assert.deepEqual(times, [...times].sort(), 'oldest to newest');
    assert.equal(await p.title(), 'Palco A | Lintera');
    await screenshot(p, 'receptor-dark-1400.png');
  });
});

test('a receiver that never answers shows why, in the same words as the program\'s hint', async () => {
  await withPage(browser.context, { url: pageUrl(receivers.mute), code: null }, async (p) => {
    await eventually(async () => assert.equal((await readView(p)).state, 'datagramasSemResposta'), 15000);
    const state = await receiverState(receivers.mute);
    assert.equal(await textOf(p, '#diagnosis-todo'), state.diagnostico.fazer);
    assert.match(await textOf(p, '#diagnosis-todo'), /Legacy Mode/);
    assert.deepEqual(await lampOf(p, '#status'), ['red', 'red', 'Sem resposta']);
    assert.equal(await textOf(p, '#name'), '127.0.0.1');
  });
});

test('the report is copied and saved, without the pairing code', async () => {
  await browser.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: new URL(program.url).origin });
  await withPage(browser.context, { url: pageUrl(receivers.stage), code: null }, async (p) => {
    await expectText(p, '#name', 'Palco A');
    await p.locator('#copy').click();
    await expectText(p, '#copy-label', 'Copiado');
    const copied = await p.evaluate(() => navigator.clipboard.readText());
    assert.match(copied, new RegExp(`^Relatório do receptor ${address(receivers.stage).replaceAll('.', '\\.')}\n`));
    for (const part of ['Programa: Quorvex Lintera ', 'Sistema: ', 'Nome: Palco A', 'Diagnóstico: ', 'Conversa ']) {
      assert.ok(copied.includes(part), part);
    }
    assert.equal(copied.includes(program.code), false, 'no pairing code');

    await p.locator('#save').click();
    await expectText(p, '#save-label', 'Salvo');
    assert.match(await textOf(p, '#saved'), /^Relatório salvo em .*registro.receptor-127\.0\.0\.1_\d+-\d{4}-\d\d-\d\d-\d{6}\.txt$/);
  });

  const refuseClipboard = (p) => p.addInitScript(() => {
    Object.defineProperty(navigator.clipboard, 'writeText', { value: () => Promise.reject(new Error('negado')) });
  });
  await withPage(browser.context, { url: pageUrl(receivers.stage), code: null, prepare: refuseClipboard }, async (p) => {
    await expectText(p, '#name', 'Palco A');
    await p.locator('#copy').click();
    await expectText(p, '#copy-label', 'Selecione e copie');
    const shown = await p.locator('#report-text').inputValue();
    assert.ok(shown.startsWith('Relatório do receptor'), 'the report is shown to copy by hand');
    assert.equal(await p.evaluate(() => document.activeElement.id), 'report-text');
  });
});

test('the receiver page in light and dark, narrow and wide', async () => {
  const measure = (p) => p.evaluate(() => ({
    overflows: document.documentElement.scrollWidth > innerWidth,
    sideBesideMain: document.querySelector('.main').getBoundingClientRect().x
      > document.querySelector('.side').getBoundingClientRect().x,
  }));
  await withPage(browser.context, { url: pageUrl(receivers.stage), code: null, width: 900 }, async (p) => {
    await expectText(p, '#name', 'Palco A');
    await eventually(async () => assert.ok((await readView(p)).conversation.length > 3));
    assert.deepEqual(await measure(p), { overflows: false, sideBesideMain: true });
    await screenshot(p, 'receptor-dark-900.png');
    await p.locator('#theme').click();
    await screenshot(p, 'receptor-light-900.png');
    await p.setViewportSize({ width: 390, height: 844 });
    assert.deepEqual(await measure(p), { overflows: false, sideBesideMain: false });
    await screenshot(p, 'receptor-light-390.png');
    await p.locator('#theme').click();
    await screenshot(p, 'receptor-dark-390.png');
    await p.setViewportSize({ width: 1400, height: 900 });
    await p.locator('#theme').click();
    await screenshot(p, 'receptor-light-1400.png');
    await p.locator('#theme').click();
  });
});
