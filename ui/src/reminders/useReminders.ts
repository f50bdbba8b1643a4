// The open reminders, kept for the whole life of the window, and the one place
// that decides when a reminder has come due: on every new list and at every
// minute boundary, each reminder ready to announce is handed to the core,
// which shows the desktop notification and marks it fired, so a reminder is
// announced once even when two runs overlap.
import { useCallback, useEffect, useRef, useState } from "react";
import { api } from "../commands";
import type { ReportError } from "../errors";
import { useChanged } from "../events";
import type { Reminder } from "../types";
import { isReadyToAnnounce, onEveryMinute } from "./due";

export interface RemindersStore {
  /** Open reminders, ordered by their due text. */
  reminders: Reminder[];
  refresh: () => Promise<void>;
  /** Rejects with the core's sentence after reporting it, so a dialog can stay open. */
  create: (title: string, dueAt: string, documentId?: string | null) => Promise<void>;
  complete: (id: string) => Promise<void>;
  remove: (id: string) => Promise<void>;
}

export function useReminders(reportError: ReportError): RemindersStore {
  const [reminders, setReminders] = useState<Reminder[]>([]);
  const report = useRef(reportError);
  report.current = reportError;
  const mounted = useRef(true);
  const latest = useRef(reminders);
  latest.current = reminders;

  const refresh = useCallback(async () => {
    try {
      const list = await api.reminders_list();
      if (mounted.current) setReminders(list);
    } catch (error) {
      report.current(error);
    }
  }, []);

  const announceDue = useCallback(
    async (list: readonly Reminder[]) => {
      const ready = list.filter((r) => isReadyToAnnounce(r));
      if (ready.length === 0) return;
      let shown = false;
      for (const reminder of ready) {
        try {
          if (await api.reminders_announce(reminder.id)) shown = true;
        } catch (error) {
          report.current(error);
        }
      }
      if (shown && mounted.current) await refresh();
    },
    [refresh],
  );

  useEffect(() => {
    mounted.current = true;
    void refresh();
    const stop = onEveryMinute(() => void announceDue(latest.current));
    return () => {
      mounted.current = false;
      stop();
    };
  }, [refresh, announceDue]);
  useEffect(() => {
    void announceDue(reminders);
  }, [reminders, announceDue]);
  useChanged(["reminders"], () => void refresh());

  const create = useCallback(
    async (title: string, dueAt: string, documentId: string | null = null) => {
      try {
        await api.reminders_create(title, dueAt, documentId);
      } catch (error) {
        report.current(error);
        throw error;
      }
      await refresh();
    },
    [refresh],
  );

  // Both leave the list at once; a refusal reads the list again, which puts the row back.
  const dropThen = useCallback(
    async (id: string, send: (id: string) => Promise<unknown>) => {
      setReminders((list) => list.filter((r) => r.id !== id));
      try {
        await send(id);
      } catch (error) {
        report.current(error);
        await refresh();
      }
    },
    [refresh],
  );
  const complete = useCallback((id: string) => dropThen(id, api.reminders_complete), [dropThen]);
  const remove = useCallback((id: string) => dropThen(id, api.reminders_remove), [dropThen]);

  return { reminders, refresh, create, complete, remove };
}
