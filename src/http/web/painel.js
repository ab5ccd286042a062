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

// The readings of a receiver that does not answer are its last ones, not its present: none is drawn.
function liveCells(channel, online, polled) {
  if (!online) return `<td>${DIM_DASH}</td>`.repeat(4);
  const levels = polled
    ? `<td>${polledCell(channel.rssi, 'dBm', channel.updated)}</td><td>${polledCell(channel.audio, 'dBFS', channel.updated)}</td>`
    : `<td>${rfCell(channel.rssi)}</td><td>${audioCell(channel.audio)}</td>`;
  return `${levels}<td>${batteryCell(channel)}</td><td>${transmitterCell(channel)}</td>`;
}

function channelRow(channel, online, polled) {
  const name = channel.name ? `<span title="${esc(channel.name)}">${esc(channel.name)}</span>` : DIM_DASH;
  return `<tr${online ? '' : ' class="offline"'}><td class="num">${esc(channel.ch)}</td><td class="name">${name}</td>`
    + `<td>${frequencyCell(channel.freqKHz)}</td>${liveCells(channel, online, polled)}</tr>`;
}

function channelTable(device, polled) {
  const channels = Array.isArray(device.channels) ? device.channels : [];
  if (channels.length === 0) return '';
  const online = device.online === true;
  return `<div class="scroller" data-id="${esc(device.id)}"><table>`
    + '<colgroup><col class="c-ch"><col class="c-name"><col class="c-freq"><col class="c-rf"><col class="c-audio">'
    + '<col class="c-batt"><col class="c-tx"></colgroup>'
    + '<thead><tr><th scope="col">Canal</th><th scope="col">Nome</th><th scope="col">Frequência</th>'
    + '<th scope="col">RF</th><th scope="col">Áudio</th><th scope="col">Bateria</th><th scope="col">Transmissor</th></tr></thead>'
    + `<tbody>${channels.map((channel) => channelRow(channel, online, polled)).join('')}</tbody></table></div>`;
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

function receiverMarkup(device, polled) {
  return `<article class="receiver">${receiverHeading(device)}${channelTable(device, polled.has(device.id))}</article>`;
}

// Redrawing replaces the tables, so their sideways scroll is carried over by receiver.
// polled: the IDs of the receivers whose levels come with each poll.
function drawReceivers(devices, polled) {
  const list = $('receivers');
  const markup = devices.map((device) => receiverMarkup(device, polled)).join('');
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
  drawReceivers(Array.isArray(state.devices) ? state.devices : [],
    new Set(Array.isArray(state.leiturasPorConsulta) ? state.leiturasPorConsulta : []));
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
