// The status page in headless Chromium, served by the program itself with fake receivers on loopback.
// The tests run in order on one program: it starts empty, receivers are added once a test needs
// them, and the last test stops and starts it again.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  TEXTS, eventually, expectText, lampOf, openBrowser, readReceivers, screenshot, textOf, withPage,
} from './browser.mjs';
import {
  SPARE_RACK, STAGE_A, STAGE_B, address, startMuteSsc, startShure, startSsc,
} from './fake_receivers.mjs';
import { startServer } from './real_program.mjs';

const SECURITY_HEADERS = {
  'x-frame-options': 'DENY',
  'x-content-type-options': 'nosniff',
  'referrer-policy': 'no-referrer',
  'content-security-policy':
    "default-src 'self'; style-src 'self'; script-src 'self'; img-src 'self' data:; font-src 'self'; frame-ancestors 'none'",
};

let browser;
let program;
let receivers;
let site;

before(async () => {
  receivers = {
    stageA: await startShure(STAGE_A),
    stageB: await startSsc(STAGE_B),
    spare: await startShure(SPARE_RACK),
    mute: await startMuteSsc(),
  };
  program = await startServer();
  browser = await openBrowser();
  site = { url: program.url, code: program.code };
});

after(async () => {
  await browser?.close();
  await program?.close();
  await Promise.all(Object.values(receivers ?? {}).map((receiver) => receiver.close().catch(() => {})));
});

const ids = () => Object.fromEntries(Object.entries(receivers).map(([name, receiver]) => [name, address(receiver)]));
const byId = (state) => Object.fromEntries(state.devices.map((device) => [device.id, device]));

// The spare rack was heard, then fell silent: its error says since when, a time the test cannot
// know. Not heard in this run (after a restart), it says where it was not heard.
const SILENT_SINCE = /^sem resposta desde \d\d:\d\d:\d\d$/;
const NEVER_HEARD = 'sem resposta na porta 2202';

// Whether the program has heard all it will hear from the receivers, the spare rack being off.
function settled(state) {
  const id = ids();
  const { [id.stageA]: a, [id.stageB]: b, [id.spare]: spare, [id.mute]: mute } = byId(state);
  return a?.online && a.channels.length === 2
    && b?.online && b.channels.length === 2 && b.channels[0].batt !== null && b.channels.every((c) => c.rssi !== null)
    && (SILENT_SINCE.test(spare?.error ?? '') || spare?.error === NEVER_HEARD) && mute !== undefined;
}

// Adds the four receivers; the spare rack is switched off once it has been seen, so that it shows
// the program's error.
async function addReceivers() {
  const id = ids();
  for (const host of Object.values(id)) assert.equal(await program.add(host), host);
  await program.waitForState((state) => byId(state)[id.spare]?.model === 'ULXD4');
  await receivers.spare.close();
  return program.waitForState(settled);
}

let staged;
const stage = () => (staged ??= addReceivers());

test('before the first answer the page shows its waiting forms', async () => {
  const held = [];
  const hold = (route) => held.push(route);
  await withPage(browser.context, { ...site, code: null, prepare: (p) => p.route('**/estado.json', hold) }, async (p, response) => {
    const headers = response.headers();
    for (const [name, value] of Object.entries(SECURITY_HEADERS)) assert.equal(headers[name], value, name);
    assert.equal(await p.title(), 'Lintera | Quorvex');
    assert.equal(await p.locator('html').getAttribute('lang'), 'pt-BR');
    assert.equal(await p.locator('link[rel=icon]').getAttribute('href'), '/icone.svg');
    assert.equal(await p.locator('link[rel=preload][as=font]').getAttribute('href'), '/fontes/archivo.woff2');
    assert.equal(await p.locator('#code').getAttribute('aria-live'), 'polite');
    await eventually(() => assert.ok(held.length > 0, 'the page asks for its state'));

    assert.equal(await textOf(p, '#code'), '------');
    assert.deepEqual(await lampOf(p, '#running'), ['green', 'green', 'Rodando']);
    assert.deepEqual(await lampOf(p, '#contact'), ['off', 'off', TEXTS.waiting]);
    assert.equal(await textOf(p, '#scan'), TEXTS.noScan);
    assert.equal(await textOf(p, '#count'), '0');
    assert.equal(await p.locator('#empty').isVisible(), true);
    assert.equal(await p.locator('#empty b').textContent(), 'Procurar receptores');
    assert.equal(await p.locator('#closed').isVisible(), false);
    assert.deepEqual(await p.locator('#solvane, #solvane-top').evaluateAll((links) => links.map((a) => a.href)), ['', '']);

    for (const route of held) await route.continue();
    await p.unroute('**/estado.json', hold);
    await expectText(p, '#code', program.code);
  });
});

