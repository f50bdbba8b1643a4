// The choice chips of the permissions panel: a round one for one choice among
// several, a box-shaped one for any number of choices, and the row that holds
// a radio group of them.
import type { ReactNode } from "react";

export function Chip({
  on,
  shape,
  onClick,
  children,
}: {
  on: boolean;
  shape: "radio" | "box";
  onClick: () => void;
  children: ReactNode;
}) {
  return (
    <button
      type="button"
      role={shape === "radio" ? "radio" : "checkbox"}
      aria-checked={on}
      className={on ? "chip chip--on" : "chip"}
      onClick={onClick}
    >
      <span className={shape === "radio" ? "chip__mark chip__mark--radio" : "chip__mark"} />
      {children}
    </button>
  );
}

/** A `chips` row; with a label it is announced as a group of radio chips. */
export function Chips({ label, children }: { label?: string; children: ReactNode }) {
  return (
    <div className="chips" role={label === undefined ? undefined : "radiogroup"} aria-label={label}>
      {children}
    </div>
  );
}
