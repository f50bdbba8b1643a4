// The fixed texts of connecting an AI app and the texts the person copies
// into one by hand, and the state of each AI's group of targets. Pure
// functions; the snippet and the command line must be exactly what the AI
// applications read, so they are built here once and tested byte for byte.
import type { AiClient, ConnectTarget } from "../types";

/** The server's name in every AI application's settings. */
export const SERVER_NAME = "quillomere";
/** The one argument that starts the program as an MCP server. */
export const SERVER_ARGUMENT = "--mcp";

export function displayName(target: Pick<ConnectTarget, "key" | "name">): string {
  if (target.key === "claude_desktop") return "Claude app";
  if (target.key === "chatgpt") return "ChatGPT and Codex";
  return target.name;
}

const AI_NOTES: Record<string, string> = {
  Claude: "Shared permission, separate connections.",
  ChatGPT: "One permission for both.",
};

export function aiNote(ai: string): string | null {
  return Object.prototype.hasOwnProperty.call(AI_NOTES, ai) ? AI_NOTES[ai] : null;
}

export function restartStep(target: Pick<ConnectTarget, "key" | "name">): string {
  if (target.key === "claude_desktop") return "Restart the Claude app (quit from its icon by the clock).";
  if (target.key === "chatgpt") {
    return "Restart ChatGPT (quit from its icon by the clock), or refresh Quillomere in its MCP settings.";
  }
  return `Restart ${target.name}.`;
}

export function savedStep(target: Pick<ConnectTarget, "key">): string {
  if (target.key === "claude_desktop") return "Saved. Restart the Claude app to apply.";
  if (target.key === "chatgpt") return "Saved. Restart ChatGPT to apply.";
  return "Saved.";
}

/** The line the person pastes into Claude Code. */
export function claudeCodeCommand(command: string): string {
  return `claude mcp add --transport stdio --scope user ${SERVER_NAME} -- "${command}" ${SERVER_ARGUMENT}`;
}

/** What the Claude app's settings file holds for this server, two spaces per level. */
export function claudeSnippet(command: string): string {
  return JSON.stringify({ mcpServers: { [SERVER_NAME]: { command, args: [SERVER_ARGUMENT] } } }, null, 2);
}

export type ConnectState = "failed" | "connected" | "waiting" | "none";

export interface ConnectFailure {
  key: string;
  message: string;
}

export interface TargetGroup {
  ai: string;
  targets: ConnectTarget[];
  /** The connected AI of that name, if any. */
  client: AiClient | null;
  claudeCodeAdded: boolean;
  state: ConnectState;
}

/** The targets grouped by the AI they connect, groups in the order each AI first occurs. */
export function groupTargets(
  targets: readonly ConnectTarget[],
  reached: readonly AiClient[],
  lastFailure: ConnectFailure | null,
): TargetGroup[] {
  const groups: TargetGroup[] = [];
  for (const target of targets) {
    const group = groups.find((g) => g.ai === target.ai);
    if (group) group.targets.push(target);
    else groups.push({ ai: target.ai, targets: [target], client: null, claudeCodeAdded: false, state: "none" });
  }
  for (const group of groups) {
    group.client = reached.find((c) => c.name === group.ai) ?? null;
    group.claudeCodeAdded = group.client?.programs.some((p) => p.name.toLowerCase().includes("claude-code")) ?? false;
    // Connected only while a settings file still names this program for it:
    // an AI that once connected stays listed after its entry is taken out
    // (`quillomere --disconnect`, or by hand), but it cannot reach us any more.
    const added = group.targets.some((t) => t.added);
    if (lastFailure && group.targets.some((t) => t.key === lastFailure.key)) group.state = "failed";
    else if (group.client && (added || group.claudeCodeAdded)) group.state = "connected";
    else if (added) group.state = "waiting";
  }
  return groups;
}