test('a program that just started shows no receivers and waits for the control app', async () => {
  const state = await program.state();
  assert.deepEqual([state.devices, state.contatoHa, state.scanning, state.scanMsg], [[], -1, false, ''], 'a fresh program');
  await withPage(browser.context, site, async (p) => {
    assert.equal(await textOf(p, '#count'), '0');
    assert.equal(await p.locator('#empty').isVisible(), true);
    assert.equal(await p.locator('#receivers .receiver').count(), 0);
    assert.deepEqual(await lampOf(p, '#contact'), ['off', 'off', TEXTS.waiting]);
    assert.equal(await textOf(p, '#scan'), TEXTS.noScan);
    assert.match(await textOf(p, '#updated'), /^Atualizado às \d{2}:\d{2}:\d{2}$/);
  });
});

test('the connection block shows the program state and follows the control app', async () => {
  await withPage(browser.context, site, async (p) => {
    const state = await program.state();
    assert.equal(await textOf(p, '#version'), `versão ${state.version}`);
    assert.equal(await textOf(p, '#origin'), new URL(program.url).origin);
    assert.equal(await textOf(p, '#networks'), state.networks.length > 0 ? state.networks.join(', ') : TEXTS.noNetwork);

    const links = await p.locator('#solvane, #solvane-top').evaluateAll((anchors) => anchors.map((a) => ({
      href: a.href, target: a.target, rel: a.rel, text: a.textContent.trim(),
    })));
    const link = { href: new URL(state.solvane).href, target: '_blank', rel: 'noopener noreferrer', text: 'Abrir o Solvane' };
    assert.deepEqual(links, [link, link]);

    // A scan of a single address probes nothing, and its summary stays once it has ended.
    assert.deepEqual(await program.api('/api/discover', { range: '127.0.0.1/32' }), { status: 200, body: { ok: true } });
    await expectText(p, '#contact', 'Conectado');
    assert.deepEqual(await lampOf(p, '#contact'), ['green', 'green', 'Conectado']);
    const { scanMsg } = await program.waitForState((s) => !s.scanning && s.scanMsg !== '');
    assert.equal(scanMsg, 'Busca concluída em 127.0.0.1/32: 0 aparelho(s) respondeu(ram).');
    await expectText(p, '#scan', scanMsg);

    const fontLoaded = await p.evaluate(async () => {
      await document.fonts.ready;
      return [...document.fonts].some((face) => face.family.includes('Archivo') && face.status === 'loaded');
    });
    assert.equal(fontLoaded, true, 'the Archivo font is loaded');
  });
});

const COLUMNS = ['Canal', 'Nome', 'Frequência', 'RF', 'Áudio', '5 min', 'Bateria', 'Transmissor'];
const meter = (w, colour) => ({ w: String(w), width: `${w}%`, colour });
const NO_TABLE = { columns: [], rows: [], nameTips: [], meters: [] };

