// The reminders screen: the switch that lets the application start with the
// computer (so reminders can reach the person), the open reminders with their
// due texts, marking one done, deleting one after a question, and the dialog
// that sets a new one.
import { useEffect, useState } from "react";
import { api } from "../commands";
import { localDay } from "../formats";
import { PageBody, PageHeader } from "../frame/layout";
import { Badge, Button, Checkbox, Dialog, EmptyState, Field, Row } from "../primitives";
import { errorText } from "../sentences";
import type { Reminder } from "../types";
import { dueText, isOverdue } from "./due";
import type { RemindersStore } from "./useReminders";

export type RemindersScreenProps = Pick<RemindersStore, "reminders" | "create" | "complete" | "remove">;

export function RemindersScreen({ reminders, create, complete, remove }: RemindersScreenProps) {
  const [adding, setAdding] = useState(false);
  const [deleting, setDeleting] = useState<Reminder | null>(null);
  const newReminder = (
    <Button variant="primary" onClick={() => setAdding(true)}>
      New reminder
    </Button>
  );
  return (
    <>
      <PageHeader
        title="Reminders"
        subtitle="These reach you while Quillomere is open. Anything that came due while it was closed arrives when you open it."
        actions={newReminder}
      />
      <PageBody>
        <StartupOption />
        {reminders.length === 0 ? (
          <EmptyState
            title="Nothing due"
            body="Set a reminder yourself, or let due dates found in your documents become reminders automatically."
            action={newReminder}
          />
        ) : (
          <div className="rows">
            {reminders.map((r) => (
              <Row
                key={r.id}
                title={r.title}
                meta={dueText(r.due_at)}
                badge={isOverdue(r.due_at) ? <Badge tone="danger">Overdue</Badge> : undefined}
                actions={
                  <>
                    <Button size="sm" onClick={() => void complete(r.id)}>
                      Done
                    </Button>
                    <Button size="sm" variant="danger" onClick={() => setDeleting(r)}>
                      Delete
                    </Button>
                  </>
                }
              />
            ))}
          </div>
        )}
      </PageBody>
      <NewReminderDialog open={adding} create={create} onClose={() => setAdding(false)} />
      <Dialog
        open={deleting !== null}
        title="Delete this reminder?"
        onClose={() => setDeleting(null)}
        actions={
          <>
            <Button onClick={() => setDeleting(null)}>Cancel</Button>
            <Button
              variant="danger"
              onClick={() => {
                if (deleting) void remove(deleting.id);
                setDeleting(null);
              }}
            >
              Delete
            </Button>
          </>
        }
      >
        <p>
          <strong>{deleting?.title}</strong>
        </p>
        <p className="dialog__aside">
          This cannot be undone. If you have dealt with it, mark it done instead and it stays on the record.
        </p>
      </Dialog>
    </>
  );
}

interface NewReminderDialogProps {
  open: boolean;
  create: RemindersStore["create"];
  onClose: () => void;
}

export function NewReminderDialog({ open, create, onClose }: NewReminderDialogProps) {
  const [title, setTitle] = useState("");
  const [day, setDay] = useState(() => localDay());
  const [allDay, setAllDay] = useState(false);
  const [time, setTime] = useState("09:00");
  const [busy, setBusy] = useState(false);
  const [wasOpen, setWasOpen] = useState(open);
  if (open !== wasOpen) {
    setWasOpen(open);
    if (open) {
      setTitle("");
      setDay(localDay());
      setAllDay(false);
      setTime("09:00");
    }
  }
  const ready = title.trim() !== "" && day.trim() !== "" && (allDay || time.trim() !== "") && !busy;
  const save = async () => {
    setBusy(true);
    try {
      await create(title, allDay ? day : `${day}T${time}`, null);
      onClose();
    } catch {
      // The sentence is in the banner and inside the dialog; what was typed stays.
    } finally {
      setBusy(false);
    }
  };
  return (
    <Dialog
      open={open}
      title="New reminder"
      onClose={onClose}
      actions={
        <>
          <Button onClick={onClose}>Cancel</Button>
          <Button variant="primary" disabled={!ready} onClick={() => void save()}>
            {busy ? "Saving…" : "Add reminder"}
          </Button>
        </>
      }
    >
      <div className="form">
        <Field
          label="What"
          placeholder="Renew car insurance"
          value={title}
          onChange={(e) => setTitle(e.target.value)}
        />
        <Field label="When" type="date" value={day} onChange={(e) => setDay(e.target.value)} />
        <label className="checkbox-row">
          <Checkbox checked={allDay} onChange={setAllDay} label="All day" />
          All day
        </label>
        {!allDay && <Field label="Time" type="time" value={time} onChange={(e) => setTime(e.target.value)} />}
      </div>
    </Dialog>
  );
}

const STARTUP_LABEL = "Allow reminders to show when starting your device";

/** Whether the application starts with the computer; shown only once the core has said. */
export function StartupOption() {
  const [enabled, setEnabled] = useState<boolean | null>(null);
  const [problem, setProblem] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    api.autostart_state().then(
      (on) => {
        if (live) setEnabled(on);
      },
      () => {},
    );
    return () => {
      live = false;
    };
  }, []);
  if (enabled === null) return null;
  const change = (next: boolean) => {
    setProblem(null);
    api.autostart_set(next).then(setEnabled, (error) => setProblem(errorText(error)));
  };
  return (
    <div className="startup">
      <label className="startup__choice">
        <Checkbox checked={enabled} onChange={change} label={STARTUP_LABEL} />
        <span className="startup__text">
          <span className="startup__head">{STARTUP_LABEL}</span>
          <span className="field__hint field__hint--detail">Quillomere opens minimised so they can reach you.</span>
        </span>
      </label>
      {problem !== null && <p className="field__hint">{problem}</p>}
    </div>
  );
}
