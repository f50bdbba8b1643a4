// Managing the categories themselves: names, whether each may be shared with
// a connected AI, their keywords and the hand-set exceptions to them, and
// removal. The categories come from the owner; the rules are read here while
// the dialog is open.
import { useCallback, useEffect, useState, type CSSProperties } from "react";
import { api } from "../commands";
import { useChangeCount } from "../events";
import { Button, Checkbox, Dialog, Spinner } from "../primitives";
import type { CategoryRow, LedgerRow, RuleRow } from "../types";
import { categoryPrivacyNote } from "./CategorizeDialog";
import { ExceptionList } from "./ExceptionList";
import { KeywordList } from "./KeywordList";
import { RemoveConfirm } from "./RemoveConfirm";
import { editKeys } from "./editKeys";
import { useKeptOrder } from "./keptOrder";
import { ListSearch, SortHeading } from "./listHeadings";
import { errorText } from "../sentences";
import { compareBy, fitText, matchesSearch, MAX_CATEGORY_NAME, toggleSort, trimmedCount, type ListSort } from "./phrases";


/** The live categories: null until the first answer; a failure gives an empty list and its sentence. */
export function useCategories(changes: number, onError: (message: string) => void): CategoryRow[] | null {
  const [categories, setCategories] = useState<CategoryRow[] | null>(null);
  useEffect(() => {
    let current = true;
    api.categories_list().then(
      (list) => current && setCategories(list),
      (e) => {
        if (!current) return;
        setCategories([]);
        onError(errorText(e));
      },
    );
    return () => {
      current = false;
    };
  }, [changes, onError]);
  return categories;
}

// The sort lasts for the page's life, across openings.
let rememberedSort: ListSort = { key: "name", descending: false };

export interface CategoriesDialogProps {
  open: boolean;
  categories: readonly CategoryRow[] | null;
  entries: readonly LedgerRow[];
  onClose: () => void;
  onChanged: () => void;
  onError: (message: string) => void;
}

export function CategoriesDialog({ open, categories, entries, onClose, onChanged, onError }: CategoriesDialogProps) {
  const [rules, setRules] = useState<RuleRow[]>([]);
  const [query, setQuery] = useState("");
  const [sort, setSortState] = useState(rememberedSort);
  const setSort = (next: ListSort) => {
    rememberedSort = next;
    setSortState(next);
  };
  const changes = useChangeCount(["documents"]);

  useEffect(() => {
    if (!open) return;
    let current = true;
    api.rules_list().then(
      (list) => current && setRules(list),
      (e) => current && onError(errorText(e)),
    );
    return () => {
      current = false;
    };
  }, [open, changes, onError]);

  useEffect(() => {
    if (open) setQuery("");
  }, [open]);

  const valueOf = (c: CategoryRow) => (sort.key === "shared" ? c.shared : sort.key === "transactions" ? c.transactions : c.name);
  const ordered = useKeptOrder(
    categories ?? [],
    (c) => c.id,
    compareBy(valueOf, sort.descending),
    `${open}:${sort.key}:${sort.descending}`,
  );
  const shown = ordered.filter((c) =>
    matchesSearch(query, c.name, ...rules.filter((r) => r.category_id === c.id).map((r) => r.phrase)),
  );
  const onSort = (key: string) => setSort(toggleSort(sort, key));
  const rowsStyle = { "--categories-rows": Math.min(8, Math.max(3, categories?.length ?? 0)) } as CSSProperties;

  return (
    <Dialog
      open={open}
      title="Categories"
      onClose={onClose}
      wide
      fills
      actions={
        <Button variant="primary" onClick={onClose}>
          Done
        </Button>
      }
    >
      <p className="field__hint">{categoryPrivacyNote}</p>
      <p className="field__hint">Keywords: transactions containing one are included in that category. Ones you set by hand stay as they are.</p>
      {categories === null ? (
        <Spinner />
      ) : (
        <>
          <ListSearch value={query} placeholder="Search categories or keywords" onChange={setQuery} />
          <div className="categories__head">
            <SortHeading label="Name" column="name" sort={sort} onSort={onSort} />
            <span>Keywords</span>
            <span className="categories__cell">
              <SortHeading label="Shared with AI" column="shared" sort={sort} onSort={onSort} />
            </span>
            <span className="categories__cell">
              <SortHeading label="Transactions" column="transactions" sort={sort} onSort={onSort} />
            </span>
            <span />
          </div>
          <ul className="categories__manage" style={rowsStyle}>
            {shown.length === 0 ? (
              <li className="field__hint categories__empty">No category or keyword matches “{query.trim()}”.</li>
            ) : (
              shown.map((c) => (
                <CategoryEntry
                  key={c.id}
                  category={c}
                  rules={rules.filter((r) => r.category_id === c.id)}
                  entries={entries}
                  onChanged={onChanged}
                  onError={onError}
                />
              ))
            )}
          </ul>
        </>
      )}
    </Dialog>
  );
}

