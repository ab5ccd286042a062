// Stands in for the program in the page tests where the program cannot be made to answer so on
// demand: a failing or unreadable /estado.json, a given time since the control app's last call,
// a scan caught while it runs, a machine without networks, a control app address that is not a
// web address. It serves the page's files from the source folder with the program's headers.
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { once } from 'node:events';

const WEB_DIR = new URL('../../src/http/web/', import.meta.url);

const ROUTES = {
  '/': ['painel.html', 'text/html; charset=utf-8'],
  '/painel.css': ['painel.css', 'text/css; charset=utf-8'],
  '/painel.js': ['painel.js', 'text/javascript; charset=utf-8'],
  '/comum.js': ['comum.js', 'text/javascript; charset=utf-8'],
  '/icone.svg': ['icone.svg', 'image/svg+xml'],
  '/fontes/archivo.woff2': ['archivo.woff2', 'font/woff2'],
};

const SECURITY_HEADERS = {
  'X-Frame-Options': 'DENY',
  'X-Content-Type-Options': 'nosniff',
  'Referrer-Policy': 'no-referrer',
  'Content-Security-Policy':
    "default-src 'self'; style-src 'self'; script-src 'self'; img-src 'self' data:; font-src 'self'; frame-ancestors 'none'",
};

// A program in touch with the control app 30 s ago, after a scan, with no receivers.
export function sampleState() {
  return {
    app: 'Quorvex Lintera',
    code: '482913',
    contatoHa: 30,
    devices: [],
    networks: ['192.168.1.10/24', '10.8.0.2/16'],
    port: 47800,
    scanMsg: 'Busca concluída em 192.168.1.10/24: 0 aparelho(s) respondeu(ram).',
    scanning: false,
    solvane: 'http://127.0.0.1:9/solvane/',
    version: '1.1.0',
  };
}

function plainError(res, status, text) {
  res.writeHead(status, { 'Content-Type': 'text/plain; charset=utf-8', 'X-Content-Type-Options': 'nosniff' });
  res.end(`${text}\n`);
}

async function loadFiles() {
  const files = {};
  for (const [path, [name, type]] of Object.entries(ROUTES)) {
    files[path] = { body: await readFile(new URL(name, WEB_DIR)), type };
  }
  return files;
}

// Returns { url, setState, respond, stop }. setState replaces the panel state and ends
// any scripted answer; respond(status, body) makes /estado.json answer that instead.
export async function startServer(initialState = sampleState()) {
  const files = await loadFiles();
  let state = initialState;
  let scripted = null;

  const server = createServer((req, res) => {
    const path = new URL(req.url, 'http://x').pathname;
    if (path === '/estado.json') {
      res.writeHead(scripted?.status ?? 200, {
        ...SECURITY_HEADERS, 'Cache-Control': 'no-store', 'Content-Type': 'application/json; charset=utf-8',
      });
      return res.end(scripted ? scripted.body : JSON.stringify(state));
    }
    const file = files[path];
    if (!file) return plainError(res, 404, '404 page not found');
    res.writeHead(200, { ...SECURITY_HEADERS, 'Content-Type': file.type });
    res.end(file.body);
  });

  server.listen(0, '127.0.0.1');
  await once(server, 'listening');
  const { port } = server.address();

  return {
    url: `http://127.0.0.1:${port}/`,
    setState(next) {
      state = next;
      scripted = null;
    },
    respond(status, body) {
      scripted = { status, body };
    },
    async stop() {
      server.close();
      server.closeAllConnections();
      await once(server, 'close');
    },
  };
}
