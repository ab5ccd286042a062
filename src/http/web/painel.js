// Status page: draws /estado.json every 1.5 s. It only reads; all control goes through the control app.
'use strict';

const UPDATE_EVERY_MS = 1500;
// A program that accepts the connection but never answers is as good as closed.
const ANSWER_WITHIN_MS = 5000;
const COPY_NOTE_MS = 1800;

// ---------- text helpers ----------

const DIM_DASH = '<span class="muted">-</span>';

const megahertz = new Intl.NumberFormat('pt-BR', { minimumFractionDigits: 3, maximumFractionDigits: 3 });

const clampPercent = (value) => Math.min(100, Math.max(0, Math.round(value)));

// ---------- connection block ----------

function contactLamp(seconds) {
  if (typeof seconds !== 'number' || seconds < 0) return ['off', 'Aguardando o Solvane'];
  if (seconds <= 10) return ['green', 'Conectado'];
  const ago = seconds < 90 ? `${seconds} s` : `${Math.floor(seconds / 60 + 0.5)} min`;
  return ['amber', `Sem contato há ${ago} (normal com a aba Rede fechada)`];
}

function networksText(networks) {
  return Array.isArray(networks) && networks.length > 0
    ? networks.join(', ')
    : 'Nenhuma rede ativa. Ligue o cabo de rede.';
}

function scanText(state) {
  if (state.scanning === true) return 'Procurando receptores…';
  return state.scanMsg || 'Nenhuma busca ainda';
}

// Only web addresses become links; anything else leaves the buttons inert.
function webAddress(text) {
  try {
    const url = new URL(text);
    return url.protocol === 'https:' || url.protocol === 'http:' ? url.href : null;
  } catch {
    return null;
  }
}

function setSolvaneLinks(address) {
  const href = webAddress(address);
  for (const link of [$('solvane-top'), $('solvane')]) {
    if (href) link.href = href;
    else link.removeAttribute('href');
  }
}

// ---------- receivers ----------

function meter(percent, tone, text) {
  return `<span class="reading"><span class="meter" data-tone="${tone}" aria-hidden="true">`
    + `<span class="fill" data-w="${clampPercent(percent)}"></span></span>`
    + `<span class="num">${esc(text)}</span></span>`;
}

function frequencyCell(kHz) {
  if (!kHz) return DIM_DASH;
  return `<span class="num">${esc(megahertz.format(kHz / 1000))}</span> <small class="muted">MHz</small>`;
}

function rfCell(rssi) {
  if (rssi == null) return DIM_DASH;
  const tone = rssi < -90 ? 'red' : rssi < -80 ? 'amber' : 'green';
  return meter(((rssi + 100) / 60) * 100, tone, `${Math.round(rssi)} dBm`);
}

// Audio in dBFS: the bar spans the last 60 dB below full scale; amber is loud, red is at clipping.
function audioCell(audio) {
  if (audio == null) return DIM_DASH;
  const tone = audio >= -3 ? 'red' : audio >= -12 ? 'amber' : 'green';
  return meter(((audio + 60) / 60) * 100, tone, `${Math.round(audio)} dBFS`);
}

function runTime(minutes) {
  return `${Math.floor(minutes / 60)}h${String(minutes % 60).padStart(2, '0')}`;
}

function batteryCell(channel) {
  if (channel.batt == null) return DIM_DASH;
  const bars = channel.battUnit === 'bars';
  const level = bars ? channel.batt * 20 : channel.batt;
  const tone = level <= 20 ? 'red' : level <= 40 ? 'amber' : 'green';
  let text = bars ? `${channel.batt}/5` : `${channel.batt}%`;
  if (channel.battMin != null) text += ` · ${runTime(channel.battMin)}`;
  return meter(level, tone, text);
}

function transmitterCell(channel) {
  if (!channel.txOn) return '<span class="muted">Desligado</span>';
  return esc(channel.txModel || 'Ligado');
}

// A level read at the last poll, not a live meter: its value and how old it is, without a bar.
function polledCell(value, unit, updated) {
  if (value == null) return DIM_DASH;
  const age = Math.max(0, Math.round((Date.now() - Number(updated)) / 1000));
  return `<span class="num">${esc(`${Math.round(value)} ${unit}`)}</span> <small class="muted">há ${age} s</small>`;
}

