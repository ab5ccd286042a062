// The status page in headless Chromium for the answers that the program cannot be made to give on
// demand (see fake_program.mjs); everything else is checked against the program in real_program.test.mjs.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  TEXTS, eventually, expectText, lampOf, openBrowser, readReceivers, screenshot, textOf, withPage,
} from './browser.mjs';
import { startServer, sampleState } from './fake_program.mjs';

const SAMPLE = sampleState();
const IDLE = (ago) => `Sem contato há ${ago}${TEXTS.idleNote}`;

let browser;
let server;
let site;

before(async () => {
  server = await startServer();
  browser = await openBrowser();
  site = { url: server.url, code: SAMPLE.code };
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

test('the connection block follows contatoHa, the networks and the scan flag', async () => {
  const cases = [
    { contatoHa: -1, networks: [], scanning: true, contact: ['off', TEXTS.waiting], nets: TEXTS.noNetwork, scan: TEXTS.scanning },
    { contatoHa: 0, networks: undefined, scanning: false, scanMsg: '', contact: ['green', 'Conectado'], nets: TEXTS.noNetwork, scan: TEXTS.noScan },
    { contatoHa: 10, scanning: false, scanMsg: 'Procurando…', contact: ['green', 'Conectado'], scan: 'Procurando…' },
    { contatoHa: 11, scanning: true, scanMsg: '', contact: ['amber', IDLE('11 s')], scan: TEXTS.scanning },
    { contatoHa: 89, contact: ['amber', IDLE('89 s')] },
    { contatoHa: 90, contact: ['amber', IDLE('2 min')] },
    { contatoHa: 149, contact: ['amber', IDLE('2 min')] },
    { contatoHa: 150, networks: ['10.0.0.7/8'], contact: ['amber', IDLE('3 min')], nets: '10.0.0.7/8' },
  ];
  server.setState(sampleState());
  await withPage(browser.context, site, async (page) => {
    for (const { contact, nets, scan, ...fields } of cases) {
      server.setState({ ...sampleState(), ...fields });
      const expected = {
        contact: [contact[0], contact[0], contact[1]], nets: nets ?? SAMPLE.networks.join(', '), scan: scan ?? SAMPLE.scanMsg,
      };
      await eventually(async () => {
        assert.deepEqual({
          contact: await lampOf(page, '#contact'), nets: await textOf(page, '#networks'), scan: await textOf(page, '#scan'),
        }, expected, `contatoHa ${fields.contatoHa}`);
      });
    }
  });
});

test('an error answer or unreadable JSON shows the closed state, and the next good answer clears it', async () => {
  server.setState(sampleState());
  await withPage(browser.context, { ...site, allow: [/Failed to load resource/] }, async (page) => {
    await page.evaluate(() => { window.sameDocument = true; });
    for (const [status, body] of [[500, 'erro'], [200, '{"code":']]) {
      const cause = `${status} ${body}`;
      server.respond(status, body);
      await eventually(async () => assert.equal(await page.locator('#closed').isVisible(), true, cause));
      assert.equal(await textOf(page, '#closed'), TEXTS.closed);
      assert.deepEqual(await lampOf(page, '#running'), ['red', 'red', 'Fechado'], cause);
      assert.deepEqual(await lampOf(page, '#contact'), ['off', 'off', TEXTS.waiting], cause);
      assert.equal(await textOf(page, '#code'), SAMPLE.code, 'the code keeps its last value');

      server.setState(sampleState());
      await eventually(async () => assert.equal(await page.locator('#closed').isVisible(), false, cause));
      assert.deepEqual(await lampOf(page, '#running'), ['green', 'green', 'Rodando']);
      await expectText(page, '#contact', IDLE('30 s'));
    }
    assert.equal(await page.evaluate(() => window.sameDocument), true, 'no reload');
  });
});

test('the control app links stay inert for an address that is not a web address', async () => {
  server.setState({ ...sampleState(), solvane: 'javascript:alert(1)' });
  await withPage(browser.context, site, async (page) => {
    assert.deepEqual(await page.locator('#solvane, #solvane-top').evaluateAll((links) => links.map((a) => a.hasAttribute('href'))), [false, false]);
  });
});

// A two-channel Shure receiver as /estado.json lists it, every reading present.
function receiverWith(online, audio) {
  const channel = (ch, name, level) => ({
    ch, name, freqKHz: 550125, rssi: -50, audio: level, batt: 4, battUnit: 'bars', battMin: 135, txModel: 'SLXD2', txOn: true, updated: 1,
  });
  return {
    id: '127.0.0.9', host: '127.0.0.9', port: 2202, brand: 'Shure', model: 'SLXD4D', name: 'Palco', band: 'G58', fw: '2.1.0',
    online, error: online ? '' : 'sem resposta na porta 2202', lastSeen: 1, channels: [channel(1, 'Vocal', audio), channel(2, 'Baixo', null)],
  };
}

const readChannels = async (page) => {
  const [drawn] = await readReceivers(page);
  return { columns: drawn.columns, rows: drawn.rows, meters: drawn.meters };
};

test('audio is drawn beside RF in the same form, from its quiet floor to clipping', async () => {
  const cases = [
    { audio: -60, text: '-60 dBFS', w: 0, colour: 'green' },
    { audio: -30, text: '-30 dBFS', w: 50, colour: 'green' },
    { audio: -12.4, text: '-12 dBFS', w: 79, colour: 'green' },
    { audio: -12, text: '-12 dBFS', w: 80, colour: 'amber' },
    { audio: -4, text: '-4 dBFS', w: 93, colour: 'amber' },
    { audio: -3, text: '-3 dBFS', w: 95, colour: 'red' },
    { audio: 0, text: '0 dBFS', w: 100, colour: 'red' },
    { audio: -75, text: '-75 dBFS', w: 0, colour: 'green' },
  ];
  const rf = { w: '83', width: '83%', colour: 'green' };
  server.setState({ ...sampleState(), devices: [receiverWith(true, null)] });
  await withPage(browser.context, site, async (page) => {
    for (const { audio, text, w, colour } of cases) {
      server.setState({ ...sampleState(), devices: [receiverWith(true, audio)] });
      await eventually(async () => {
        const drawn = await readChannels(page);
        assert.deepEqual(drawn.columns, ['Canal', 'Nome', 'Frequência', 'RF', 'Áudio', '5 min', 'Bateria', 'Transmissor']);
        assert.deepEqual(drawn.rows, [
          ['1', 'Vocal', '550,125 MHz', '-50 dBm', text, '', '4/5 · 2h15', 'SLXD2'],
          ['2', 'Baixo', '550,125 MHz', '-50 dBm', '~-', '', '4/5 · 2h15', 'SLXD2'],
        ], `audio ${audio}`);
        const battery = { w: '80', width: '80%', colour: 'green' };
        assert.deepEqual(drawn.meters, [[rf, { w: String(w), width: `${w}%`, colour }, battery], [rf, battery]], `audio ${audio}`);
      });
    }
  });
});

test('levels that come with each poll are drawn as numbers with their age, never as a live meter', async () => {
  const polled = receiverWith(true, -20);
  polled.channels = polled.channels.map((channel) => ({ ...channel, updated: Date.now() - 7000 }));
  const battery = { w: '80', width: '80%', colour: 'green' };
  server.setState({ ...sampleState(), devices: [polled], leiturasPorConsulta: [polled.id] });
  await withPage(browser.context, site, async (page) => {
    await eventually(async () => {
      const drawn = await readChannels(page);
      const levels = drawn.rows.map((row) => row.slice(3, 5).join(' | '));
      assert.match(levels[0], /^-50 dBm há (7|8|9|1\d) s \| -20 dBFS há (7|8|9|1\d) s$/);
      assert.match(levels[1], /^-50 dBm há (7|8|9|1\d) s \| ~-$/);
      assert.deepEqual(drawn.meters, [[battery], [battery]], 'only the battery has a bar');
    });
    // The same receiver metered again: bars.
    server.setState({ ...sampleState(), devices: [polled], leiturasPorConsulta: [] });
    await eventually(async () => assert.equal((await readChannels(page)).meters[0].length, 3));
  });
});

test('a receiver that does not answer draws no live reading, and draws them again once it answers', async () => {
  const live = [
    ['1', 'Vocal', '550,125 MHz', '-50 dBm', '-20 dBFS', '', '4/5 · 2h15', 'SLXD2'],
    ['2', 'Baixo', '550,125 MHz', '-50 dBm', '~-', '', '4/5 · 2h15', 'SLXD2'],
  ];
  const gone = [
    ['1', 'Vocal', '550,125 MHz', '~-', '~-', '', '~-', '~-'],
    ['2', 'Baixo', '550,125 MHz', '~-', '~-', '', '~-', '~-'],
  ];
  const cases = [
    { online: true, rows: live, fills: [3, 2] },
    { online: false, rows: gone, fills: [0, 0] },
    { online: true, rows: live, fills: [3, 2] },
  ];
  await withPage(browser.context, site, async (page) => {
    for (const { online, rows, fills } of cases) {
      server.setState({ ...sampleState(), devices: [receiverWith(online, -20)] });
      await eventually(async () => {
        const drawn = await readChannels(page);
        assert.deepEqual(drawn.rows, rows, `online ${online}`);
        assert.deepEqual(drawn.meters.map((row) => row.length), fills, `online ${online}`);
        const greyed = await page.locator('#receivers tbody tr').evaluateAll((trs) => trs.map((tr) => {
          const muted = getComputedStyle(document.querySelector('.muted')).color;
          return getComputedStyle(tr).color === muted;
        }));
        assert.deepEqual(greyed, [!online, !online], `online ${online}`);
      });
    }
  });
});

// Five minutes of one byte a second (RF's step from 0 to 14 in the high half, audio's in the low
// half), RF wandering with a dropout, audio peaking now and then; 15 where a second had no reading.
function history(seed, gapFrom = -1) {
  const bytes = [];
  for (let second = 0; second < 300; second += 1) {
    const gap = second >= gapFrom && second < gapFrom + 20;
    const rf = Math.round(8 + 2 * Math.sin((second + seed) / 17));
    const audio = Math.min(14, Math.round(7 + 3 * Math.sin((second * 3 + seed) / 11) + (second % 47 === 0 ? 6 : 0)));
    bytes.push(gap ? 0xff : (rf << 4) | audio);
  }
  return btoa(String.fromCharCode(...bytes));
}

// Two receivers with something wrong on three channels.
function showState() {
  const now = Date.now();
  const channel = (ch, name, fields) => ({
    ch, name, freqKHz: 550125 + 1000 * ch, rssi: -55, audio: -18, batt: 4, battUnit: 'bars', battMin: 190, txModel: 'ULXD2', txOn: true, updated: 1, ...fields,
  });
  const rack = {
    id: '192.168.1.57:2202', host: '192.168.1.57', port: 2202, brand: 'Shure', model: 'ULXD4Q', name: 'Palco A', band: '', fw: '2.7.6', online: true, error: '', lastSeen: 1,
    channels: [
      channel(1, 'Voz lead', {}),
      channel(2, 'Violão', { batt: 1, battMin: 12 }),
      channel(3, 'Coro 1', { rssi: -97, audio: -60 }),
      channel(4, 'Reserva', { rssi: null, audio: null, batt: null, battMin: null, txOn: false, txModel: '' }),
    ],
  };
  const ewdx = {
    id: '192.168.1.60:45', host: '192.168.1.60', port: 45, brand: 'Sennheiser', model: 'EWDX2CHD', name: 'EM 2', band: '', fw: '3.6.0', online: true, error: '', lastSeen: 1,
    channels: [channel(1, 'Sax', { battUnit: '%', batt: 80, battMin: 315, audio: null }), channel(2, 'Teclado', { battUnit: '%', batt: 22, battMin: 70, audio: null })],
  };
  const label = 'Shure ULXD4Q "Palco A" 192.168.1.57:2202';
  const alertas = [
    { id: rack.id, ch: 2, severity: 'alert', since: now - 140000, text: 'bateria crítica (1/5, 0h12 restantes)', line: `${label} canal 2 "Violão": bateria crítica (1/5, 0h12 restantes)` },
    { id: rack.id, ch: 3, severity: 'alert', since: now - 20000, text: 'RF perdido com o transmissor ligado', line: `${label} canal 3 "Coro 1": RF perdido com o transmissor ligado` },
    { id: ewdx.id, ch: 2, severity: 'warning', since: now - 600000, text: 'bateria fraca (22%, 1h10 restantes)', line: 'Sennheiser EWDX2CHD "EM 2" 192.168.1.60:45 canal 2 "Teclado": bateria fraca (22%, 1h10 restantes)' },
    { id: rack.id, ch: 4, severity: 'info', since: now - 900000, text: 'transmissor desligado', line: `${label} canal 4 "Reserva": transmissor desligado` },
  ];
  const historico = {
    [rack.id]: { 1: history(0), 2: history(40), 3: history(80, 270), 4: btoa(String.fromCharCode(...new Array(300).fill(0xff))) },
    [ewdx.id]: { 1: history(10), 2: history(30, 100) },
  };
  return { ...sampleState(), devices: [rack, ewdx], alertas, historico };
}

test('the alerts panel, the rows\' marks and the charts read whole at 390, 900 and 1400 px', async () => {
  const state = showState();
  server.setState(state);
  await withPage(browser.context, site, async (page) => {
    await expectText(page, '#alert-count', '3');
    const listed = await page.locator('#alerts li').evaluateAll((items) => items.map((item) => [
      item.dataset.severity, item.querySelector('.lamp').textContent, item.querySelector('.alert-line').textContent,
      /^desde \d{2}:\d{2}:\d{2}$/.test(item.querySelector('.alert-since').textContent),
    ]));
    assert.deepEqual(listed, state.alertas.map((alert) => [alert.severity, { alert: 'Alerta', warning: 'Aviso', info: 'Informação' }[alert.severity], alert.line, true]));
    assert.equal(await page.locator('#alerts-empty').isVisible(), false);

    const marks = await page.locator('#receivers tbody tr').evaluateAll((rows) => rows.map((row) => {
      const mark = row.querySelector('.mark');
      return mark ? [row.cells[1].textContent, mark.dataset.severity, mark.title] : null;
    }));
    assert.deepEqual(marks, [
      null,
      ['Violão', 'alert', 'Alerta: bateria crítica (1/5, 0h12 restantes)'],
      ['Coro 1', 'alert', 'Alerta: RF perdido com o transmissor ligado'],
      ['Reserva', 'info', 'Informação: transmissor desligado'],
      null,
      ['Teclado', 'warning', 'Aviso: bateria fraca (22%, 1h10 restantes)'],
    ]);

    // Each chart draws its seconds: a line for RF and one for audio, broken where a second had none.
    const charts = await page.locator('#receivers svg.chart').evaluateAll((svgs) => svgs.map((svg) => [...svg.querySelectorAll('path')]
      .map((path) => (path.getAttribute('d').match(/M/g) ?? []).length)));
    assert.deepEqual(charts, [[1, 1], [1, 1], [2, 2], [0, 0], [1, 1], [2, 2]]);

    for (const width of [390, 900, 1400]) {
      await page.setViewportSize({ width, height: 1000 });
      const seen = await page.evaluate(() => ({
        pageOverflows: document.documentElement.scrollWidth > innerWidth,
        cut: [...document.querySelectorAll('.receiver td, #alerts li > *')]
          .filter((element) => {
            const block = element.closest('.receiver, #alerts').getBoundingClientRect();
            return element.getBoundingClientRect().right > block.right + 0.5;
          }).map((element) => element.textContent),
        charts: [...document.querySelectorAll('svg.chart')].map((svg) => svg.getBoundingClientRect().width),
      }));
      assert.equal(seen.pageOverflows, false, `${width} px: the page does not scroll sideways`);
      assert.deepEqual(seen.cut, [], `${width} px: nothing is cut off`);
      assert.ok(seen.charts.every((chartWidth) => chartWidth >= 80), `${width} px: charts ${seen.charts}`);
      await screenshot(page, `alerts-${width}.png`);
    }

    server.setState({ ...state, alertas: [] });
    await expectText(page, '#alert-count', '0');
    assert.equal(await page.locator('#alerts-empty').isVisible(), true);
    assert.equal(await page.locator('#receivers .mark').count(), 0, 'an ended alert leaves the rows too');
  });
});
