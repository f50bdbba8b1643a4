// Bridge benchmark: the whole road of one tool call, MCP SDK client →
// `quillomere --mcp` → local socket → the bridge server → the real producer
// over a database of one 200-row statement → the disclosure row → back, timed
// beside the same client's call to the minimal TypeScript SDK server
// (mcp_sdk_server.mjs) relaying to a fake bridge that answers at once. The
// bridge runs in bridge_host (bench/tools), the window's bridge without the
// window. Prints p50 and p99 over 1,000 calls of each, and their ratio.
//
//   node bench/bridge_bench.mjs build/bench/quillomere build/bench/bench/bridge_host
// (needs `npm ci` in tests/mcp/sdk-client first).
import { spawn } from 'node:child_process';
import { createRequire } from 'node:module';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(path.join(here, '../tests/mcp/sdk-client/package.json'));
const { Client } = require('@modelcontextprotocol/sdk/client/index.js');
const { StdioClientTransport } = require('@modelcontextprotocol/sdk/client/stdio.js');

const binary = process.argv[2] || path.resolve(here, '../build/bench/quillomere');
const host = process.argv[3] || path.resolve(here, '../build/bench/bench/bridge_host');
const CALLS = 1000;
const WARM = 100;

function percentile(samples, p) {
  const sorted = [...samples].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
}

async function until(check, what, ms = 20000) {
  const end = Date.now() + ms;
  while (!check()) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 20));
  }
}

// The real bridge, in its own runtime and data folders.
const real = fs.mkdtempSync(path.join(os.tmpdir(), 'quill-bridge-bench-'));
for (const d of ['run', 'data']) fs.mkdirSync(path.join(real, d), { mode: 0o700 });
const realEnv = { ...process.env, XDG_RUNTIME_DIR: path.join(real, 'run'), XDG_DATA_HOME: path.join(real, 'data') };
const bridgeHost = spawn(host, [], { env: realEnv, stdio: ['ignore', 'inherit', 'inherit'] });
await until(() => fs.existsSync(path.join(real, 'run', 'quillomere.sock')), 'bridge_host to listen');

// The fake bridge of the comparison server.
const fake = fs.mkdtempSync(path.join(os.tmpdir(), 'quill-bridge-bench-fake-'));
const fakeBridge = net.createServer((socket) => {
  socket.on('data', (chunk) => {
    if (chunk.includes(10)) socket.end('{"text":"facts"}\n');
  });
  socket.on('error', () => {});
});
await new Promise((resolve) => fakeBridge.listen(path.join(fake, 'quillomere.sock'), resolve));

async function measure(server, env, calls) {
  const client = new Client({ name: 'Bench', version: '1.0.0' });
  await client.connect(new StdioClientTransport({ ...server, env }));
  const samples = [];
  let text = '';
  for (let i = 0; i < calls; i++) {
    const t0 = performance.now();
    const result = await client.callTool({ name: 'monthly_summaries', arguments: {} });
    samples.push(performance.now() - t0);
    text = result.content[0].text;
  }
  await client.close();
  return { samples, text };
}

const ours = { command: binary, args: ['--mcp'] };
const theirs = { command: process.execPath, args: [path.join(here, 'mcp_sdk_server.mjs')] };
const fakeEnv = { ...process.env, XDG_RUNTIME_DIR: fake };
await measure(ours, realEnv, WARM);
await measure(theirs, fakeEnv, WARM);
const a = await measure(ours, realEnv, CALLS);
const b = await measure(theirs, fakeEnv, CALLS);
if (!a.text.startsWith('Monthly summaries')) throw new Error(`the bridge did not answer with facts: ${a.text}`);

const row = (label, s) =>
  `${label.padEnd(34)} p50 ${percentile(s, 50).toFixed(3)} ms  p99 ${percentile(s, 99).toFixed(3)} ms`;
console.log(row('quillomere --mcp → bridge → facts', a.samples));
console.log(row('ts-sdk server → fake bridge', b.samples));
for (const p of [50, 99]) {
  console.log(`ratio p${p}: ${(percentile(a.samples, p) / percentile(b.samples, p)).toFixed(2)}`);
}
bridgeHost.kill('SIGTERM');
fakeBridge.close();
fs.rmSync(real, { recursive: true, force: true });
fs.rmSync(fake, { recursive: true, force: true });
