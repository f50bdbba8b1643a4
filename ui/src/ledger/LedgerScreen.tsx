// The ledger: every transaction of every live bank statement in one sheet,
// with a search, a filter bar, a warning about rows nobody has checked, and
// totals per currency of what is shown. The rows are read with ledger_list;
// filtering, ordering and totals happen in the page. A failed read keeps the
// rows already shown and says why: an empty ledger is never shown for rows
// that could not be read.
import { useCallback, useEffect, useMemo, useState, type ReactNode } from "react";
import { api } from "../commands";
import { errorText } from "../sentences";
import type { ReportError } from "../errors";
import { useChangeCount } from "../events";
import { moneyText } from "../formats";
import { PageBody, PageHeader } from "../frame/layout";
import { Button, Checkbox, EmptyState, Notice, Spinner } from "../primitives";
import type { LedgerRow } from "../types";
import { useCategories } from "../categories/CategoriesDialog";
import { ColumnsButton, useColumnLayout } from "./ColumnChooser";
import {
  DEFAULT_FILTERS,
  filtersActive,
  filtersOnCount,
  filterTest,
  ledgerChoices,
  parseAmountBound,
  periodOf,
  periodRange,
  PERIODS,
  readFilterBarOpen,
  sortLedgerRows,
  totalsByCurrency,
  writeFilterBarOpen,
  type LedgerFilters,
  type LedgerOrder,
  type PeriodId,
} from "./filters";
import { LedgerSheet } from "./LedgerSheet";

export interface LedgerScreenProps {
  filters: LedgerFilters;
  onFilters: (change: (filters: LedgerFilters) => LedgerFilters) => void;
  order: LedgerOrder;
  onOrder: (change: (order: LedgerOrder) => LedgerOrder) => void;
  onOpenStatement: (relative: string) => void;
  onError: ReportError;
  onDone: (message: ReactNode) => void;
}

const s = (n: number) => (n === 1 ? "" : "s");

/**
 * The warning above the sheet about rows that count in no total: those of
 * statements nobody has checked, and those checked day by day against the
 * balance printed each day that wait for the person to confirm them, each
 * told as the statement's page tells it. Null when there are none.
 */
export function unverifiedWarning(notChecked: number, dayByDay: number): string | null {
  const total = notChecked + dayByDay;
  if (total === 0) return null;
  const unchecked = `${notChecked} row${s(notChecked)} came from a statement nobody has checked yet`;
  const days = "a statement checked day by day that you have not confirmed yet";
  const count = total === 1 ? "counts" : "count";
  const came =
    dayByDay === 0
      ? `${unchecked}, and ${count} in no total.`
      : notChecked === 0
        ? `${dayByDay} row${s(dayByDay)} came from ${days}, and ${count} in no total.`
        : `${unchecked} and ${dayByDay} from ${days}; none of them counts in any total.`;
  const shown = total === 1 ? "It is shown and marked" : "They are shown and marked";
  return `${came} ${shown}, because a missing row and a quiet month must never look the same.`;
}
const invalidAmount = (text: string) => text.trim() !== "" && parseAmountBound(text) === null;

/** What the totals say of rows without an account, in place of sums that would mix currencies. */
export function uncountedWords(count: number): string {
  return count === 1
    ? "not counted in any total until its statement has an account"
    : "not counted in any total until their statements have an account";
}

/** One choice of a filter: the value it stands for, and the words shown. */
type Choice = readonly [value: string, label: string];

/** One drop-down of the filter bar. Options are keyed by place: a name in
 *  the list may read the same as a fixed choice such as "none". */
function FilterSelect({
  label,
  value,
  onChange,
  choices,
}: {
  label: string;
  value: string;
  onChange: (value: string) => void;
  choices: readonly Choice[];
}) {
  return (
    <select className="input input--auto" aria-label={label} value={value} onChange={(e) => onChange(e.target.value)}>
      {choices.map(([v, text], i) => (
        <option key={i} value={v}>
          {text}
        </option>
      ))}
    </select>
  );
}

/** One end of the date range; the other end bounds what can be picked. */
function DateBound({
  label,
  value,
  min,
  max,
  onChange,
}: {
  label: string;
  value: string | null;
  min?: string | null;
  max?: string | null;
  onChange: (value: string | null) => void;
}) {
  return (
    <input
      type="date"
      className="input input--auto"
      aria-label={label}
      value={value ?? ""}
      data-empty={value === null || undefined}
      min={min ?? undefined}
      max={max ?? undefined}
      onChange={(e) => onChange(e.target.value || null)}
    />
  );
}

