// The root of the interface. Until the screens are in place it asks the core
// what the window has to show (the library choice and the vault's state) and
// shows the empty opening frame meanwhile.
import { useEffect, useState } from "react";
import { api } from "./commands";
import type { FirstRun, VaultState } from "./types";

export function App() {
  const [firstRun, setFirstRun] = useState<FirstRun | null>(null);
  const [vault, setVault] = useState<VaultState | null>(null);

  useEffect(() => {
    api.library_first_run().then(setFirstRun, () => {});
    api.vault_state().then(setVault, () => {});
  }, []);

  const ready = firstRun !== null && vault !== null;
  return <div className="opening" data-ready={ready ? "true" : undefined} />;
}
