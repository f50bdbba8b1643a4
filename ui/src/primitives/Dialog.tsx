// The modal dialog: a native dialog element shown with showModal, so the rest
// of the page is inert while it is open. The element stays in the page while
// closed. Every way of closing it (Escape, the owner setting `open` to false)
// ends in the native close, which calls `onClose`; owners make closing
// idempotent. While open it shows the page's error when that error was raised
// after it opened, so a failure of its own action is read where the person
// is looking.
import { ChevronLeft } from "lucide-react";
import { useContext, useEffect, useId, useRef, useState, type KeyboardEvent, type ReactNode } from "react";
import { ErrorContext } from "../errors";
import { Notice } from "./Small";

export interface DialogProps {
  open: boolean;
  title: ReactNode;
  onClose: () => void;
  children?: ReactNode;
  actions?: ReactNode;
  wide?: boolean;
  /** The body fills the dialog's height. */
  fills?: boolean;
  /** Shows a "Back" button that calls it. */
  onBack?: () => void;
}

const FOCUSABLE =
  'button:not([disabled]), [href], input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

export function Dialog({ open, title, onClose, children, actions, wide, fills, onBack }: DialogProps) {
  const element = useRef<HTMLDialogElement>(null);
  const titleId = useId();
  const closeAction = useRef(onClose);
  closeAction.current = onClose;
  const returnTo = useRef<HTMLElement | null>(null);
  const { error, dismiss } = useContext(ErrorContext);
  // The sequence number current when the dialog opened; older errors stay out.
  const [openedAt, setOpenedAt] = useState(() => (open ? (error?.at ?? 0) : 0));
  const [wasOpen, setWasOpen] = useState(open);
  // Where the focus was as the dialog was asked to open, taken before its
  // content mounts: a field of its own that takes the focus on mounting must
  // not become the place the focus goes back to.
  const openedFrom = useRef<HTMLElement | null>(null);
  if (open !== wasOpen) {
    setWasOpen(open);
    if (open) {
      setOpenedAt(error?.at ?? 0);
      openedFrom.current = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    }
  }

  useEffect(() => {
    const dialog = element.current;
    if (!dialog) return;
    if (open && !dialog.open) {
      const here = document.activeElement instanceof HTMLElement ? document.activeElement : null;
      returnTo.current = openedFrom.current ?? here;
      openedFrom.current = null;
      dialog.showModal();
    } else if (!open && dialog.open) {
      dialog.close();
    }
  }, [open]);

  useEffect(() => {
    const dialog = element.current;
    if (!dialog) return;
    const closed = () => {
      const back = returnTo.current;
      returnTo.current = null;
      if (back && back.isConnected) back.focus();
      closeAction.current();
    };
    dialog.addEventListener("close", closed);
    return () => dialog.removeEventListener("close", closed);
  }, []);

  // Closing when the dialog leaves the page with `open` still set.
  useEffect(() => {
    const dialog = element.current;
    return () => {
      if (dialog?.open) dialog.close();
    };
  }, []);

  const onKeyDown = (event: KeyboardEvent<HTMLDialogElement>) => {
    const dialog = element.current;
    if (!dialog) return;
    if (event.key === "Escape") {
      // The one road out by key, the same in every web view: the native close.
      event.preventDefault();
      dialog.close();
      return;
    }
    if (event.key !== "Tab") return;
    // Tab and Shift+Tab go round inside the dialog.
    const focusable = [...dialog.querySelectorAll<HTMLElement>(FOCUSABLE)];
    if (focusable.length === 0) {
      event.preventDefault();
      return;
    }
    const first = focusable[0];
    const last = focusable[focusable.length - 1];
    const here = document.activeElement;
    if (event.shiftKey && (here === first || !dialog.contains(here))) {
      event.preventDefault();
      last.focus();
    } else if (!event.shiftKey && (here === last || !dialog.contains(here))) {
      event.preventDefault();
      first.focus();
    }
  };

  const shownError = open && error && error.at > openedAt ? error : null;
  const classes = wide ? "dialog dialog--wide" : "dialog";
  return (
    <dialog ref={element} className={classes} aria-labelledby={titleId} onKeyDown={onKeyDown}>
      {onBack && (
        <button type="button" className="dialog__back" onClick={onBack}>
          <ChevronLeft size={16} strokeWidth={1.75} aria-hidden="true" />
          Back
        </button>
      )}
      <h2 id={titleId} className="dialog__title">{title}</h2>
      {shownError && (
        <div className="dialog__error" role="alert">
          <Notice
            tone="danger"
            onDismiss={dismiss}
          >
            {shownError.message}
          </Notice>
        </div>
      )}
      <div className={fills ? "dialog__body dialog__body--fills" : "dialog__body"}>{children}</div>
      <div className="dialog__actions">{actions}</div>
    </dialog>
  );
}
