// MCP benchmark: spawn-to-initialize, tools/list and tools/call round trips of
// `quillomere --mcp`, side by side with a minimal TypeScript SDK server
// (mcp_sdk_server.mjs), both driven by the same SDK client in the same run and
// both relaying to one fake bridge that answers at once. Prints p50 and p99 in
// milliseconds for each. Run: node bench/mcp_bench.mjs [build/quillomere]
// (needs `npm ci` in tests/mcp/sdk-client first).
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

const binary = process.argv[2] || process.env.QUILLOMERE_BINARY || path.resolve(here, '../build/quillomere');
const SPAWNS = 30;
const CALLS = 300;

const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quill-mcp-bench-'));
const bridge = net.createServer((socket) => {
  socket.on('data', (chunk) => {
    if (chunk.includes(10)) socket.end('{"text":"facts"}\n');
  });
  socket.on('error', () => {});
});
await new Promise((resolve) => bridge.listen(path.join(dir, 'quillomere.sock'), resolve));

function percentile(samples, p) {
  const sorted = [...samples].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
}

async function connect(server) {
  const client = new Client({ name: 'Bench', version: '1.0.0' });
  const transport = new StdioClientTransport({ ...server, env: { ...process.env, XDG_RUNTIME_DIR: dir } });
  await client.connect(transport);
  return client;
}

async function measure(label, server) {
  const spawn = [];
  for (let i = 0; i < SPAWNS; i++) {
    const t0 = performance.now();
    const client = await connect(server);
    spawn.push(performance.now() - t0);
    await client.close();
  }
  const client = await connect(server);
  const list = [];
  const call = [];
  for (let i = 0; i < CALLS; i++) {
    let t0 = performance.now();
    await client.listTools();
    list.push(performance.now() - t0);
    t0 = performance.now();
    await client.callTool({ name: 'monthly_summaries', arguments: {} });
    call.push(performance.now() - t0);
  }
  await client.close();
  const row = (name, s) => `${label.padEnd(12)} ${name.padEnd(16)} p50 ${percentile(s, 50).toFixed(3)} ms  p99 ${percentile(s, 99).toFixed(3)} ms`;
  console.log(row('spawn+initialize', spawn));
  console.log(row('tools/list', list));
  console.log(row('tools/call', call));
  return { spawn, list, call };
}

const ours = await measure('quillomere', { command: binary, args: ['--mcp'] });
const theirs = await measure('ts-sdk', { command: process.execPath, args: [path.join(here, 'mcp_sdk_server.mjs')] });
let slower = false;
for (const key of ['spawn', 'list', 'call']) {
  for (const p of [50, 99]) {
    if (percentile(ours[key], p) > percentile(theirs[key], p)) {
      console.log(`quillomere is slower than the SDK server on ${key} p${p}`);
      slower = true;
    }
  }
}
bridge.close();
fs.rmSync(dir, { recursive: true, force: true });
process.exit(slower ? 1 : 0);