// What the page must draw for each fake receiver, by name. These fakes give no audio level: an SLX-D
// gives it only in meter frames, which the fake does not send, and the program reads none from an EW-DX.
const DRAWN = {
  stageA: {
    title: 'Palco A', elementsInTitle: 0, kind: 'Shure SLXD4D · banda G58', host: '127.0.0.1', lamp: ['Online', 'green'], error: null,
    columns: COLUMNS,
    rows: [
      ['1', 'Vocal 1', '550,125 MHz', '-58 dBm', '~-', '', '3/5 · 2h15', 'SLXD2'],
      ['2', '~-', '~-', '-110 dBm', '~-', '', '1/5 · 0h07', 'SLXD1'],
    ],
    nameTips: ['Vocal 1'],
    meters: [[meter(70, 'green'), meter(60, 'green')], [meter(0, 'red'), meter(20, 'red')]],
  },
  stageB: {
    title: '<b>Palco B</b> & "C"', elementsInTitle: 0, kind: 'Sennheiser EWDX2CHD', host: '127.0.0.1', lamp: ['Online', 'green'], error: null,
    columns: COLUMNS,
    rows: [
      ['1', 'Guitar', '606,500 MHz', '-85 dBm', '~-', '', '40% · 1h35', 'Ligado'],
      ['2', "Coro 'B'", '1.785,250 MHz', '-35 dBm', '~-', '', '~-', '~Desligado'],
    ],
    nameTips: ['Guitar', "Coro 'B'"],
    meters: [[meter(25, 'amber'), meter(40, 'amber')], [meter(100, 'green')]],
  },
  // A receiver that names itself is titled by its address alone, said once.
  spare: {
    title: '127.0.0.1', elementsInTitle: 0, kind: 'Shure ULXD4', host: null, lamp: ['Sem resposta', 'red'],
    error: ['sem resposta desde', 'amber'], ...NO_TABLE,
  },
  mute: {
    title: '127.0.0.1', elementsInTitle: 0, kind: 'Sennheiser EWDX2CHD', host: null, lamp: ['Sem resposta', 'red'], error: null,
    ...NO_TABLE,
  },
};

// After a restart the spare rack, never heard again, is known by its brand alone and not heard in this
// run; the receiver heard only once is known by its brand too.
const DRAWN_AFTER_RESTART = {
  ...DRAWN,
  spare: { ...DRAWN.spare, kind: 'Shure', error: [NEVER_HEARD, 'amber'] },
  mute: { ...DRAWN.mute, kind: 'Sennheiser' },
};

// The drawing expected for the receivers in the order that the program lists them.

function expectedDrawing(state, drawn = DRAWN) {
  const names = Object.fromEntries(Object.entries(ids()).map(([name, id]) => [id, name]));
  return state.devices.map((device) => {
    const expected = { ...drawn[names[device.id]], link: `/receptor?id=${encodeURIComponent(device.id)}` };
    if (expected.error?.[0] === 'sem resposta desde' && SILENT_SINCE.test(device.error)) {
      expected.error = [device.error, expected.error[1]];
    }
    return expected;
  });
}

test('receivers show their headings, channel rows and meters, with markup in names shown as text', async () => {
  const state = await stage();
  await withPage(browser.context, site, async (p) => {
    await expectText(p, '#count', String(state.devices.length));
    assert.equal(await p.locator('#empty').isVisible(), false);
    assert.deepEqual(await readReceivers(p), expectedDrawing(state), JSON.stringify(state));
    await screenshot(p, 'dark.png');
  });
});

test('the record panel shows the record\'s last lines, newest first, with markup shown as text', async () => {
  await stage();
  const id = ids();
  const { status } = await program.api('/api/apply', {
    changes: [{ id: id.stageB, ch: 1, freqKHz: 548500, name: '<i>Voz</i>' }],
  });
  assert.equal(status, 200);
  const state = await program.waitForState((s) => s.registro?.some((line) => line.includes('"<i>Voz</i>"')));
  const messages = state.registro.map((line) => line.slice(9));
  assert.ok(messages.includes(`Receptor adicionado: Shure ${id.stageA}`), JSON.stringify(messages));
  // The spare rack, switched off: gone with its message (the record looks once a second, so a
  // rack off within a second of its first answer shows only its message), named by its model.
  assert.ok(messages.some((m) => (m.startsWith('Receptor sem resposta: Shure ULXD4 ') || m.startsWith('Receptor Shure ULXD4 '))
    && m.includes(` ${id.spare}`)), JSON.stringify(messages));
  assert.ok(messages.indexOf(`Receptor adicionado: Shure ${id.stageA}`) > messages.findIndex((m) => m.includes('<i>')),
    'newest first');
  await withPage(browser.context, site, async (p) => {
    await eventually(async () => {
      const shown = await p.locator('#record li').evaluateAll((items) => items.map((li) => [
        li.querySelector('.record-time').textContent, li.querySelector('.record-message').textContent]));
      const current = (await program.state()).registro;
      assert.deepEqual(shown, current.map((line) => [line.slice(0, 8), line.slice(9)]));
    });
    assert.equal(await p.locator('#record i').count(), 0);
    assert.equal(await p.locator('#record-empty').isVisible(), false);
    assert.equal(await p.locator('#record-problem').isVisible(), false);
    await screenshot(p, 'record.png');
  });
});

