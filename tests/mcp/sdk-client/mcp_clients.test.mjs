// The real `quillomere --mcp` driven by the official MCP client packages: the
// classic SDK client (handshake, revision 2025-11-25) and the newer client
// package pinned to revision 2026-07-28 (no handshake, `_meta` on every
// request). A fake bridge on a real Unix socket in a temporary runtime folder
// stands in for the desktop application.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import net from 'node:net';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { Client as ClassicClient } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport as ClassicStdio } from '@modelcontextprotocol/sdk/client/stdio.js';
import { Client as ModernClient } from '@modelcontextprotocol/client';
import { StdioClientTransport as ModernStdio } from '@modelcontextprotocol/client/stdio';

const here = path.dirname(fileURLToPath(import.meta.url));
const binary = process.env.QUILLOMERE_BINARY || path.resolve(here, '../../../build/quillomere');

const NOT_OPEN =
  'Quillomere is not open, so nothing can be read. It answers only while its window is running. ' +
  'Ask the user to start Quillomere, then try again.';
const NOT_IN_TIME =
  'Quillomere did not answer in time. Nothing was shared. Try again, or ask for a narrower range of dates.';
const TOOLS_SORTED = [
  'monthly_summaries',
  'spending_by_category',
  'transactions_with_aliases',
  'transactions_with_real_names',
  'transactions_without_descriptions',
  'what_can_you_see',
];
const DESCRIPTION_LENGTHS = {
  what_can_you_see: 255,
  monthly_summaries: 231,
  transactions_without_descriptions: 356,
  transactions_with_aliases: 725,
  transactions_with_real_names: 459,
  spending_by_category: 724,
};
const SCHEMA = '{"type":"object","$schema":"https://json-schema.org/draft/2020-12/schema"}';

function runtimeDir() {
  return fs.mkdtempSync(path.join(os.tmpdir(), 'quill-mcp-'));
}

// A bridge that answers each Ask line with answer(ask) after delayMs.
async function fakeBridge(dir, answer, delayMs = 0) {
  const seen = [];
  const server = net.createServer((socket) => {
    let buffer = '';
    socket.on('data', (chunk) => {
      buffer += chunk.toString('utf8');
      const lf = buffer.indexOf('\n');
      if (lf < 0) return;
      const line = buffer.slice(0, lf);
      seen.push(line);
      const ask = JSON.parse(line);
      setTimeout(() => {
        if (!socket.destroyed) socket.end(answer(ask));
      }, delayMs);
    });
    socket.on('error', () => {});
  });
  await new Promise((resolve) => server.listen(path.join(dir, 'quillomere.sock'), resolve));
  return { seen, close: () => new Promise((resolve) => server.close(resolve)) };
}

function env(dir, extra = {}) {
  return { ...process.env, XDG_RUNTIME_DIR: dir, ...extra };
}

async function classic(dir, extra) {
  const client = new ClassicClient({ name: 'Classic Test', version: '1.0.0' });
  await client.connect(new ClassicStdio({ command: binary, args: ['--mcp'], env: env(dir, extra), stderr: 'pipe' }));
  return client;
}

async function modern(dir, extra) {
  const client = new ModernClient(
    { name: 'Modern Test', version: '2.0.0' },
    { versionNegotiation: { mode: { pin: '2026-07-28' } } },
  );
  await client.connect(new ModernStdio({ command: binary, args: ['--mcp'], env: env(dir, extra), stderr: 'pipe' }));
  return client;
}

const textOf = (result) => result.content[0].text;

// The classic client hands the schema on as it came over the wire; the newer
// one rebuilds the object while validating it, so only its content is compared.
function checkTools(tools, exactSchema) {
  assert.deepEqual(tools.map((t) => t.name), TOOLS_SORTED);
  for (const tool of tools) {
    assert.equal(tool.description.length, DESCRIPTION_LENGTHS[tool.name]);
    if (exactSchema) assert.equal(JSON.stringify(tool.inputSchema), SCHEMA);
    else assert.deepEqual(tool.inputSchema, JSON.parse(SCHEMA));
    assert.deepEqual(Object.keys(tool).filter((k) => tool[k] !== undefined), ['name', 'description', 'inputSchema']);
  }
}