// ---------- the last five minutes, drawn ----------

// One byte a second, oldest first: RF's step in the high half, audio's in the low half, each
// from 0 (the bottom of its scale) to 14 (its top); 15 where the second had no reading.
const NO_READING = 15;
const TOP_STEP = 14;
const CHART_SECONDS = 300;
const CHART_HEIGHT = 40;

function levelBytes(text) {
  try {
    return Uint8Array.from(atob(String(text ?? '')), (c) => c.charCodeAt(0));
  } catch {
    return new Uint8Array(0);
  }
}

// A path through the seconds that have a reading; a second without one breaks the line.
function levelPath(bytes, shift) {
  let path = '';
  let drawing = false;
  for (let second = 0; second < bytes.length; second += 1) {
    const step = (bytes[second] >> shift) & 15;
    if (step === NO_READING) {
      drawing = false;
      continue;
    }
    const share = Math.min(1, step / TOP_STEP);
    const x = second + CHART_SECONDS - bytes.length;
    path += `${drawing ? 'L' : 'M'}${x} ${(CHART_HEIGHT * (1 - share)).toFixed(1)}`;
    drawing = true;
  }
  return path;
}

// RF from -100 to -20 dBm, audio from -60 to 0 dBFS, as the bars show them.
function chartCell(history) {
  const bytes = levelBytes(history);
  return `<svg class="chart" viewBox="0 0 ${CHART_SECONDS} ${CHART_HEIGHT}" preserveAspectRatio="none" role="img" `
    + 'aria-label="RF e áudio dos últimos 5 minutos">'
    + `<path class="chart-rf" d="${levelPath(bytes, 4)}" vector-effect="non-scaling-stroke"/>`
    + `<path class="chart-audio" d="${levelPath(bytes, 0)}" vector-effect="non-scaling-stroke"/></svg>`;
}

// ---------- alert marks ----------

const SEVERITIES = {
  alert: { rank: 2, word: 'Alerta', tone: 'red' },
  warning: { rank: 1, word: 'Aviso', tone: 'amber' },
  info: { rank: 0, word: 'Informação', tone: 'off' },
};

const severityOf = (alert) => (Object.hasOwn(SEVERITIES, alert?.severity) ? alert.severity : 'info');

// The most severe condition of each channel, by receiver and channel number, with every text.
function alertsByChannel(alerts) {
  const marks = new Map();
  for (const alert of alerts) {
    const key = `${alert.id}|${alert.ch}`;
    const severity = severityOf(alert);
    const mark = marks.get(key);
    if (!mark) marks.set(key, { severity, texts: [String(alert.text ?? '')] });
    else {
      mark.texts.push(String(alert.text ?? ''));
      if (SEVERITIES[severity].rank > SEVERITIES[mark.severity].rank) mark.severity = severity;
    }
  }
  return marks;
}

function channelMark(mark) {
  if (!mark) return '';
  const text = `${SEVERITIES[mark.severity].word}: ${mark.texts.join('; ')}`;
  return `<span class="mark" data-severity="${mark.severity}" role="img" aria-label="${esc(text)}" title="${esc(text)}"></span>`;
}

// The readings of a receiver that does not answer are its last ones, not its present: none is drawn.
function liveCells(channel, online, polled, history) {
  const labels = ['RF', 'Áudio', '5 min', 'Bateria', 'Transmissor'];
  const levels = polled
    ? [polledCell(channel.rssi, 'dBm', channel.updated), polledCell(channel.audio, 'dBFS', channel.updated)]
    : [rfCell(channel.rssi), audioCell(channel.audio)];
  const cells = online
    ? [...levels, chartCell(history), batteryCell(channel), transmitterCell(channel)]
    : [DIM_DASH, DIM_DASH, chartCell(history), DIM_DASH, DIM_DASH];
  return cells.map((cell, i) => `<td data-label="${labels[i]}"${i === 2 ? ' class="trend"' : ''}>${cell}</td>`).join('');
}

function channelRow(channel, online, polled, mark, history) {
  const name = channel.name ? `<span title="${esc(channel.name)}">${esc(channel.name)}</span>` : DIM_DASH;
  const classes = [online ? '' : 'offline', mark ? `marked-${mark.severity}` : ''].filter(Boolean).join(' ');
  return `<tr${classes ? ` class="${classes}"` : ''}><td class="num ch">${channelMark(mark)}${esc(channel.ch)}</td>`
    + `<td class="name">${name}</td>`
    + `<td data-label="Frequência">${frequencyCell(channel.freqKHz)}</td>${liveCells(channel, online, polled, history)}</tr>`;
}

