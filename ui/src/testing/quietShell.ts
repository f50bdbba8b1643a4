// The answers the shell's stores need on every start, all empty, for tests
// that render the whole App and care about something else. A test adds the
// answers its own case needs beside these.
import type { FakeAnswer } from "./fakeCore";

export const QUIET_SHELL: Record<string, FakeAnswer> = {
  library_list_files: () => [],
  library_trash_list: () => [],
  documents_list: () => [],
  document_types: () => [],
  queue_status: () => ({ running: false, remaining: 0 }),
  money_context: () => ({ transactions: [], accounts: [] }),
  idle_touch: () => null,
};
