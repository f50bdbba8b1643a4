// Filing chosen transactions under one category (or none), optionally with a
// keyword rule made at the same time. Before anything changes it shows what
// the rule would catch and asks, when existing rules claim some of the rows,
// whether those follow their rule or are set by hand.
import { Check } from "lucide-react";
import { useEffect, useMemo, useState, type ReactNode } from "react";
import { api } from "../commands";
import { Badge, Button, Checkbox, Dialog } from "../primitives";
import type { CategoryRow, LedgerRow, RuleMatch, RulePreview } from "../types";
import { RuleChoice, type RuleGroup } from "./RuleChoice";
import { SearchPicks } from "./SearchPicks";
import { RuleField, useRulePreview } from "./ruleField";
import { errorText } from "../sentences";
import { fitText, MAX_CATEGORY_NAME, nameMatches, suggestPhrase, trimmedCount } from "./phrases";

export const categoryPrivacyNote =
  "If a category is not shared with AI, the transaction will be shown as no category, instead of your selected one, for privacy reasons.";

/** The category every chosen row has, or null. */
export function commonCategory(rows: readonly LedgerRow[], chosen: readonly string[]): string | null {
  const picked = new Set(chosen);
  const mine = rows.filter((r) => picked.has(r.id));
  if (mine.length === 0 || mine[0].category_id === null) return null;
  const first = mine[0].category_id;
  return mine.every((r) => r.category_id === first) ? first : null;
}

export interface MatchGroup {
  ruleId: string;
  phrase: string;
  categoryName: string;
  ids: string[];
}

/** Matches that would move rows elsewhere than `categoryId`, grouped by rule in answer order. */
export function groupRuleMatches(matches: readonly RuleMatch[], categoryId: string | null): MatchGroup[] {
  const groups = new Map<string, MatchGroup>();
  for (const m of matches) {
    if (categoryId !== null && m.category_id === categoryId) continue;
    let g = groups.get(m.rule_id);
    if (!g) {
      g = { ruleId: m.rule_id, phrase: m.phrase, categoryName: m.category_name, ids: [] };
      groups.set(m.rule_id, g);
    }
    g.ids.push(m.transaction_id);
  }
  return [...groups.values()];
}

interface Question {
  categoryId: string | null;
  name: string;
  proposed: string | null;
  groups: MatchGroup[];
}

export interface CategorizeDialogProps {
  open: boolean;
  rows: readonly LedgerRow[];
  search?: string;
  clearing?: boolean;
  categories: readonly CategoryRow[];
  current: string | null;
  onClose: () => void;
  onFiled: (reply: number) => void;
  onManage: () => void;
  onError: (message: string) => void;
}


