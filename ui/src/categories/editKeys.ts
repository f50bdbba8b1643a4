import type { KeyboardEvent } from "react";

/** Keys of an input that commits on leaving: Enter leaves it, Escape takes the typing back without closing the dialog. */
export function editKeys(onEscape: () => void) {
  return (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === "Enter") {
      e.preventDefault();
      e.currentTarget.blur();
    } else if (e.key === "Escape") {
      e.preventDefault();
      e.stopPropagation();
      onEscape();
    }
  };
}
