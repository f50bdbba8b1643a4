// Sharing records as the core answers them, for tests: an AI with its grant,
// a history entry and a connect target, each with any fields changed.
import type { AiClient, ConnectTarget, Disclosure, Grant } from "../types";

export function grantOf(over: Partial<Grant> = {}): Grant {
  return {
    tier: "summaries",
    all_accounts: true,
    account_ids: [],
    window: null,
    duration: "until_off",
    expires_at: null,
    status: "in_effect",
    share_categories: false,
    ...over,
  };
}

export function aiClient(over: Partial<AiClient> = {}, grant: Partial<Grant> = {}): AiClient {
  return {
    id: "c1",
    name: "Claude",
    connected_at: "2026-12-17T08:00:00Z",
    grant: grantOf(grant),
    programs: [{ name: "Claude Desktop", first_seen_at: "2026-12-17T08:00:00Z", last_seen_at: "2026-12-17T08:00:00Z" }],
    ...over,
  };
}

export function disclosure(over: Partial<Disclosure> = {}): Disclosure {
  return {
    id: "h1",
    at: "2026-12-17T08:00:00Z",
    outcome: "shared",
    tier: "summaries",
    summary: "3 months of summaries",
    program: null,
    tool: "monthly_summaries",
    reason: null,
    categories: null,
    ...over,
  };
}

export const COMMAND = "/opt/Quillomere/quillomere";

export function target(over: Partial<ConnectTarget> = {}): ConnectTarget {
  return {
    key: "claude_desktop",
    name: "Claude app",
    config_path: "/home/me/.config/Claude/claude_desktop_config.json",
    installed: true,
    added: false,
    command: COMMAND,
    note: null,
    ai: "Claude",
    ...over,
  };
}

export const CODEX = (over: Partial<ConnectTarget> = {}) =>
  target({ key: "chatgpt", name: "ChatGPT", ai: "ChatGPT", config_path: "/home/me/.codex/config.toml", ...over });