export interface CategoryEntryProps {
  category: CategoryRow;
  rules: readonly RuleRow[];
  entries: readonly LedgerRow[];
  onChanged: () => void;
  onError: (message: string) => void;
}

export function CategoryEntry({ category, rules, entries, onChanged, onError }: CategoryEntryProps) {
  const [typed, setTyped] = useState(category.name);
  const [showExceptions, setShowExceptions] = useState(false);

  // A fresh read of the list puts the stored name back.
  useEffect(() => setTyped(category.name), [category.name, category.shared]);

  const rename = () => {
    if (typed.trim() === "" || typed === category.name) return;
    api.categories_update(category.id, typed, category.shared).then(onChanged, (e) => {
      setTyped(category.name);
      onError(errorText(e));
    });
  };

  const exceptions = rules.flatMap((r) =>
    r.exceptions.map((id) => {
      const row = entries.find((e) => e.id === id);
      const text = row
        ? `${row.occurred_on ?? "Not dated"} · ${row.description ?? ""} · ${row.category_name ?? "No category"}`
        : `Matches “${r.phrase}”`;
      return { id, text };
    }),
  );
  const follow = useCallback(
    (ids: string[]) => {
      api.rules_follow(ids).catch((e) => onError(errorText(e)));
    },
    [onError],
  );

  return (
    <li className="categories__row">
      <input
        className="input categories__name"
        value={typed}
        title={typed}
        aria-label={`Name of ${category.name}`}
        onChange={(e) => setTyped(fitText(e.target.value, MAX_CATEGORY_NAME, trimmedCount))}
        onBlur={rename}
        onKeyDown={editKeys(() => setTyped(category.name))}
      />
      <KeywordList
        rules={rules}
        owner={category.name}
        onAdd={(phrase) => api.rules_create(phrase, category.id)}
        onRemove={(id) => api.rules_remove(id)}
      >
        {exceptions.length > 0 && (
          <Button size="sm" aria-expanded={showExceptions} onClick={() => setShowExceptions((s) => !s)}>
            {exceptions.length} exception{exceptions.length === 1 ? "" : "s"}
          </Button>
        )}
      </KeywordList>
      <span className="categories__cell">
        <Checkbox
          checked={category.shared}
          label={`Share ${category.name} with a connected AI`}
          onChange={(shared) =>
            api.categories_update(category.id, category.name, shared).then(onChanged, (e) => onError(errorText(e)))
          }
        />
      </span>
      <span className="categories__cell categories__count">{category.transactions}</span>
      <RemoveConfirm
        reset={`${category.name}:${category.shared}`}
        hint={
          category.transactions > 0
            ? `No transactions are deleted. The ${category.transactions} in it will show no category.`
            : "No transactions are in it."
        }
        onRemove={() => void api.categories_remove(category.id).then(onChanged, (e) => onError(errorText(e)))}
      />
      {showExceptions && <ExceptionList items={exceptions} onFollow={follow} />}
    </li>
  );
}
