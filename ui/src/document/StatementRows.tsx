// A statement's rows on its page, in the ledger's sheet and the ledger's
// shared column layout: the same columns, widths and order as the Ledger
// screen, less the two that say the same on every row. While the statement
// waits for confirmation a row's menu offers its correction.
import { useCallback, useMemo, useState, type ReactNode } from "react";
import { api } from "../commands";
import { Section } from "../frame/layout";
import {
  ColumnsButton,
  DEFAULT_FILTERS,
  LedgerSheet,
  orderLedgerRows,
  useColumnLayout,
  type ColumnKey,
  type LedgerOrder,
} from "../ledger";
import type { ActionSpec } from "../primitives";
import type { LedgerRow } from "../types";
import { useLatestRead } from "./useLatestRead";

/** Columns that say the same for every row of one statement. */
const SAME_ON_EVERY_ROW: readonly ColumnKey[] = ["statement", "account"];
const DATE_ASCENDING: LedgerOrder = { key: "date", descending: false };

export interface StatementRowsProps {
  relative: string;
  changes: number;
  /** Opens the correction of the row at a position, or null while rows cannot be corrected. */
  correct: ((position: number) => void) | null;
  onError: (error: unknown) => void;
  onDone: (message: ReactNode) => void;
}

/** This statement's rows in the ledger's sheet and its shared column layout, read again on each counted change. */
export function StatementRows({ relative, changes, correct, onError, onDone }: StatementRowsProps) {
  const [everything, setEverything] = useState<LedgerRow[]>([]);
  const [order, setOrder] = useState(DATE_ASCENDING);
  const [layout, setLayout] = useColumnLayout();
  const [arranging, setArranging] = useState(false);
  useLatestRead(
    () => api.ledger_list(),
    changes,
    setEverything,
    (error) => {
      setEverything([]);
      onError(error);
    },
  );
  const kept = useMemo(() => everything.filter((r) => r.relative === relative), [everything, relative]);
  const shown = useMemo(() => orderLedgerRows(kept, order, DEFAULT_FILTERS), [kept, order]);
  const actions = useCallback(
    (row: LedgerRow): ActionSpec[] =>
      correct ? [{ label: "Correct this row", single: true, separated: true, onSelect: () => correct(row.position) }] : [],
    [correct],
  );
  if (kept.length === 0) return null;
  return (
    <Section title="Transactions" heading="banner">
      <div className="book__tools">
        <ColumnsButton layout={layout} onClick={() => setArranging(true)} />
      </div>
      <LedgerSheet
        rows={shown}
        everything={everything}
        order={order}
        onOrder={setOrder}
        layout={layout}
        onLayout={setLayout}
        arranging={arranging}
        onArranging={setArranging}
        without={SAME_ON_EVERY_ROW}
        empty={null}
        actions={actions}
        onError={onError}
        onDone={onDone}
      />
    </Section>
  );
}
