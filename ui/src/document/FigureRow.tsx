// One line of figures: the document page's figures and an attachment's linked
// transactions are both drawn as these lines inside a `ledger` block.
import type { ReactNode } from "react";
import type { Direction } from "../types";

export interface FigureRowProps {
  /** Absent leaves out the when-cell entirely; null or "" keeps an empty one. */
  when?: ReactNode;
  what: ReactNode;
  unread?: boolean;
  shared?: ReactNode;
  /** The amount, written in the out or the in cell by `direction`. */
  amount?: ReactNode;
  direction?: Direction;
  balance?: ReactNode;
  note?: ReactNode;
  warning?: boolean;
  muted?: boolean;
  total?: boolean;
}

export function FigureRow({ when, what, unread, shared, amount, direction, balance, note, warning, muted, total }: FigureRowProps) {
  const classes = ["ledger__row"];
  if (muted) classes.push("ledger__row--edge");
  if (total) classes.push("ledger__row--total");
  return (
    <div className={classes.join(" ")}>
      {when !== undefined && <span className="ledger__when">{when}</span>}
      <span className={unread ? "ledger__what ledger__unread" : "ledger__what"}>{what}</span>
      {shared !== undefined && <span className="ledger__shared">{shared}</span>}
      <span className="ledger__out">{direction === "out" ? amount : null}</span>
      <span className="ledger__in">{direction === "in" ? amount : null}</span>
      <span className="ledger__balance">{balance}</span>
      {note !== undefined && note !== null && (
        <span className={warning ? "ledger__note ledger__note--warning" : "ledger__note"}>{note}</span>
      )}
    </div>
  );
}
