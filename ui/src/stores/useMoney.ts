// The money context: the rows of verified statements filed under an account,
// read again after data://changed names "documents" or "accounts" (once per
// burst of such events).
import { useCallback, useEffect } from "react";
import { api } from "../commands";
import type { ReportError } from "../errors";
import { useChanged } from "../events";
import type { MoneyContext } from "../types";
import { useCoalesced } from "./coalesce";
import { useLatestLoad } from "./latest";

export interface MoneyStore {
  /** Null before the first reply. */
  context: MoneyContext | null;
  /** Why the last refresh failed, while the context shown is the last good one. */
  problem: string | null;
  refresh: () => Promise<void>;
}

export function useMoney(reportError: ReportError): MoneyStore {
  const money = useLatestLoad<MoneyContext | null>(null, reportError);
  const run = money.run;
  const refresh = useCallback(async () => {
    await run(api.money_context);
  }, [run]);
  useEffect(() => {
    void refresh();
  }, [refresh]);
  useChanged(["documents", "accounts"], useCoalesced(refresh));
  return { context: money.state.value, problem: money.state.problem, refresh };
}