/** One end of the amount range, marked while it is not an amount. */
function AmountBound({
  label,
  placeholder,
  value,
  onChange,
}: {
  label: string;
  placeholder: string;
  value: string;
  onChange: (value: string) => void;
}) {
  return (
    <input
      type="text"
      inputMode="decimal"
      className="input input--amount"
      aria-label={label}
      placeholder={placeholder}
      aria-invalid={invalidAmount(value) || undefined}
      value={value}
      onChange={(e) => onChange(e.target.value)}
    />
  );
}

export function LedgerScreen({ filters, onFilters, order, onOrder, onOpenStatement, onError, onDone }: LedgerScreenProps) {
  const [rows, setRows] = useState<LedgerRow[] | null>(null);
  /** Why the last read failed, while the rows shown are older than it. */
  const [readProblem, setReadProblem] = useState<string | null>(null);
  const [barOpen, setBarOpen] = useState(readFilterBarOpen);
  const [layout, setLayout] = useColumnLayout();
  const [arranging, setArranging] = useState(false);
  const changes = useChangeCount(["documents", "accounts"]);
  const categories = useCategories(changes, onError);

  useEffect(() => {
    let current = true;
    api.ledger_list().then(
      (list) => {
        if (!current) return;
        setRows(list);
        setReadProblem(null);
      },
      (e) => {
        if (!current) return;
        setReadProblem(errorText(e));
        onError(e);
      },
    );
    return () => {
      current = false;
    };
  }, [changes, onError]);

  const all = useMemo(() => rows ?? [], [rows]);
  // Sorting all rows once per order and filtering the sorted list keeps a filter change quick.
  const sorted = useMemo(() => sortLedgerRows(all, order), [all, order]);
  // With no filter on every row passes: the sorted list is shown as it is, without a pass over it.
  const shown = useMemo(() => (filtersActive(filters) ? sorted.filter(filterTest(filters)) : sorted), [sorted, filters]);
  const { accounts, sharedNames, nicknames, unverified, checkedDayByDay, totals: allTotals } = useMemo(
    () => ledgerChoices(all),
    [all],
  );
  const warning = unverifiedWarning(unverified - checkedDayByDay, checkedDayByDay);
  // With no filter on every row is shown, and their totals come with the option lists.
  const totals = useMemo(() => (shown === sorted ? allTotals : totalsByCurrency(shown)), [shown, sorted, allTotals]);
  const active = filtersActive(filters);
  const period = periodOf(filters);

  const set = useCallback(
    <K extends keyof LedgerFilters>(key: K, value: LedgerFilters[K]) => onFilters((f) => ({ ...f, [key]: value })),
    [onFilters],
  );
  const clear = () => onFilters(() => DEFAULT_FILTERS);
  const toggleBar = () => {
    writeFilterBarOpen(!barOpen);
    setBarOpen(!barOpen);
  };

  const header = <PageHeader title="Ledger" subtitle="Transactions across every available statement." />;
  const problem = readProblem !== null && (
    <div className="main__banner">
      <Notice tone="danger">The ledger could not be read again, so it shows what was read before. {readProblem}</Notice>
    </div>
  );

  if (rows === null) {
    return (
      <>
        {header}
        <PageBody>
          {readProblem !== null ? (
            <EmptyState title="The ledger could not be read" body={readProblem} />
          ) : (
            <Spinner />
          )}
        </PageBody>
      </>
    );
  }
  if (rows.length === 0) {
    return (
      <>
        {header}
        <PageBody>
          {problem}
          <EmptyState
            title="Nothing read yet"
            body="Once a bank statement has been read, every transaction in it appears here, in order, alongside every other statement's."
          />
        </PageBody>
      </>
    );
  }

  const onCount = filtersOnCount(filters);
  const dates = period ?? (filters.from !== null || filters.to !== null ? "custom" : "");
  return (
    <>
      {header}
      <PageBody>
        {problem}
        {warning !== null && <p className="book__warning">{warning}</p>}
        <div className="book__controls">
          <div className="book__filters">
            <input
              type="search"
              className="input input--grow"
              placeholder="Search descriptions"
              aria-label="Search descriptions"
              value={filters.search}
              onChange={(e) => set("search", e.target.value)}
            />
            <Button aria-expanded={barOpen} onClick={toggleBar}>
              {barOpen ? "Hide filters" : onCount > 0 ? `Show filters (${onCount} on)` : "Show filters"}
            </Button>
            <ColumnsButton layout={layout} onClick={() => setArranging(true)} />
          </div>
          {barOpen && (
            <div className="book__filters">
              <FilterSelect
                label="Account"
                value={filters.account ?? ""}
                onChange={(v) => set("account", v || null)}
                choices={[["", "Every account"], ...accounts.map((a): Choice => [a.id, a.label])]}
              />
              <FilterSelect
                label="Direction"
                value={filters.direction}
                onChange={(v) => set("direction", v as LedgerFilters["direction"])}
                choices={[
                  ["all", "In and out"],
                  ["out", "Out only"],
                  ["in", "In only"],
                ]}
              />
              <FilterSelect
                label="Shared as"
                value={filters.shared ?? ""}
                onChange={(v) => set("shared", v || null)}
                choices={[
                  ["", "Every shared-as name"],
                  ["none", "No shared-as name yet"],
                  ["any", "Has a shared-as name"],
                  ...sharedNames.map((n): Choice => [n.name, n.name]),
                ]}
              />
              <FilterSelect
                label="Nickname"
                value={filters.nickname ?? ""}
                onChange={(v) => set("nickname", v || null)}
                choices={[
                  ["", "Every nickname"],
                  ["none", "No nickname yet"],
                  ["any", "Has a nickname"],
                  ...nicknames.map((n): Choice => [`=${n}`, n]),
                ]}
              />
              <FilterSelect
                label="Attachment"
                value={filters.attachment ?? ""}
                onChange={(v) => set("attachment", (v || null) as LedgerFilters["attachment"])}
                choices={[
                  ["", "With or without files"],
                  ["any", "Has files"],
                  ["none", "No files"],
                ]}
              />
              <FilterSelect
                label="Category"
                value={filters.category ?? ""}
                onChange={(v) => set("category", v || null)}
                choices={[["", "Every category"], ["none", "No category"], ...(categories ?? []).map((c): Choice => [c.id, c.name])]}
              />
              <span className="book__label">Date</span>
              <select
                className="input input--auto"
                aria-label="Dates"
                value={dates}
                onChange={(e) => {
                  const value = e.target.value;
                  if (value === "") onFilters((f) => ({ ...f, from: null, to: null }));
                  else if (value !== "custom") onFilters((f) => ({ ...f, ...periodRange(value as PeriodId) }));
                }}
              >
                <option value="">Any date</option>
                {PERIODS.map((p) => (
                  <option key={p.id} value={p.id}>
                    {p.label}
                  </option>
                ))}
                {dates === "custom" && (
                  <option value="custom" disabled>
                    Dates below
                  </option>
                )}
              </select>
              <DateBound label="From" value={filters.from} max={filters.to} onChange={(v) => set("from", v)} />
              <span className="book__label">to</span>
              <DateBound label="To" value={filters.to} min={filters.from} onChange={(v) => set("to", v)} />
              <span className="book__label">Amount</span>
              <AmountBound label="Smallest amount" placeholder="Min" value={filters.amountMin} onChange={(v) => set("amountMin", v)} />
              <span className="book__label">to</span>
              <AmountBound label="Largest amount" placeholder="Max" value={filters.amountMax} onChange={(v) => set("amountMax", v)} />
              {unverified > 0 && (
                <label className="book__toggle">
                  <Checkbox checked={filters.unverifiedOnly} onChange={(on) => set("unverifiedOnly", on)} />
                  Not verified only
                </label>
              )}
              {active && <Button onClick={clear}>Clear filters</Button>}
            </div>
          )}
        </div>
        <LedgerSheet
          rows={shown}
          everything={all}
          order={order}
          onOrder={onOrder}
          layout={layout}
          onLayout={setLayout}
          arranging={arranging}
          onArranging={setArranging}
          resetKey={JSON.stringify(filters)}
          search={filters.search}
          empty={
            <EmptyState
              title="Nothing matches"
              body="No transaction fits those filters. Widen them, or clear them to see everything again."
              action={<Button onClick={clear}>Clear filters</Button>}
            />
          }
          onOpenStatement={onOpenStatement}
          onError={onError}
          onDone={onDone}
        />
        {shown.length > 0 && (
          <div className="book__totals">
            {totals.map((t) => (
              <p key={t.currency}>
                <strong>{t.currency}</strong> · {t.count} shown ·{" "}
                {t.counted ? `out ${moneyText(t.outCents)} · in ${moneyText(t.inCents)}` : uncountedWords(t.count)}
              </p>
            ))}
            {active && (
              <p className="book__scope">
                Totals are for the {shown.length} row{s(shown.length)} shown, not the whole library.
              </p>
            )}
          </div>
        )}
      </PageBody>
    </>
  );
}