for (const [era, connect, program] of [
  ['2025-11-25 (classic SDK)', classic, 'Classic Test'],
  ['2026-07-28 (client package)', modern, 'Modern Test'],
]) {
  test(`${era}: lists the six tools and relays each call`, async () => {
    const dir = runtimeDir();
    const bridge = await fakeBridge(dir, (ask) => JSON.stringify({ text: `answer to ${ask.request.ask}` }) + '\n');
    const client = await connect(dir);
    try {
      checkTools((await client.listTools()).tools, era.startsWith('2025'));
      for (const name of TOOLS_SORTED) {
        const result = await client.callTool({ name, arguments: {} });
        assert.equal(result.isError, false);
        assert.equal(textOf(result), `answer to ${name}`);
      }
      const asks = bridge.seen.map((l) => JSON.parse(l)).filter((a) => a.request.ask !== 'hello');
      assert.equal(asks.length, 6);
      for (const ask of asks) {
        assert.deepEqual(Object.keys(ask), ['program', 'request', 'sent_at']);
        assert.equal(ask.program, program);
      }
    } finally {
      await client.close();
      await bridge.close();
    }
  });

  test(`${era}: empty, padded and missing answers`, async () => {
    const dir = runtimeDir();
    const replies = { what_can_you_see: '', monthly_summaries: '  {"text":"padded"}  \r\n', spending_by_category: '{}\n' };
    const bridge = await fakeBridge(dir, (ask) => replies[ask.request.ask] ?? '{"text":"hi"}\n');
    const client = await connect(dir);
    try {
      assert.equal(textOf(await client.callTool({ name: 'what_can_you_see', arguments: {} })), NOT_OPEN);
      assert.equal(textOf(await client.callTool({ name: 'monthly_summaries', arguments: {} })), 'padded');
      assert.equal(textOf(await client.callTool({ name: 'spending_by_category', arguments: {} })), NOT_OPEN);
    } finally {
      await client.close();
      await bridge.close();
    }
  });

  test(`${era}: no application running`, async () => {
    const client = await connect(runtimeDir());
    try {
      for (const name of TOOLS_SORTED) {
        const result = await client.callTool({ name, arguments: {} });
        assert.equal(result.isError, false);
        assert.equal(textOf(result), NOT_OPEN);
      }
    } finally {
      await client.close();
    }
  });

  test(`${era}: a slow answer is cut short and holds nothing up`, async () => {
    const dir = runtimeDir();
    const bridge = await fakeBridge(dir, () => '{"text":"too late"}\n', 1500);
    const client = await connect(dir, { QUILLOMERE_TEST_ANSWER_WAIT_MS: '500' });
    try {
      const slow = client.callTool({ name: 'monthly_summaries', arguments: {} });
      const listed = await client.listTools();
      assert.equal(listed.tools.length, 6);
      if (era.startsWith('2025')) await client.ping();
      assert.equal(textOf(await slow), NOT_IN_TIME);
    } finally {
      await client.close();
      await bridge.close();
    }
  });
}

test('2025-11-25: the hello carries the client name', async () => {
  const dir = runtimeDir();
  const bridge = await fakeBridge(dir, () => '{"text":"Quillomere is here."}\n');
  const client = await classic(dir);
  try {
    for (let i = 0; i < 100 && bridge.seen.length === 0; i++) await new Promise((r) => setTimeout(r, 10));
    const hello = JSON.parse(bridge.seen[0]);
    assert.deepEqual(hello.request, { ask: 'hello' });
    assert.equal(hello.program, 'Classic Test');
    assert.equal(client.getServerVersion().name, 'Quillomere');
  } finally {
    await client.close();
    await bridge.close();
  }
});