function channelTable(device, polled, marks, histories) {
  const channels = Array.isArray(device.channels) ? device.channels : [];
  if (channels.length === 0) return '';
  const online = device.online === true;
  const ofReceiver = (histories && typeof histories === 'object' && histories[device.id]) || {};
  const rows = channels.map((channel) => channelRow(channel, online, polled, marks.get(`${device.id}|${channel.ch}`),
    ofReceiver[String(channel.ch)]));
  return `<div class="scroller" data-id="${esc(device.id)}"><table>`
    + '<colgroup><col class="c-ch"><col class="c-name"><col class="c-freq"><col class="c-rf"><col class="c-audio">'
    + '<col class="c-trend"><col class="c-batt"><col class="c-tx"></colgroup>'
    + '<thead><tr><th scope="col">Canal</th><th scope="col">Nome</th><th scope="col">Frequência</th>'
    + '<th scope="col">RF</th><th scope="col">Áudio</th><th scope="col">5 min</th><th scope="col">Bateria</th>'
    + `<th scope="col">Transmissor</th></tr></thead><tbody>${rows.join('')}</tbody></table></div>`;
}

// Titled by the name the receiver reports, else its address; the address is not said twice. The
// title opens the receiver's own page.
function receiverHeading(device) {
  let kind = device.brand ?? '';
  if (device.model) kind += ` ${device.model}`;
  if (device.band) kind += ` · banda ${device.band}`;
  const [tone, status] = device.online ? ['green', 'Online'] : ['red', 'Sem resposta'];
  const title = device.name || device.host;
  return '<div class="receiver-head">'
    + `<a class="receiver-title" href="/receptor?id=${esc(encodeURIComponent(device.id ?? ''))}"`
    + ` title="Ver o que o receptor e o programa disseram">${esc(title)}</a>`
    + `<span class="muted">${esc(kind)}</span>`
    + (title === device.host ? '' : `<span class="host num">${esc(device.host)}</span>`)
    + `<span class="lamp" data-tone="${tone}">${status}</span></div>`
    + (device.error ? `<p class="receiver-error">${esc(device.error)}</p>` : '');
}

function receiverMarkup(device, polled, marks, histories) {
  return `<article class="receiver">${receiverHeading(device)}`
    + `${channelTable(device, polled.has(device.id), marks, histories)}</article>`;
}
// ---------- alerts panel ----------

const clockTime = (ms) => new Date(ms).toLocaleTimeString('pt-BR');

function alertItem(alert) {
  const severity = severityOf(alert);
  const { word, tone } = SEVERITIES[severity];
  return `<li data-severity="${severity}"><span class="lamp" data-tone="${tone}">${word}</span>`
    + `<span class="alert-line">${esc(alert.line)}</span>`
    + `<span class="alert-since num">desde ${esc(clockTime(Number(alert.since)))}</span></li>`;
}

let lastAlerts = '';

// Most severe first, then the oldest: the program sends them in that order.
function drawAlerts(alerts) {
  const markup = alerts.map(alertItem).join('');
  const serious = alerts.filter((alert) => severityOf(alert) !== 'info').length;
  setText($('alert-count'), String(serious));
  $('alert-count').dataset.tone = alerts.some((alert) => severityOf(alert) === 'alert') ? 'red' : serious ? 'amber' : 'off';
  $('alerts-empty').hidden = alerts.length > 0;
  if (markup === lastAlerts) return;
  lastAlerts = markup;
  $('alerts').innerHTML = markup;
}

// Redrawing replaces the tables, so their sideways scroll is carried over by receiver.
// polled: the IDs of the receivers whose levels come with each poll.
function drawReceivers(devices, polled, alerts, histories) {
  const list = $('receivers');
  const marks = alertsByChannel(alerts);
  const markup = devices.map((device) => receiverMarkup(device, polled, marks, histories)).join('');
  setText($('count'), String(devices.length));
  $('empty').hidden = devices.length > 0;
  if (list.dataset.markup === markup) return;
  const scrolled = new Map([...list.querySelectorAll('.scroller')].map((s) => [s.dataset.id, s.scrollLeft]));
  list.innerHTML = markup;
  list.dataset.markup = markup;
  for (const scroller of list.querySelectorAll('.scroller')) scroller.scrollLeft = scrolled.get(scroller.dataset.id) ?? 0;
  for (const fill of list.querySelectorAll('[data-w]')) fill.style.width = `${fill.dataset.w}%`;
}

