// The status page in headless Chromium for the answers that the program cannot be made to give on
// demand (see fake_program.mjs); everything else is checked against the program in real_program.test.mjs.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { TEXTS, eventually, expectText, lampOf, openBrowser, textOf, withPage } from './browser.mjs';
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
