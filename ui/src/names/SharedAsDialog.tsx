// Putting the descriptions of chosen transactions under an existing or a new
// shared-as name, optionally with a keyword rule; or taking them off their
// names. Rows other names' rules claim raise the follow-or-by-hand question.
import { ChevronDown } from "lucide-react";
import { useEffect, useMemo, useState, type ReactNode } from "react";
import { api } from "../commands";
import { moneyText } from "../formats";
import { Badge, Button, Dialog, Row } from "../primitives";
import type { Contact, ContactRulePreview, LedgerRow } from "../types";
import { RuleChoice, type RuleGroup } from "../categories/RuleChoice";
import { SearchPicks } from "../categories/SearchPicks";
import { RuleField, useRulePreview } from "../categories/ruleField";
import { errorText } from "../sentences";
import { descriptionKey, suggestPhrase } from "../categories/phrases";
import { contactMatches, nameWithNickname, rowsUnderName } from "./names";

interface Question {
  contact: string | null;
  name: string;
  proposed: string | null;
  groups: { ruleId: string; phrase: string; where: string; descriptions: string[] }[];
}

export interface SharedAsDialogProps {
  rows: readonly LedgerRow[] | null;
  contacts: readonly Contact[];
  entries: readonly LedgerRow[];
  search?: string;
  clearing?: boolean;
  onClose: () => void;
  onDone: (reply: unknown) => void;
  onError: (message: string) => void;
}

