// Records of AI sharing and AI connections: connected AIs, their grants and
// history, the consent question, and the AI applications that can be set up.

/** Each tier includes those before it. */
export type Tier = "nothing" | "summaries" | "amounts" | "alias" | "real";
export type Duration = "ask" | "session" | "days_7" | "until_off";
export type GrantStatus = "asks_each_time" | "in_effect" | "ended_on_close" | "expired";
export type WindowUnit = "day" | "week" | "month";

/** How far back a grant reaches; null in its place means everything. */
export interface GrantWindow {
  /** At least 1. */
  count: number;
  unit: WindowUnit;
}

export interface Grant {
  tier: Tier;
  all_accounts: boolean;
  /** Empty when all accounts. */
  account_ids: string[];
  window: GrantWindow | null;
  duration: Duration;
  /** Set for `days_7` only. */
  expires_at: string | null;
  status: GrantStatus;
  share_categories: boolean;
}

export interface AiProgram {
  name: string;
  first_seen_at: string;
  last_seen_at: string;
}

export interface AiClient {
  id: string;
  name: string;
  connected_at: string;
  grant: Grant;
  /** Most recently seen first. */
  programs: AiProgram[];
}

export type DisclosureOutcome = "shared" | "refused" | "allowed_once";

/** One entry of `sharing_history`, newest first. */
export interface Disclosure {
  id: string;
  at: string;
  outcome: DisclosureOutcome;
  /** The tier that applied. */
  tier: Tier;
  summary: string;
  program: string | null;
  tool: string | null;
  /** The reason of a refusal. */
  reason: string | null;
  /** How many category names went with what was sent; null where none could go with it. */
  categories: number | null;
}

/** The person's answer to a consent question. */
export type Answer = "once" | "for_this_session" | "no";

/** The payload of `sharing://asked`. */
export interface AskEvent {
  id: string;
  ai: string;
  program: string | null;
  wants: string;
  within: string;
  /** Milliseconds since the Unix epoch: when the request stops waiting. */
  deadline_ms: number;
}

export type ConnectTargetKey = "claude_desktop" | "chatgpt";

export interface ConnectTarget {
  key: ConnectTargetKey;
  name: "Claude app" | "ChatGPT";
  config_path: string;
  installed: boolean;
  added: boolean;
  /** This executable's full path. */
  command: string;
  note: string | null;
  /** The name the AI is listed under once it connects. */
  ai: "Claude" | "ChatGPT";
}