export function CategorizeDialog({
  open,
  rows,
  search = "",
  clearing = false,
  categories,
  current,
  onClose,
  onFiled,
  onManage,
  onError,
}: CategorizeDialogProps) {
  const [query, setQuery] = useState("");
  const [form, setForm] = useState(false);
  const [newName, setNewName] = useState("");
  const [newShared, setNewShared] = useState(false);
  const [saving, setSaving] = useState(false);
  const [ruling, setRuling] = useState(false);
  const [phrase, setPhrase] = useState("");
  const [question, setQuestion] = useState<Question | null>(null);

  const ids = useMemo(() => rows.map((r) => r.id), [rows]);
  const descriptions = rows.map((r) => r.description).filter((d): d is string => d !== null && d.trim() !== "");
  const preview = useRulePreview<RulePreview>(open, phrase, ids.join(","), (p) =>
    api.rules_preview(p, ids),
  );

  const file = (categoryId: string | null, proposed: string | null, filing: string[], following: string[]) => {
    setSaving(true);
    api
      .rules_file(filing, categoryId, proposed, following)
      .then(onFiled, (e) => onError(errorText(e)))
      .finally(() => setSaving(false));
  };

  const choose = (categoryId: string | null, name: string) => {
    const proposed = ruling && phrase.trim() !== "" && categoryId !== null ? phrase : null;
    setSaving(true);
    api.rules_matched(ids, proposed).then(
      (matches) => {
        const groups = groupRuleMatches(matches, categoryId);
        if (groups.length === 0) {
          file(categoryId, proposed, ids, []);
          return;
        }
        setSaving(false);
        setQuestion({ categoryId, name: categoryId === null ? "No category" : name, proposed, groups });
      },
      (e) => {
        setSaving(false);
        onError(errorText(e));
      },
    );
  };

  // Each opening starts afresh; a clearing opening asks at once.
  useEffect(() => {
    if (!open) return;
    setQuery("");
    setForm(false);
    setNewName("");
    setNewShared(false);
    setSaving(false);
    setRuling(false);
    setPhrase(suggestPhrase(rows.map((r) => r.description), search));
    setQuestion(null);
    if (clearing) choose(null, "No category");
    // Only the opening resets; the rows and search are read as they are then.
  }, [open]);

  const create = () => {
    if (newName.trim() === "" || saving) return;
    setSaving(true);
    api.categories_create(newName, newShared).then(
      (made) => {
        // The form has done its work: the new category stands in the picker,
        // so a question it raises goes back there, not to a form that would
        // create it twice.
        setForm(false);
        setNewName("");
        setQuery("");
        choose(made.id, made.name);
      },
      (e) => {
        setSaving(false);
        onError(errorText(e));
      },
    );
  };

  const count = `${rows.length} transaction${rows.length === 1 ? "" : "s"}`;
  const clearingQuestion = question !== null && question.categoryId === null;
  const title = clearingQuestion ? "Clear category" : form && question === null ? "New category" : `Categorize ${count}`;
  const onBack = question !== null ? (clearing ? undefined : () => setQuestion(null)) : form ? () => setForm(false) : undefined;
  const shown = categories.filter((c) => nameMatches(c.name, query));

  let body: ReactNode;
  if (question !== null) {
    const q = question;
    const none = q.categoryId === null;
    const claimed = q.groups.flatMap((g) => g.ids);
    const groups: RuleGroup[] = q.groups.map((g) => ({ phrase: g.phrase, where: g.categoryName, count: g.ids.length }));
    body = (
      <RuleChoice
        groups={groups}
        total={rows.length}
        goes={(n) => (none ? (n === 1 ? `${n} is cleared.` : `${n} are cleared.`) : n === 1 ? `${n} goes to ${q.name}.` : `${n} go to ${q.name}.`)}
        puts={(g) => (g.count === 1 ? `puts it in ${g.where}` : `puts them in ${g.where}`)}
        override={(words) => (none ? `clear ${words}` : `use ${q.name} for ${words}`)}
        clearing={none ? (n) => (n === 1 ? "Clear it anyway?" : "Clear them anyway?") : undefined}
        saving={saving}
        onFollow={() =>
          file(
            q.categoryId,
            q.proposed,
            ids.filter((id) => !claimed.includes(id)),
            claimed,
          )
        }
        onExcept={() => file(q.categoryId, q.proposed, ids, [])}
      />
    );
  } else if (form) {
    body = (
      <div className="categories__new">
        <label className="field">
          <span className="field__label">Name</span>
          <input
            className="input"
            autoFocus
            value={newName}
            onChange={(e) => setNewName(fitText(e.target.value, MAX_CATEGORY_NAME, trimmedCount))}
            onKeyDown={(e) => {
              if (e.key === "Enter") {
                e.preventDefault();
                create();
              }
            }}
          />
        </label>
        <label className="categories__flag">
          <Checkbox checked={newShared} onChange={setNewShared} label="Share this category name with a connected AI" />
          <span>Share this category name with a connected AI</span>
        </label>
        <p className="field__hint">{categoryPrivacyNote}</p>
        {ruling && phrase.trim() !== "" && <p className="field__hint">Transactions containing “{phrase.trim()}” will go here too.</p>}
        <div className="categories__actions">
          <Button variant="primary" disabled={newName.trim() === "" || saving} onClick={create}>
            Create and categorize
          </Button>
        </div>
      </div>
    );
  } else {
    body = (
      <>
        <SearchPicks
          query={query}
          onQuery={setQuery}
          label="Search categories"
          what="category"
          shown={shown}
          rows={Math.min(8, Math.max(3, categories.length))}
          onEnter={saving ? null : (c) => choose(c.id, c.name)}
        >
          {(c) => (
            <button
              type="button"
              className="categories__pick"
              aria-current={c.id === current ? true : undefined}
              disabled={saving}
              onClick={() => choose(c.id, c.name)}
            >
              <span className="categories__tick" aria-hidden="true">
                {c.id === current && <Check size={15} strokeWidth={2.5} />}
              </span>
              <span className="categories__pick-name">{c.name}</span>
              {!c.shared && <Badge>Private</Badge>}
            </button>
          )}
        </SearchPicks>
        {descriptions.length > 0 && (
          <RuleField
            label="Always include transactions containing"
            ruling={ruling}
            onRuling={setRuling}
            phrase={phrase}
            onPhrase={setPhrase}
            preview={preview}
          />
        )}
        <div className="categories__actions">
          <Button
            disabled={saving}
            onClick={() => {
              setNewName(query.trim());
              setForm(true);
            }}
          >
            {query.trim() === "" ? "New category" : `New category “${query.trim()}”`}
          </Button>
          <Button variant="ghost" disabled={saving} onClick={() => choose(null, "No category")}>
            Clear category
          </Button>
        </div>
      </>
    );
  }

  return (
    <Dialog
      open={open}
      title={title}
      onClose={onClose}
      onBack={onBack}
      fills
      actions={
        <>
          {question === null && (
            <Button variant="ghost" onClick={onManage}>
              Manage categories
            </Button>
          )}
          <Button onClick={onClose}>Cancel</Button>
        </>
      }
    >
      {open && body}
    </Dialog>
  );
}