test('the theme button switches between dark and light and the choice survives a reload', async () => {
  await stage();
  const look = (p) => p.evaluate(() => {
    const colour = (selector, property = 'backgroundColor') => getComputedStyle(document.querySelector(selector))[property];
    return {
      stored: localStorage.getItem('lintera:tema'),
      pressed: document.querySelector('#theme').getAttribute('aria-pressed'),
      chassis: colour('body'), header: colour('header'), footer: colour('footer'), panel: colour('.panel'),
      text: colour('body', 'color'), code: colour('#code', 'color'),
    };
  });
  const dark = {
    pressed: 'false', chassis: 'rgb(23, 25, 28)', header: 'rgb(18, 20, 23)', footer: 'rgb(18, 20, 23)',
    panel: 'rgb(31, 34, 38)', text: 'rgb(236, 235, 230)', code: 'rgb(154, 214, 46)',
  };
  const light = {
    pressed: 'true', chassis: 'rgb(236, 238, 241)', header: 'rgb(36, 39, 45)', footer: 'rgb(36, 39, 45)',
    panel: 'rgb(247, 248, 250)', text: 'rgb(21, 23, 26)', code: 'rgb(77, 122, 10)',
  };
  await withPage(browser.context, site, async (p) => {
    const button = p.locator('#theme');
    assert.equal(await button.getAttribute('title'), 'Trocar tema claro / escuro');
    assert.equal(await button.getAttribute('aria-label'), 'Trocar tema claro / escuro');

    await p.evaluate(() => localStorage.setItem('lintera:tema', 'azul'));
    await p.reload();
    assert.deepEqual(await look(p), { ...dark, stored: 'azul' }, 'an unknown stored value leaves the dark theme');

    await button.click();
    assert.deepEqual(await look(p), { ...light, stored: 'claro' });
    await p.reload();
    assert.deepEqual(await look(p), { ...light, stored: 'claro' }, 'light after reload');
    await expectText(p, '#code', program.code);
    await expectText(p, '#count', '4');
    await screenshot(p, 'light.png');

    await button.click();
    assert.deepEqual(await look(p), { ...dark, stored: 'escuro' });
    await p.reload();
    assert.deepEqual(await look(p), { ...dark, stored: 'escuro' }, 'dark after reload');
  });
});

test('the copy button copies the code and says so, or asks to copy by hand', async () => {
  await browser.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: new URL(program.url).origin });
  await withPage(browser.context, site, async (p) => {
    await p.locator('#copy').click();
    assert.equal(await textOf(p, '#copy-label'), 'Copiado');
    assert.equal(await p.evaluate(() => navigator.clipboard.readText()), program.code);
    await expectText(p, '#copy-label', 'Copiar código');
  });

  const refuseClipboard = (p) => p.addInitScript(() => {
    Object.defineProperty(navigator.clipboard, 'writeText', { value: () => Promise.reject(new Error('negado')) });
  });
  await withPage(browser.context, { ...site, prepare: refuseClipboard }, async (p) => {
    await p.locator('#copy').click();
    assert.equal(await textOf(p, '#copy-label'), 'Selecione e copie');
    assert.equal(await p.evaluate(() => getSelection().toString()), program.code, 'the code is selected for copying');
    await expectText(p, '#copy-label', 'Copiar código');
  });
});

