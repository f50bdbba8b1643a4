// A help mark that opens a short explanation in a bubble placed in the
// document body, and the settings mark that opens a column's management.
import { CircleQuestionMark, Settings } from "lucide-react";
import { useEffect, useId, useRef, useState, type CSSProperties } from "react";
import { createPortal } from "react-dom";

interface Rect {
  left: number;
  right: number;
  top: number;
  bottom: number;
}

/** Where the bubble of a mark with rectangle `mark` sits in a window of `width` by `height`. */
export function bubblePlacement(mark: Rect, width: number, height: number): CSSProperties {
  const w = Math.min(288, width - 16);
  const centre = (mark.left + mark.right) / 2;
  const left = Math.min(Math.max(centre - w / 2, 8), width - w - 8);
  if (mark.bottom + 160 < height) return { width: w, left, top: mark.bottom + 6 };
  return { width: w, left, bottom: height - mark.top + 6 };
}

export function HintBubble({ text }: { text: string }) {
  const [place, setPlace] = useState<CSSProperties | null>(null);
  const button = useRef<HTMLButtonElement>(null);
  const bubble = useRef<HTMLDivElement>(null);
  const id = useId();
  const open = place !== null;

  useEffect(() => {
    if (!open) return;
    const close = () => setPlace(null);
    const press = (event: PointerEvent) => {
      const target = event.target as Node | null;
      if (target && (button.current?.contains(target) || bubble.current?.contains(target))) return;
      close();
    };
    const key = (event: KeyboardEvent) => {
      if (event.key !== "Escape") return;
      close();
      button.current?.focus();
    };
    window.addEventListener("pointerdown", press, true);
    window.addEventListener("resize", close);
    window.addEventListener("scroll", close, true);
    window.addEventListener("keydown", key);
    return () => {
      window.removeEventListener("pointerdown", press, true);
      window.removeEventListener("resize", close);
      window.removeEventListener("scroll", close, true);
      window.removeEventListener("keydown", key);
    };
  }, [open]);

  const toggle = () => {
    if (open || !button.current) {
      setPlace(null);
      return;
    }
    setPlace(bubblePlacement(button.current.getBoundingClientRect(), window.innerWidth, window.innerHeight));
  };

  return (
    <>
      <button
        ref={button}
        type="button"
        className="hint"
        aria-label="What this means"
        aria-expanded={open}
        aria-controls={open ? id : undefined}
        onClick={toggle}
      >
        <CircleQuestionMark size={14} strokeWidth={1.5} aria-hidden="true" />
      </button>
      {open &&
        createPortal(
          <div ref={bubble} id={id} role="note" className="hint__bubble" style={place}>
            {text}
          </div>,
          document.body,
        )}
    </>
  );
}

export function ManageButton({ label, onClick }: { label: string; onClick: () => void }) {
  return (
    <button type="button" className="hint" aria-label={label} title={label} onClick={onClick}>
      <Settings size={14} strokeWidth={1.5} aria-hidden="true" />
    </button>
  );
}
