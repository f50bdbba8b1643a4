// The rows of one statement in a small read-only table, date ascending, each
// offering "Correct this row" on right-click while the statement waits for
// confirmation. It takes the rows and the one menu entry from the page, so the
// ledger sheet can stand in its place without the page changing.
import { useMemo } from "react";
import { Section } from "../frame/layout";
import { moneyText } from "../formats";
import { ActionsMenu, bulkActions, useContextMenu, type ActionSpec } from "../primitives";
import type { LedgerRow } from "../types";

export interface StatementRowsProps {
  rows: readonly LedgerRow[];
  /** The extra right-click entry for one row, or null when rows cannot be corrected. */
  correct: ((position: number) => void) | null;
}

/** Date ascending, undated rows last, then the order printed on the statement. */
export function byDate(a: LedgerRow, b: LedgerRow): number {
  const x = a.occurred_on ?? "\uffff";
  const y = b.occurred_on ?? "\uffff";
  if (x !== y) return x < y ? -1 : 1;
  return a.position - b.position;
}

export function StatementRows({ rows, correct }: StatementRowsProps) {
  const menu = useContextMenu();
  const ordered = useMemo(() => [...rows].sort(byDate), [rows]);
  if (ordered.length === 0) return null;
  const entries = (row: LedgerRow): ActionSpec[] =>
    correct ? [{ label: "Correct this row", single: true, separated: true, onSelect: () => correct(row.position) }] : [];
  return (
    <Section title="Transactions" heading="banner">
      <div className="book" tabIndex={0} role="region" aria-label="Rows of this statement">
        <table className="book__table">
          <thead>
            <tr>
              <th scope="col" className="book__date">Date</th>
              <th scope="col">Description</th>
              <th scope="col" className="book__shared">Shared as</th>
              <th scope="col" className="book__money">Out</th>
              <th scope="col" className="book__money">In</th>
              <th scope="col" className="book__money book__balance">Balance</th>
            </tr>
          </thead>
          <tbody>
            {ordered.map((row) => (
              <tr
                key={row.id}
                data-position={row.position}
                onContextMenu={(event) => menu.open(event, bulkActions(entries(row), 1))}
              >
                <td className="book__date">{row.occurred_on ?? ""}</td>
                <td className={row.description ? undefined : "book__unread"}>{row.description ?? "Not read yet"}</td>
                <td className="book__shared">{row.shared_as ?? ""}</td>
                <td className="book__money">{row.direction === "out" ? moneyText(row.amount) : ""}</td>
                <td className="book__money book__in">{row.direction === "in" ? moneyText(row.amount) : ""}</td>
                <td className="book__money book__balance">{moneyText(row.balance_after)}</td>
              </tr>
            ))}
          </tbody>
        </table>
      </div>
      <ActionsMenu state={menu} />
    </Section>
  );
}