test('wide, medium and narrow layouts', async () => {
  await stage();
  const measure = (p) => p.evaluate(() => {
    const box = (selector) => document.querySelector(selector).getBoundingClientRect();
    const scroller = document.querySelector('.scroller');
    const shown = (selector) => getComputedStyle(document.querySelector(selector)).display !== 'none';
    return {
      side: { x: box('.side').x, width: box('.side').width },
      receiversX: box('.receivers').x,
      pageOverflows: document.documentElement.scrollWidth > innerWidth,
      tableWidth: box('.scroller table').width,
      tableScrolls: scroller.scrollWidth > scroller.clientWidth,
      codeSize: parseFloat(getComputedStyle(document.querySelector('#code')).fontSize),
      headerWords: ['.top .label', '#version', '.brand-maker'].filter(shown),
      // Cells that reach past their receiver's block: cut off from sight.
      cutCells: [...document.querySelectorAll('.receiver td')]
        .filter((td) => td.getBoundingClientRect().right > td.closest('.receiver').getBoundingClientRect().right + 0.5)
        .map((td) => td.textContent),
    };
  });

  await withPage(browser.context, site, async (p) => {
    await expectText(p, '#count', '4');
    const wide = await measure(p);
    assert.ok(wide.side.width >= 300 && wide.side.width <= 380, `side column ${wide.side.width}px`);
    assert.ok(wide.receiversX > wide.side.x + wide.side.width, 'receivers beside the side column');
    assert.deepEqual(wide.headerWords, ['.top .label', '#version', '.brand-maker']);
    assert.equal(wide.tableScrolls, false);
    assert.deepEqual(wide.cutCells, []);

    await p.setViewportSize({ width: 860, height: 900 });
    const atBreak = await measure(p);
    assert.ok(atBreak.receiversX > atBreak.side.x, 'still two columns at 860 px');
    assert.deepEqual(atBreak.cutCells, [], 'a narrow receivers column shows every reading');

    await p.setViewportSize({ width: 859, height: 900 });
    const medium = await measure(p);
    assert.equal(medium.receiversX, medium.side.x, 'one column below 860 px');
    assert.deepEqual(medium.headerWords, ['.top .label', '#version', '.brand-maker']);

    await p.setViewportSize({ width: 500, height: 900 });
    const narrow = await measure(p);
    assert.deepEqual(narrow.headerWords, [], 'header keeps only icons below 560 px');
    assert.ok(narrow.codeSize < wide.codeSize, 'the code shrinks');
    assert.equal(narrow.tableScrolls, false, 'the rows reflow inside their block: nothing to scroll to');
    assert.deepEqual(narrow.cutCells, [], 'no reading is cut off');
    assert.equal(narrow.pageOverflows, false, 'the page itself does not scroll sideways');
    await screenshot(p, 'narrow-500.png');
  });
});

test('motion stops for users who ask for reduced motion', async () => {
  const motion = (p) => p.evaluate(() => ({
    lamp: getComputedStyle(document.querySelector('#running'), '::before').animationName,
    button: getComputedStyle(document.querySelector('#copy')).transitionDuration,
  }));
  await withPage(browser.context, site, async (p) => {
    await p.emulateMedia({ reducedMotion: 'no-preference' });
    const moving = await motion(p);
    assert.notEqual(moving.lamp, 'none', 'the running lamp breathes');
    assert.notEqual(moving.button, '0s', 'buttons ease');
    await p.emulateMedia({ reducedMotion: 'reduce' });
    assert.deepEqual(await motion(p), { lamp: 'none', button: '0s' });
  });
});

test('a stopped program shows the closed state, and starting it again clears it without a reload', async () => {
  const before = await stage();
  await withPage(browser.context, { ...site, allow: [/Failed to load resource/] }, async (p) => {
    await p.evaluate(() => { window.sameDocument = true; });
    await expectText(p, '#count', String(before.devices.length));

    await program.stop();
    await eventually(async () => assert.equal(await p.locator('#closed').isVisible(), true));
    assert.equal(await textOf(p, '#closed'), TEXTS.closed);
    assert.deepEqual(await lampOf(p, '#running'), ['red', 'red', 'Fechado']);
    assert.deepEqual(await lampOf(p, '#contact'), ['off', 'off', TEXTS.waiting]);
    assert.equal(await textOf(p, '#code'), program.code, 'the code keeps its last value');
    assert.equal(await textOf(p, '#count'), String(before.devices.length), 'the receivers keep their last drawing');

    await program.restart();
    const after = await program.waitForState(settled);
    assert.deepEqual(after.devices.map((d) => d.id), before.devices.map((d) => d.id), 'the receivers are remembered');
    assert.equal(after.contatoHa, -1, 'no call since the start');
    await eventually(async () => assert.equal(await p.locator('#closed').isVisible(), false));
    assert.deepEqual(await lampOf(p, '#running'), ['green', 'green', 'Rodando']);
    assert.deepEqual(await lampOf(p, '#contact'), ['off', 'off', TEXTS.waiting]);
    await expectText(p, '#code', program.code);
    await eventually(async () => assert.deepEqual(await readReceivers(p), expectedDrawing(after, DRAWN_AFTER_RESTART)));
    assert.equal(await p.evaluate(() => window.sameDocument), true, 'no reload');
  });
});
