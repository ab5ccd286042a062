// A receiver's own page: draws /receptor.json every 1.5 s; copies or saves the report for support.
'use strict';

const UPDATE_EVERY_MS = 1500;
const ANSWER_WITHIN_MS = 5000;
const NOTE_MS = 1800;

const receiverId = new URLSearchParams(location.search).get('id') ?? '';
const query = `?id=${encodeURIComponent(receiverId)}`;

const TONES = {
  normal: 'green',
  conectando: 'off',
  respostasTardias: 'amber',
  recusaMudancas: 'amber',
  reconectando: 'amber',
  medicaoRecusada: 'amber',
  medicaoParada: 'red',
};

function orDash(text) {
  return text === undefined || text === null || text === '' ? '-' : String(text);
}

function drawIdentity(state) {
  const identity = state.identidade ?? {};
  const address = `${identity.host ?? ''}:${identity.porta ?? ''}`;
  const title = identity.nome || identity.host || receiverId;
  setText($('name'), title);
  document.title = `${title} | Lintera`;
  setText($('model'), orDash(identity.modelo));
  setText($('brand'), orDash(identity.marca));
  setText($('band'), orDash(identity.banda));
  setText($('firmware'), orDash(identity.firmware));
  setText($('address'), address);
  setText($('family'), orDash(identity.familia));
  setText($('found'), orDash(identity.encontrado));
}

function drawDiagnosis(state) {
  const diagnosis = state.diagnostico ?? {};
  const tone = TONES[diagnosis.estado] ?? 'red';
  const panel = $('diagnosis');
  panel.dataset.tone = tone;
  panel.dataset.state = diagnosis.estado ?? '';
  setLamp($('diagnosis-state'), tone, orDash(diagnosis.titulo));
  setText($('diagnosis-seen'), diagnosis.visto ?? '');
  setText($('diagnosis-todo'), diagnosis.fazer ?? '');
  setLamp($('status'), state.online ? 'green' : 'red', state.online ? 'Online' : 'Sem resposta');
}

function fact(label, value) {
  return `<div><dt>${esc(label)}</dt><dd class="num">${esc(value)}</dd></div>`;
}

function drawCounters(state) {
  const c = state.contadores ?? {};
  const markup = fact('Enviados', `${c.enviados ?? 0} (perguntas de medição: ${c.perguntasMedicao ?? 0})`)
    + fact('Recebidos', `${c.recebidos ?? 0} (relatórios de medição: ${c.relatoriosMedicao ?? 0})`)
    + fact('Mudanças recusadas', String(c.recusas ?? 0))
    + fact('Mudanças sem confirmação', String(c.semConfirmacao ?? 0))
    + fact('Respostas tardias', String(c.tardias ?? 0))
    + fact('Reconexões', `${c.reconexoes ?? 0} (na última hora: ${c.reconexoesUltimaHora ?? 0})`)
    + fact('Ouvido por último', c.ouvidoPorUltimo || 'nunca');
  const list = $('counters');
  if (list.dataset.markup !== markup) {
    list.innerHTML = markup;
    list.dataset.markup = markup;
  }
}

function conversationLine(line) {
  const out = line.sentido === 'enviado';
  return `<li data-direction="${out ? 'out' : 'in'}"><span class="talk-time num">${esc(line.hora)}</span>`
    + `<span class="talk-arrow" aria-label="${out ? 'enviado' : 'recebido'}">${out ? '›' : '‹'}</span>`
    + `<code class="talk-text">${esc(line.texto)}</code></li>`;
}

function drawConversation(state) {
  const lines = Array.isArray(state.conversa) ? state.conversa : [];
  const list = $('conversation');
  const markup = lines.map(conversationLine).join('');
  if (list.dataset.markup !== markup) {
    // A reader scrolled back to an earlier line stays there; one at the end follows new lines.
    const atEnd = list.scrollTop + list.clientHeight >= list.scrollHeight - 4;
    list.innerHTML = markup;
    list.dataset.markup = markup;
    if (atEnd) list.scrollTop = list.scrollHeight;
  }
  $('conversation-empty').hidden = lines.length > 0;
  const meters = state.medicao ?? {};
  setText($('meters'), meters.quantos > 0
    ? `Relatórios de medição: ${meters.quantos}; o último às ${meters.hora}: ${meters.ultimo}`
    : 'Nenhum relatório de medição ainda.');
}

function showProblem(text) {
  const problem = $('problem');
  problem.hidden = !text;
  setText(problem, text ?? '');
}

async function fetchWithin(path, options = {}) {
  return fetch(path, { cache: 'no-store', signal: AbortSignal.timeout(ANSWER_WITHIN_MS), ...options });
}

async function update() {
  try {
    const response = await fetchWithin(`/receptor.json${query}`);
    if (!response.ok) {
      showProblem((await response.text()).trim() || 'O programa não mostrou este receptor.');
      return;
    }
    const state = await response.json();
    showProblem('');
    drawIdentity(state);
    drawDiagnosis(state);
    drawCounters(state);
    drawConversation(state);
    setText($('updated'), `Atualizado às ${new Date().toLocaleTimeString('pt-BR')}`);
  } catch {
    showProblem('O Lintera foi fechado. Abra o programa de novo; esta página volta sozinha.');
    setLamp($('status'), 'red', 'Fechado');
  }
}

async function updateForever() {
  await update();
  setTimeout(updateForever, UPDATE_EVERY_MS);
}

// ---------- report ----------

function note(button, label, ok, text, restore) {
  button.dataset.result = ok ? 'ok' : 'fail';
  setText(label, text);
  clearTimeout(button.noteTimer);
  button.noteTimer = setTimeout(() => {
    delete button.dataset.result;
    setText(label, restore);
  }, NOTE_MS);
}

async function reportText() {
  const response = await fetchWithin(`/receptor.txt${query}`);
  if (!response.ok) throw new Error(`status ${response.status}`);
  return response.text();
}

// Where the clipboard is refused, the report is shown selected for the user to copy.
async function copyReport() {
  let text = '';
  let copied = false;
  try {
    text = await reportText();
    await navigator.clipboard.writeText(text);
    copied = true;
  } catch {
    copied = false;
  }
  const shown = $('report-text');
  shown.hidden = copied || !text;
  if (!copied && text) {
    shown.value = text;
    shown.focus();
    shown.select();
  }
  note($('copy'), $('copy-label'), copied, copied ? 'Copiado' : 'Selecione e copie', 'Copiar relatório');
}

async function saveReport() {
  let message;
  let saved = false;
  try {
    const response = await fetchWithin(`/receptor/salvar${query}`, { method: 'POST' });
    if (response.ok) {
      const answer = await response.json();
      message = `Relatório salvo em ${answer.arquivo}`;
      saved = true;
    } else {
      message = (await response.text()).trim();
    }
  } catch {
    message = 'O programa não respondeu; o relatório não foi salvo.';
  }
  setText($('saved'), message);
  note($('save'), $('save-label'), saved, saved ? 'Salvo' : 'Não salvo', 'Salvar no registro');
}

// ---------- start ----------

applyTheme(storedThemeIsLight());
$('theme').addEventListener('click', toggleTheme);
$('copy').addEventListener('click', copyReport);
$('save').addEventListener('click', saveReport);
updateForever();
