// A text that turns into an input on click, for renaming. Only the editable
// part of the value is edited and committed (a file name without its
// extension); the tail is never part of what is committed.
import { Pencil } from "lucide-react";
import { useEffect, useRef, useState, type ElementType } from "react";
import { splitExtension } from "../formats";

export interface EditableTitleProps {
  value: string;
  onCommit: (text: string) => void;
  /** The element that shows the text. */
  as?: ElementType;
  /** Splits the value into the part to edit and a fixed tail. */
  trailing?: (value: string) => [edit: string, tail: string];
  label?: string;
}

export function EditableTitle({ value, onCommit, as: Shown = "span", trailing = splitExtension, label = "Rename" }: EditableTitleProps) {
  const [editing, setEditing] = useState<string | null>(null);
  const input = useRef<HTMLInputElement>(null);
  // Enter and Escape end editing before the input's blur arrives; that blur must not commit again.
  const ended = useRef(false);
  const [part] = trailing(value);
  const open = editing !== null;

  useEffect(() => {
    if (!open) return;
    input.current?.focus();
    input.current?.select();
  }, [open]);

  if (editing === null) {
    return (
      <Shown
        className="editable"
        title={label}
        onClick={() => {
          ended.current = false;
          setEditing(part);
        }}
      >
        {value}
        <Pencil className="editable__pencil" size={14} aria-hidden="true" />
      </Shown>
    );
  }

  const commit = () => {
    if (ended.current) return;
    ended.current = true;
    const text = editing.trim();
    setEditing(null);
    if (text !== "" && text !== part) onCommit(text);
  };
  return (
    <input
      ref={input}
      className="input editable__input"
      aria-label={label}
      value={editing}
      onChange={(e) => setEditing(e.target.value)}
      onBlur={commit}
      onKeyDown={(e) => {
        if (e.key === "Enter") {
          e.preventDefault();
          commit();
        } else if (e.key === "Escape") {
          e.preventDefault();
          ended.current = true;
          setEditing(null);
        }
      }}
    />
  );
}
