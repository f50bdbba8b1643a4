// MCP benchmark: spawn-to-initialize, tools/list and tools/call round trips of
// `quillomere --mcp`, side by side with a minimal TypeScript SDK server
// (mcp_sdk_server.mjs), both driven by the same SDK client in the same run and
// both relaying to one fake bridge that answers at once. Prints p50 and p99 in
// milliseconds for each, and the start of the same entry and core built
// without the window (bench/quillomere-headless of the same build) beside
// them: the executable loads its window module only in the window mode, so
// its `--mcp` start should be that one's. Target: spawn+initialize at most
// 0.15 of the SDK server's.
// Run: node bench/mcp_bench.mjs [build/quillomere [build/bench/quillomere-headless]]
// (needs `npm ci` in tests/mcp/sdk-client first).
//
// The two servers are measured in alternating rounds after an unmeasured
// warm-up of the client against both. Measured one after the other, the first
// paid for the client's own start (its code being compiled, its first
// collections) and for whatever the machine was doing at that moment, both of
// which land in the tail; over several short rounds they fall on both alike.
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
const headless = process.argv[3] || path.join(path.dirname(binary), 'bench', 'quillomere-headless');
const ROUNDS = 5;
const SPAWNS = 6;   // per server and round: 30 in all
const CALLS = 300;  // per server and round: 1500 in all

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

// One round against `server`, its samples appended to `into`.
async function measure(server, into, spawns = SPAWNS, calls = CALLS) {
  for (let i = 0; i < spawns; i++) {
    const t0 = performance.now();
    const client = await connect(server);
    into.spawn.push(performance.now() - t0);
    await client.close();
  }
  const client = await connect(server);
  for (let i = 0; i < calls; i++) {
    let t0 = performance.now();
    await client.listTools();
    into.list.push(performance.now() - t0);
    t0 = performance.now();
    await client.callTool({ name: 'monthly_summaries', arguments: {} });
    into.call.push(performance.now() - t0);
  }
  await client.close();
}

const oursServer = { command: binary, args: ['--mcp'] };
const theirsServer = { command: process.execPath, args: [path.join(here, 'mcp_sdk_server.mjs')] };
const headlessServer = fs.existsSync(headless) ? { command: headless, args: ['--mcp'] } : null;
const samples = () => ({ spawn: [], list: [], call: [] });
await measure(oursServer, samples(), 2, 100);
await measure(theirsServer, samples(), 2, 100);
if (headlessServer) await measure(headlessServer, samples(), 2, 0);
const ours = samples();
const theirs = samples();
const bare = samples();
for (let round = 0; round < ROUNDS; round++) {
  const order = round % 2 === 0 ? [[oursServer, ours], [theirsServer, theirs]] : [[theirsServer, theirs], [oursServer, ours]];
  for (const [server, into] of order) await measure(server, into);
  // Its start only: the calls are the same core's.
  if (headlessServer) await measure(headlessServer, bare, SPAWNS, 0);
}
const row = (label, name, v) =>
  `${label.padEnd(20)} ${name.padEnd(16)} p50 ${percentile(v, 50).toFixed(3)} ms  p99 ${percentile(v, 99).toFixed(3)} ms`;
for (const [label, s] of [['quillomere', ours], ['ts-sdk', theirs]]) {
  console.log(row(label, 'spawn+initialize', s.spawn));
  console.log(row(label, 'tools/list', s.list));
  console.log(row(label, 'tools/call', s.call));
}
if (headlessServer) console.log(row('core without window', 'spawn+initialize', bare.spawn));
else console.log(`core without window: ${headless} was not built (configure with -DQUILLOMERE_BENCH=ON)`);
const ratio = percentile(ours.spawn, 50) / percentile(theirs.spawn, 50);
console.log(`spawn+initialize p50: quillomere / ts-sdk = ${ratio.toFixed(3)} (target at most 0.15)`);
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
