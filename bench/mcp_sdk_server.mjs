// The comparison server of the MCP benchmark: a minimal server written with the
// TypeScript SDK, exposing six argument-free tools that each relay one line to
// the same fake bridge our server talks to, so both do the same work per call.
import { createRequire } from 'node:module';
import net from 'node:net';
import path from 'node:path';

const require = createRequire(new URL('../tests/mcp/sdk-client/package.json', import.meta.url));
const { McpServer } = require('@modelcontextprotocol/sdk/server/mcp.js');
const { StdioServerTransport } = require('@modelcontextprotocol/sdk/server/stdio.js');

const socketPath = path.join(process.env.XDG_RUNTIME_DIR, 'quillomere.sock');

function ask(kind) {
  return new Promise((resolve) => {
    const socket = net.connect(socketPath);
    let buffer = '';
    socket.on('connect', () =>
      socket.write(JSON.stringify({ program: null, request: { ask: kind }, sent_at: Date.now() }) + '\n'));
    socket.on('data', (chunk) => (buffer += chunk));
    socket.on('end', () => {
      try {
        resolve(JSON.parse(buffer.trim()).text);
      } catch {
        resolve('not open');
      }
    });
    socket.on('error', () => resolve('not open'));
  });
}

const server = new McpServer({ name: 'Comparison', version: '0.0.0' });
for (const name of ['what_can_you_see', 'monthly_summaries', 'transactions_without_descriptions',
                    'transactions_with_aliases', 'transactions_with_real_names', 'spending_by_category']) {
  server.tool(name, `Tool ${name}.`, async () => ({ content: [{ type: 'text', text: await ask(name) }] }));
}
await server.connect(new StdioServerTransport());
