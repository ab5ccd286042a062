// The status page in headless Chromium for the answers that the program cannot be made to give on
// demand (see fake_program.mjs); everything else is checked against the program in real_program.test.mjs.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  TEXTS, eventually, expectText, lampOf, openBrowser, readReceivers, textOf, withPage,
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
        assert.deepEqual(drawn.columns, ['Canal', 'Nome', 'Frequência', 'RF', 'Áudio', 'Bateria', 'Transmissor']);
        assert.deepEqual(drawn.rows, [
          ['1', 'Vocal', '550,125 MHz', '-50 dBm', text, '4/5 · 2h15', 'SLXD2'],
          ['2', 'Baixo', '550,125 MHz', '-50 dBm', '~-', '4/5 · 2h15', 'SLXD2'],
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
    ['1', 'Vocal', '550,125 MHz', '-50 dBm', '-20 dBFS', '4/5 · 2h15', 'SLXD2'],
    ['2', 'Baixo', '550,125 MHz', '-50 dBm', '~-', '4/5 · 2h15', 'SLXD2'],
  ];
  const gone = [
    ['1', 'Vocal', '550,125 MHz', '~-', '~-', '~-', '~-'],
    ['2', 'Baixo', '550,125 MHz', '~-', '~-', '~-', '~-'],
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
