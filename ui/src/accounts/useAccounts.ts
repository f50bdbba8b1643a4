// The accounts and the currency codes offered when setting one up. The
// accounts are read when the hook starts and whenever data://changed names
// "accounts"; the codes once, falling back to a fixed list when the core
// cannot give them.
import { useCallback, useEffect, useRef, useState } from "react";
import { api } from "../commands";
import { useChanged } from "../events";
import { errorText } from "../sentences";
import type { AccountRow } from "../types";

export const FALLBACK_CURRENCIES = ["MYR", "SGD", "USD", "EUR", "GBP"];

export interface AccountsStore {
  accounts: AccountRow[];
  currencies: string[];
  /** The first read has ended, with or without success. */
  loaded: boolean;
  refresh: () => Promise<void>;
}

export function useAccounts(onError: (sentence: string) => void): AccountsStore {
  const [accounts, setAccounts] = useState<AccountRow[]>([]);
  const [currencies, setCurrencies] = useState<string[]>(FALLBACK_CURRENCIES);
  const [loaded, setLoaded] = useState(false);
  const report = useRef(onError);
  report.current = onError;
  // Of two reads in flight, the later one's answer is the one kept.
  const sent = useRef(0);
  const kept = useRef(0);

  const refresh = useCallback(async () => {
    const generation = ++sent.current;
    try {
      const list = await api.accounts_list();
      if (generation > kept.current) {
        kept.current = generation;
        setAccounts(list);
      }
    } catch (error) {
      report.current(errorText(error));
    } finally {
      setLoaded(true);
    }
  }, []);

  useEffect(() => {
    void refresh();
    let live = true;
    api.accounts_suggested_currencies().then(
      (codes) => {
        if (live) setCurrencies(codes);
      },
      () => {},
    );
    return () => {
      live = false;
    };
  }, [refresh]);
  useChanged(["accounts"], () => void refresh());
  return { accounts, currencies, loaded, refresh };
}

/** The account's second line: bank, currency and the last four digits of its number, those present. */
export function accountMeta(account: Pick<AccountRow, "bank" | "currency" | "account_number">): string {
  const digits = (account.account_number ?? "").replace(/\D/g, "");
  const masked = digits.length >= 4 ? `••${digits.slice(-4)}` : null;
  return [account.bank, account.currency, masked].filter((part) => part).join(" · ");
}
