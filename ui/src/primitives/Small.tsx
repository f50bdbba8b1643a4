// Small display blocks: badges, notices, the notice that reports an action,
// toasts, the busy mark, the empty state, and the line that confirms a copy.
import { useEffect, useRef, useState, type CSSProperties, type ReactNode } from "react";
import { Button } from "./Button";

export type Tone = "neutral" | "warning" | "danger" | "success" | "accent";

const toned = (block: string, tone: Tone) => (tone === "neutral" ? block : `${block} ${block}--${tone}`);

export function Badge({ tone = "neutral", children }: { tone?: Tone; children: ReactNode }) {
  return (
    <span className={toned("badge", tone)}>
      <span className="badge__text" title={typeof children === "string" ? children : undefined}>
        {children}
      </span>
    </span>
  );
}

// `onDismiss` gives the notice its Dismiss button, after any other actions.
export function Notice({
  tone = "neutral",
  actions,
  onDismiss,
  children,
}: {
  tone?: Tone;
  actions?: ReactNode;
  onDismiss?: () => void;
  children: ReactNode;
}) {
  const shown =
    onDismiss === undefined ? (
      actions
    ) : (
      <>
        {actions}
        <Button size="sm" onClick={onDismiss}>
          Dismiss
        </Button>
      </>
    );
  return (
    <div className={toned("notice", tone)}>
      <span className="notice__body">{children}</span>
      {shown !== undefined && <span className="notice__actions">{shown}</span>}
    </div>
  );
}

/**
 * What an action of a long screen came to, such as a backup made. It is
 * brought into view when it appears and whenever `at` changes (a new result of
 * the same kind), and it is a live region: an urgent one is an alert, anything
 * else is announced politely. Otherwise the person who pressed a button near
 * the top of the page would see nothing change.
 *
 * A polite region is drawn empty first and given its words once it is on the
 * page: assistive technology says what changes inside a region it knows, and
 * a region that arrives already holding its words is often passed over in
 * silence. An alert is said as it arrives.
 */
export function Announced({ urgent = false, at, children }: { urgent?: boolean; at?: unknown; children: ReactNode }) {
  const ref = useRef<HTMLDivElement>(null);
  const [placed, setPlaced] = useState(urgent);
  useEffect(() => setPlaced(true), []);
  useEffect(() => {
    // jsdom has no layout and no scrollIntoView.
    if (placed) ref.current?.scrollIntoView?.({ block: "nearest" });
  }, [at, placed]);
  return (
    <div ref={ref} className="announced" role={urgent ? "alert" : "status"} aria-live={urgent ? "assertive" : "polite"}>
      {placed && children}
    </div>
  );
}

/** A notice that reports an action (see `Announced`); a warning or a failure is an alert. */
export function ActionNotice({
  tone = "neutral",
  actions,
  at,
  children,
}: {
  tone?: Tone;
  actions?: ReactNode;
  at?: unknown;
  children: ReactNode;
}) {
  return (
    <Announced urgent={tone === "warning" || tone === "danger"} at={at}>
      <Notice tone={tone} actions={actions}>
        {children}
      </Notice>
    </Announced>
  );
}

/** The stack of toasts in the window's lower right corner. */
export function Toasts({ children, style }: { children?: ReactNode; style?: CSSProperties }) {
  return (
    <div className="toasts" style={style}>
      {children}
    </div>
  );
}

export function Toast({ actions, children }: { actions?: ReactNode; children: ReactNode }) {
  return (
    <div className="toast" role="status">
      <Notice actions={actions}>{children}</Notice>
    </div>
  );
}

export function Spinner() {
  return <span className="spinner" role="status" aria-label="Working" />;
}

export function EmptyState({ title, body, action }: { title: string; body?: ReactNode; action?: ReactNode }) {
  return (
    <div className="empty">
      <p className="empty__title">{title}</p>
      {body !== undefined && <p className="empty__body">{body}</p>}
      {action}
    </div>
  );
}

export const COPIED_SENTENCE = "Copied to the clipboard.";

export function CopiedHint({ shown }: { shown: boolean }) {
  if (!shown) return null;
  return (
    <span className="field__hint" role="status">
      {COPIED_SENTENCE}
    </span>
  );
}