export function SharedAsDialog({ rows, contacts, entries, search = "", clearing = false, onClose, onDone, onError }: SharedAsDialogProps) {
  const [query, setQuery] = useState("");
  const [picked, setPicked] = useState<string | null>(null);
  const [ruling, setRuling] = useState(false);
  const [phrase, setPhrase] = useState("");
  const [question, setQuestion] = useState<Question | null>(null);
  const [saving, setSaving] = useState(false);
  const open = rows !== null;
  const given = useMemo(() => rows ?? [], [rows]);

  // One description per key, in the form first met.
  const descriptions = useMemo(() => {
    const seen = new Map<string, string>();
    for (const r of given) {
      const d = r.description?.trim() ?? "";
      if (d !== "" && !seen.has(descriptionKey(d))) seen.set(descriptionKey(d), d);
    }
    return [...seen.values()];
  }, [given]);
  const countOf = (ds: readonly string[]) => {
    const keys = new Set(ds.map(descriptionKey));
    return given.filter((r) => r.description && keys.has(descriptionKey(r.description))).length;
  };

  const preview = useRulePreview<ContactRulePreview>(open, phrase, descriptions.join("\n"), (p) =>
    api.contacts_rule_preview(p, descriptions),
  );

  const apply = (contact: string | null, clear: boolean, proposed: string | null, acted: string[], following: string[]) => {
    setSaving(true);
    let run: Promise<unknown>;
    if (clear) {
      run = (following.length > 0 ? api.contacts_follow(following) : Promise.resolve(null)).then((r) =>
        acted.length > 0 ? api.contacts_unname(acted) : r,
      );
    } else if (contact === null && acted.length === 0 && proposed === null) {
      run = api.contacts_follow(following);
    } else {
      run = api.contacts_share(acted, contact, proposed, following);
    }
    run.then(onDone, (e) => onError(errorText(e))).finally(() => setSaving(false));
  };

  const choose = (contact: string | null, name: string, clear: boolean) => {
    const proposed = !clear && ruling && phrase.trim() !== "" ? phrase : null;
    setSaving(true);
    api.contacts_rule_matched(descriptions, proposed).then(
      (matches) => {
        const kept = matches.filter((m) => clear || contact === null || m.contact !== contact);
        if (kept.length === 0) {
          apply(contact, clear, proposed, descriptions, []);
          return;
        }
        const groups = new Map<string, Question["groups"][number]>();
        for (const m of kept) {
          let g = groups.get(m.rule_id);
          if (!g) {
            g = { ruleId: m.rule_id, phrase: m.phrase, where: m.name, descriptions: [] };
            groups.set(m.rule_id, g);
          }
          g.descriptions.push(m.description);
        }
        setSaving(false);
        setQuestion({ contact, name, proposed, groups: [...groups.values()] });
      },
      (e) => {
        setSaving(false);
        onError(errorText(e));
      },
    );
  };

  useEffect(() => {
    if (rows === null) return;
    setQuery("");
    setPicked(null);
    setRuling(false);
    setPhrase(suggestPhrase(rows.map((r) => r.description), search));
    setQuestion(null);
    setSaving(false);
    if (clearing) choose(null, "", true);
    // Each new set of rows starts afresh.
  }, [rows]);

  const onThese = new Set(given.map((r) => r.shared_as).filter((n): n is string => n !== null));
  const ordered = [...contacts.filter((c) => onThese.has(c.name)), ...contacts.filter((c) => !onThese.has(c.name))];
  const shown = ordered.filter((c) => contactMatches(c, query));
  const pickedContact = contacts.find((c) => c.id === picked) ?? null;
  const plural = (n: number) => `${n} transaction${n === 1 ? "" : "s"}`;

  let body: ReactNode = null;
  let actions: ReactNode;
  if (question !== null) {
    const q = question;
    const claimed = q.groups.flatMap((g) => g.descriptions);
    const claimedKeys = new Set(claimed.map(descriptionKey));
    const groups: RuleGroup[] = q.groups.map((g) => ({ phrase: g.phrase, where: g.where, count: countOf(g.descriptions) }));
    const name = q.contact === null ? "a new name" : q.name;
    body = (
      <RuleChoice
        groups={groups}
        total={given.length}
        goes={(n) =>
          clearing
            ? n === 1
              ? `${n} is sent with no name.`
              : `${n} are sent with no name.`
            : n === 1
              ? `${n} goes to ${name}.`
              : `${n} go to ${name}.`
        }
        puts={(g) => (g.count === 1 ? `shares it as ${g.where}` : `shares them as ${g.where}`)}
        override={(words) => (clearing ? `remove the name from ${words}` : `use ${name} for ${words}`)}
        clearing={clearing ? () => "Remove the name anyway?" : undefined}
        saving={saving}
        onFollow={() =>
          apply(
            q.contact,
            clearing,
            q.proposed,
            descriptions.filter((d) => !claimedKeys.has(descriptionKey(d))),
            claimed,
          )
        }
        onExcept={() => apply(q.contact, clearing, q.proposed, descriptions, [])}
      />
    );
    actions = <Button onClick={onClose}>Cancel</Button>;
  } else {
    if (!clearing) {
      const under = pickedContact ? rowsUnderName(pickedContact, entries) : [];
      body = (
        <>
          <p className="field__hint">
            {plural(given.length)}
            {descriptions.length >= 2 && `, ${descriptions.length} descriptions`}
            {". "}
            {contacts.length === 0
              ? "No shared-as names yet — make the first one below."
              : "Pick a shared-as name to see what it already covers, or make a new one below."}
          </p>
          {contacts.length > 0 && (
            <>
              <SearchPicks
                query={query}
                onQuery={setQuery}
                label="Search shared-as names or what they cover"
                what="name"
                shown={shown}
                rows={Math.min(6, Math.max(3, contacts.length))}
                onEnter={(c) => setPicked(c.id)}
              >
                {(c) => (
                  <>
                    <button
                      type="button"
                      className="categories__pick"
                      aria-current={c.id === picked ? true : undefined}
                      aria-expanded={c.id === picked}
                      onClick={() => setPicked(c.id === picked ? null : c.id)}
                    >
                      <span className="categories__pick-name">{nameWithNickname(c.name, c.nickname)}</span>
                      {onThese.has(c.name) && <Badge>On these</Badge>}
                      <span className="categories__count">{plural(c.uses)}</span>
                      <ChevronDown className="categories__chevron" size={16} strokeWidth={1.75} aria-hidden="true" />
                    </button>
                    {c.id === picked && (
                      <>
                        {under.slice(0, 5).map((r) => (
                          <Row
                            key={r.id}
                            nested
                            title={r.description ?? ""}
                            meta={`${r.occurred_on ?? "not dated"} · ${r.direction} ${moneyText(r.amount)}`}
                          />
                        ))}
                        {under.length > 5 && <Row nested title={`and ${under.length - 5} more`} />}
                      </>
                    )}
                  </>
                )}
              </SearchPicks>
            </>
          )}
          {descriptions.length > 0 && (
            <RuleField
              label="Always use this name for transactions containing"
              ruling={ruling}
              onRuling={setRuling}
              phrase={phrase}
              onPhrase={setPhrase}
              preview={preview}
              moves="Picking a name moves it."
            />
          )}
        </>
      );
    }
    actions = (
      <>
        {picked === null && !clearing && (
          <Button variant="primary" disabled={saving} onClick={() => choose(null, "", false)}>
            New shared-as name
          </Button>
        )}
        <Button onClick={onClose}>Cancel</Button>
        {pickedContact && !clearing && (
          <Button variant="primary" disabled={saving} onClick={() => choose(pickedContact.id, pickedContact.name, false)}>
            Share as {pickedContact.name}
          </Button>
        )}
      </>
    );
  }

  return (
    <Dialog
      open={open}
      title={clearing ? "Clear shared as" : "Set shared as"}
      onClose={onClose}
      onBack={question !== null && !clearing ? () => setQuestion(null) : undefined}
      fills
      actions={actions}
    >
      {open && body}
    </Dialog>
  );
}
