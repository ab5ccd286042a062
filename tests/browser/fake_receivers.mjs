// Wireless-microphone receivers on loopback for the page tests: a Shure receiver that answers
// command strings over TCP and Sennheiser EW-DX receivers that answer SSC JSON over UDP.
import { createServer } from 'node:net';
import { createSocket } from 'node:dgram';
import { once } from 'node:events';

// ---------- Shure ----------

// A two-channel SLX-D: properties as the receiver writes them on the wire.
export const STAGE_A = {
  receiver: { MODEL: '{SLXD4D    }', DEVICE_ID: '{Palco A}', RF_BAND: '{G58}', FW_VER: '{2.1.0}' },
  channels: {
    1: {
      CHAN_NAME: '{Vocal 1 }', FREQUENCY: '0550125', TX_MODEL: '{SLXD2}', TX_BATT_BARS: '003', TX_BATT_MINS: '00135',
      RSSI: '1 062', AUDIO_LVL: '090',
    },
    2: { CHAN_NAME: '{}', TX_MODEL: '{SLXD1}', TX_BATT_BARS: '001', TX_BATT_MINS: '00007', RSSI: '1 010', AUDIO_LVL: '000' },
  },
};

// A receiver without a name or channels, headed by its model; a ULX-D has no RF_BAND.
export const SPARE_RACK = {
  receiver: { MODEL: '{ULXD4}', DEVICE_ID: '{ }', FW_VER: '{2.7.6}' },
  channels: {},
};

const COMMAND = /^(GET|SET)\s+(?:(\d+)\s+)?(\S+)(?:\s+(.*))?$/;

const rep = (...words) => `< REP ${words.join(' ')} >`;

function channelReport(channels, ch) {
  return Object.entries(channels[ch] ?? {}).map(([property, value]) => rep(ch, property, value));
}

// The frames that answer one command; a SET is taken as asked and echoed.
function shureAnswer(stage, command) {
  const [, verb, ch, property, value] = COMMAND.exec(command) ?? [];
  if (verb === 'GET' && ch === undefined && Object.hasOwn(stage.receiver, property)) return [rep(property, stage.receiver[property])];
  if (verb === 'GET' && ch === '0' && property === 'ALL') return Object.keys(stage.channels).flatMap((n) => channelReport(stage.channels, n));
  const channel = Object.hasOwn(stage.channels, ch ?? '') ? stage.channels[ch] : null;
  if (!channel) return [rep('ERR')];
  if (verb === 'GET' && property === 'ALL') return channelReport(stage.channels, ch);
  // It sends no meter frames, so it does not take a meter rate either: a receiver that took one
  // and then sent nothing would rightly be taken for a silent one. Its levels come with each poll.
  if (property === 'METER_RATE') return [rep('ERR')];
  if (verb === 'SET') channel[property] = value;
  return Object.hasOwn(channel, property) ? [rep(ch, property, channel[property])] : [rep('ERR')];
}

// Answers every frame of one read in one write, as several frames may arrive together.
function serveShure(stage, socket) {
  let pending = '';
  socket.setEncoding('latin1');
  socket.on('data', (chunk) => {
    pending += chunk;
    const frames = [];
    for (let match; (match = /<([^>]*)>/.exec(pending));) {
      frames.push(...shureAnswer(stage, match[1].trim()));
      pending = pending.slice(match.index + match[0].length);
    }
    if (frames.length > 0) socket.write(frames.join(''), 'latin1');
  });
  socket.on('error', () => {});
}

// Returns { port, close }; close() ends the connections too, as a receiver that is switched off.
export async function startShure(stage) {
  const state = structuredClone(stage);
  const sockets = new Set();
  const server = createServer((socket) => {
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
    serveShure(state, socket);
  });
  server.listen(0, '127.0.0.1');
  await once(server, 'listening');
  return {
    port: server.address().port,
    async close() {
      server.close();
      for (const socket of sockets) socket.destroy();
      await once(server, 'close');
    },
  };
}

// ---------- Sennheiser ----------

// An EW-DX EM 2 with two channels; the transmitter of channel 2 is off. Its name holds markup.
export const STAGE_B = {
  device: { identity: { product: 'EWDX2CHD' }, name: '<b>Palco B</b> & "C"' },
  rx1: { frequency: 606500, name: 'Guitar' },
  rx2: { frequency: 1785250, name: "Coro 'B'" },
  m: { rx1: { rssi: -85 }, rx2: { rssi: -35 } },
  mates: { tx1: { battery: { gauge: 40, lifetime: 95 }, warnings: [] } },
};

const isObject = (value) => value !== null && typeof value === 'object';

// Fills the query's nulls from the receiver's values and takes its other values as settings.
// Gives { reply } or, for the first member the receiver lacks, { missing: its path }.
function fill(values, query) {
  const reply = {};
  for (const [key, asked] of Object.entries(query)) {
    if (!isObject(values) || !Object.hasOwn(values, key)) return { missing: [key] };
    if (isObject(asked)) {
      const inner = fill(values[key], asked);
      if (inner.missing) return { missing: [key, ...inner.missing] };
      reply[key] = inner.reply;
    } else {
      if (asked !== null) values[key] = asked;
      reply[key] = values[key];
    }
  }
  return { reply };
}

const notFound = (path) => ({
  osc: { error: [path.reduceRight((inner, key) => ({ [key]: inner }), [404, { desc: 'not found' }])] },
});

function sscAnswer(values, text) {
  let query;
  try {
    query = JSON.parse(text);
  } catch {
    return null;
  }
  if (!isObject(query)) return null;
  const { reply, missing } = fill(values, query);
  return missing ? notFound(missing) : reply;
}

async function startUdp(answer) {
  const socket = createSocket('udp4');
  socket.on('message', (message, peer) => {
    const reply = answer(message.toString('utf8'));
    if (reply) socket.send(JSON.stringify(reply), peer.port, peer.address);
  });
  socket.bind(0, '127.0.0.1');
  await once(socket, 'listening');
  return {
    port: socket.address().port,
    async close() {
      socket.close();
      await once(socket, 'close');
    },
  };
}

// Returns { port, close }.
export function startSsc(stage) {
  const values = structuredClone(stage);
  return startUdp((text) => sscAnswer(values, text));
}

// Answers the probe of an added address once, as an EW-DX, and nothing after: a receiver that is
// never heard again.
export function startMuteSsc() {
  let answered = false;
  return startUdp(() => {
    if (answered) return null;
    answered = true;
    return { device: { identity: { product: 'EWDX2CHD' } } };
  });
}

export const address = (receiver) => `127.0.0.1:${receiver.port}`;
