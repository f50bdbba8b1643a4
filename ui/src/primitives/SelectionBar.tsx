// The line above a list whose rows can be chosen: how many are chosen or
// shown, a hint, and "Select all" or "Clear selection".
import type { ReactNode } from "react";
import { Button } from "./Button";

export interface SelectionBarProps {
  chosen: number;
  /** Rows shown. */
  total: number;
  noun: [singular: string, plural: string];
  onSelectAll: () => void;
  onClear: () => void;
  hint?: ReactNode;
}

export function SelectionBar({ chosen, total, noun, onSelectAll, onClear, hint }: SelectionBarProps) {
  const count = chosen > 0 ? `${chosen} of ${total} selected` : `${total} ${total === 1 ? noun[0] : noun[1]}`;
  return (
    <div className="selection">
      <span className="selection__count">{count}</span>
      {hint !== undefined && <span className="selection__hint">{hint}</span>}
      {chosen > 0 ? (
        <Button size="sm" onClick={onClear}>
          Clear selection
        </Button>
      ) : (
        <Button size="sm" onClick={onSelectAll} disabled={total === 0}>
          Select all
        </Button>
      )}
    </div>
  );
}
