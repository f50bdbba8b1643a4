// The activity screen: the core's append-only action log, newest first,
// grouped by local day. It only reads; the lines cannot be chosen or changed.
// Every entry is a line of its own, repeats included: three identical changes
// in a row are three moments the person may need to tell apart.
// It re-reads whenever a change topic that can add a row is announced, so a
// file dropped on the window shows at the top without leaving the screen.
import { useEffect, useState } from "react";
import type { ViewKey } from "../app/views";
import { api } from "../commands";
import { useChangeCount } from "../events";
import { dayText, timeText } from "../formats";
import { PageBody, PageHeader } from "../frame/layout";
import { ParentCrumbs } from "../frame/shell";
import { Badge, EmptyState, Row, Spinner, type Tone } from "../primitives";
import { errorText } from "../sentences";
import type { ActionEntry } from "../types";

/** The badge of each action kind the core writes. */
export const actionLabels: Record<string, { label: string; tone: Tone }> = {
  import: { label: "Added", tone: "success" },
  replace: { label: "Replaced", tone: "warning" },
  trash: { label: "Moved to trash", tone: "warning" },
  restore: { label: "Restored", tone: "accent" },
  write: { label: "Written", tone: "neutral" },
  rename: { label: "Renamed", tone: "neutral" },
  backup: { label: "Backed up", tone: "success" },
  restore_backup: { label: "Restored a backup", tone: "accent" },
  extract: { label: "Read", tone: "neutral" },
};

/** A kind a newer core writes and this page does not know shows its own text, neutral. */
export function actionBadge(action: string): { label: string; tone: Tone } {
  return Object.prototype.hasOwnProperty.call(actionLabels, action) ? actionLabels[action] : { label: action, tone: "neutral" };
}

export interface DayGroup {
  label: string;
  entries: ActionEntry[];
}

/**
 * The entries split into runs of the same local day, in the given order. Only
 * neighbours are grouped, so the core's newest-first order decides the groups.
 */
export function groupByDay(entries: readonly ActionEntry[], now: Date = new Date()): DayGroup[] {
  const groups: DayGroup[] = [];
  for (const entry of entries) {
    const label = dayText(new Date(entry.at), now);
    const last = groups[groups.length - 1];
    if (last && last.label === label) last.entries.push(entry);
    else groups.push({ label, entries: [entry] });
  }
  return groups;
}

export interface ActivityScreenProps {
  onError: (message: string) => void;
  onNavigate: (view: ViewKey) => void;
}

export function ActivityScreen({ onError, onNavigate }: ActivityScreenProps) {
  const [entries, setEntries] = useState<ActionEntry[] | null>(null);
  const changes = useChangeCount(["files", "documents", "accounts", "reminders", "sharing"]);

  useEffect(() => {
    let current = true;
    api.activity_recent().then(
      (list) => {
        if (current) setEntries(list);
      },
      (e) => {
        if (!current) return;
        onError(errorText(e));
        setEntries([]);
      },
    );
    return () => {
      current = false;
    };
  }, [changes, onError]);

  let body;
  if (entries === null) body = <Spinner />;
  else if (entries.length === 0) {
    body = (
      <EmptyState
        title="Nothing has happened yet"
        body="Imports, edits, and deletions are recorded here permanently. Nothing in the app can edit or remove an entry."
      />
    );
  } else {
    // The lines are not controls, so the log itself takes the focus: a long
    // log then scrolls from the keyboard too.
    body = (
      <div tabIndex={0} role="region" aria-label="Activity log">
        {groupByDay(entries).map((group, i) => (
          <section key={`${i}-${group.label}`} className="section">
            <h2 className="section__title activity__day">{group.label}</h2>
            <div className="rows">
              {group.entries.map((entry) => {
                const badge = actionBadge(entry.action);
                return (
                  <Row
                    key={entry.id}
                    lead={<span className="row__time">{timeText(new Date(entry.at))}</span>}
                    title={entry.target ?? "—"}
                    meta={entry.detail !== null && entry.detail !== "" ? entry.detail : undefined}
                    badge={<Badge tone={badge.tone}>{badge.label}</Badge>}
                  />
                );
              })}
            </div>
          </section>
        ))}
      </div>
    );
  }

  return (
    <>
      <PageHeader
        title="Activity"
        subtitle="Every change made to your files — what happened, to which file, and why."
        trail={<ParentCrumbs view="activity" navigate={onNavigate} />}
      />
      <PageBody>{body}</PageBody>
    </>
  );
}