// ---------- record ----------

let lastRecord = '';

// Lines come as "HH:MM:SS message", newest first.
function recordLine(line) {
  const text = String(line ?? '');
  const time = /^\d\d:\d\d:\d\d /.test(text) ? text.slice(0, 8) : '';
  const message = time ? text.slice(9) : text;
  return `<li><span class="record-time num">${esc(time)}</span><span class="record-message">${esc(message)}</span></li>`;
}

function drawRecord(lines) {
  const markup = lines.map(recordLine).join('');
  if (markup === lastRecord) return;
  lastRecord = markup;
  $('record').innerHTML = markup;
  $('record-empty').hidden = lines.length > 0;
}

// A record that cannot be written is said above its lines, which stop where the file stopped.
function drawRecordProblem(problem) {
  const text = typeof problem === 'string' ? problem : '';
  setText($('record-problem'), text);
  $('record-problem').hidden = text === '';
}

// ---------- update cycle ----------

let lastCode = '';

function showOpen(state) {
  $('closed').hidden = true;
  setLamp($('running'), 'green', 'Rodando');
  lastCode = String(state.code ?? '');
  setText($('code'), lastCode || '------');
  setText($('version'), `versão ${state.version ?? ''}`);
  setSolvaneLinks(state.solvane);
  setText($('origin'), location.origin);
  setText($('networks'), networksText(state.networks));
  setText($('scan'), scanText(state));
  setLamp($('contact'), ...contactLamp(state.contatoHa));
  const alerts = Array.isArray(state.alertas) ? state.alertas : [];
  drawAlerts(alerts);
  drawReceivers(Array.isArray(state.devices) ? state.devices : [],
    new Set(Array.isArray(state.leiturasPorConsulta) ? state.leiturasPorConsulta : []), alerts, state.historico);
  drawRecord(Array.isArray(state.registro) ? state.registro : []);
  drawRecordProblem(state.registroFalha);
  setText($('updated'), `Atualizado às ${new Date().toLocaleTimeString('pt-BR')}`);
}

function showClosed() {
  $('closed').hidden = false;
  setLamp($('running'), 'red', 'Fechado');
  setLamp($('contact'), ...contactLamp(-1));
}

async function fetchState() {
  const response = await fetch('/estado.json', { cache: 'no-store', signal: AbortSignal.timeout(ANSWER_WITHIN_MS) });
  if (!response.ok) throw new Error(`status ${response.status}`);
  const state = await response.json();
  if (state === null || typeof state !== 'object') throw new Error('not an object');
  return state;
}

async function update() {
  let state;
  try {
    state = await fetchState();
  } catch {
    showClosed();
    return;
  }
  showOpen(state);
}

async function updateForever() {
  await update();
  setTimeout(updateForever, UPDATE_EVERY_MS);
}

// ---------- copy button ----------

let copyNoteTimer = 0;

function selectCode() {
  const range = document.createRange();
  range.selectNodeContents($('code'));
  getSelection().removeAllRanges();
  getSelection().addRange(range);
}

async function copyCode() {
  const button = $('copy');
  let copied = false;
  try {
    if (lastCode) {
      await navigator.clipboard.writeText(lastCode);
      copied = true;
    }
  } catch {
    copied = false;
  }
  if (!copied) selectCode();
  button.dataset.result = copied ? 'ok' : 'fail';
  setText($('copy-label'), copied ? 'Copiado' : 'Selecione e copie');
  clearTimeout(copyNoteTimer);
  copyNoteTimer = setTimeout(() => {
    delete button.dataset.result;
    setText($('copy-label'), 'Copiar código');
  }, COPY_NOTE_MS);
}

// ---------- start ----------

applyTheme(storedThemeIsLight());
$('theme').addEventListener('click', toggleTheme);
$('copy').addEventListener('click', copyCode);
updateForever();
