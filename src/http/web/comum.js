// What the status page and a receiver's page share: the theme and HTML escaping.
'use strict';

const THEME_KEY = 'lintera:tema';

const $ = (id) => document.getElementById(id);

const ESCAPES = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };
const esc = (value) => String(value ?? '').replace(/[&<>"']/g, (c) => ESCAPES[c]);

// Assigning an unchanged text would make screen readers repeat live regions.
function setText(element, text) {
  if (element.textContent !== text) element.textContent = text;
}

function setLamp(element, tone, text) {
  element.dataset.tone = tone;
  setText(element, text);
}

function applyTheme(light) {
  document.documentElement.dataset.tema = light ? 'claro' : 'escuro';
  $('theme').setAttribute('aria-pressed', String(light));
}

function storedThemeIsLight() {
  try {
    return localStorage.getItem(THEME_KEY) === 'claro';
  } catch {
    return false;
  }
}

function toggleTheme() {
  const light = document.documentElement.dataset.tema !== 'claro';
  applyTheme(light);
  try {
    localStorage.setItem(THEME_KEY, light ? 'claro' : 'escuro');
  } catch {
    // Storage refused: the choice lasts until the page is closed.
  }
}
