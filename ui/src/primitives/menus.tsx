// The three menus (the list itself, the right-click menu and a row's menu
// button) and the one keyboard rule they share: arrows step over disabled
// entries and wrap, Home and End go to the first and last enabled entry, a
// typed letter goes to the next enabled entry that begins with it, and
// Escape closes. A menu closed by a key, or by choosing an entry, gives the
// focus back to where it was when the menu opened, so what the entry opens
// returns there too.
import { Ellipsis } from "lucide-react";
import {
  useCallback,
  useEffect,
  useRef,
  useState,
  type CSSProperties,
  type KeyboardEvent,
  type MouseEvent as ReactMouseEvent,
} from "react";
import { flushSync } from "react-dom";
import { Button } from "./Button";
import { menuClearance } from "./cssLength";

export interface MenuItem {
  /** Also the entry's identity: labels are unique within one menu. */
  label: string;
  onSelect: () => void;
  tone?: "danger";
  /** A separator line above it. */
  separated?: boolean;
  /** Shown muted, cannot be chosen, skipped by the keys. */
  disabled?: boolean;
}

const firstEnabled = (items: readonly MenuItem[]) => items.findIndex((i) => !i.disabled);
function lastEnabled(items: readonly MenuItem[]): number {
  for (let i = items.length - 1; i >= 0; i--) if (!items[i].disabled) return i;
  return -1;
}

function step(items: readonly MenuItem[], active: number, by: 1 | -1, accept: (item: MenuItem) => boolean): number {
  const n = items.length;
  for (let k = 1; k <= n; k++) {
    const i = (((active + by * k) % n) + n) % n;
    if (!items[i].disabled && accept(items[i])) return i;
  }
  return active;
}

/**
 * Where `key` moves the active entry, or null when the key is not one that
 * moves it. With no enabled entry nothing moves (the answer is `active`).
 */
export function menuKeyTarget(items: readonly MenuItem[], active: number, key: string): number | null {
  const any = firstEnabled(items) >= 0;
  switch (key) {
    case "ArrowDown":
      return any ? step(items, active, 1, () => true) : active;
    case "ArrowUp":
      return any ? step(items, active, -1, () => true) : active;
    case "Home":
      return any ? firstEnabled(items) : active;
    case "End":
      return any ? lastEnabled(items) : active;
  }
  if (key.length === 1 && key.trim() !== "") {
    const letter = key.toLocaleLowerCase();
    return any ? step(items, active, 1, (item) => item.label.toLocaleLowerCase().startsWith(letter)) : active;
  }
  return null;
}

export interface MenuListProps {
  items: readonly MenuItem[];
  label: string;
  active: number;
  setActive: (index: number) => void;
  onChoose: (item: MenuItem) => void;
  onKeyDown: (event: KeyboardEvent<HTMLDivElement>) => void;
  className?: string;
}

/** The entries of a menu; only the active one is in the tab order and focus follows it. */
export function MenuList({ items, label, active, setActive, onChoose, onKeyDown, className }: MenuListProps) {
  const entries = useRef<(HTMLButtonElement | null)[]>([]);
  useEffect(() => {
    entries.current[active]?.focus();
  }, [active]);
  return (
    <div role="menu" aria-label={label} className={className} onKeyDown={onKeyDown}>
      {items.map((item, i) => {
        const classes = ["menu__item"];
        if (item.tone === "danger") classes.push("menu__item--danger");
        if (item.separated) classes.push("menu__item--separated");
        if (item.disabled) classes.push("menu__item--muted");
        return (
          <button
            key={item.label}
            ref={(el) => {
              entries.current[i] = el;
            }}
            type="button"
            role="menuitem"
            className={classes.join(" ")}
            aria-disabled={item.disabled ? true : undefined}
            tabIndex={i === active ? 0 : -1}
            onFocus={() => setActive(i)}
            onClick={() => {
              if (!item.disabled) onChoose(item);
            }}
          >
            {item.label}
          </button>
        );
      })}
    </div>
  );
}

/** Moves the active entry for the shared keys; answers whether the key was one of them. */
function moveByKey(event: KeyboardEvent, items: readonly MenuItem[], active: number, setActive: (i: number) => void) {
  const target = menuKeyTarget(items, active, event.key);
  if (target === null) return false;
  event.preventDefault();
  if (target !== active) setActive(target);
  return true;
}

export interface MenuPoint {
  x: number;
  y: number;
  items: MenuItem[];
  /** What had the focus when the menu opened. */
  returnTo: HTMLElement | null;
}

/** The right-click menu state of one screen. */
export interface ContextMenu {
  at: MenuPoint | null;
  open: (event: { preventDefault(): void; clientX: number; clientY: number }, items: MenuItem[]) => void;
  close: () => void;
}

export function useContextMenu(): ContextMenu {
  const [at, setAt] = useState<MenuPoint | null>(null);
  const open = useCallback<ContextMenu["open"]>((event, items) => {
    // The web view's own menu never shows over a list, even when there is nothing to offer.
    event.preventDefault();
    if (items.length === 0) return;
    const here = document.activeElement;
    const focused = here instanceof HTMLElement && here !== document.body ? here : null;
    // Opened again over itself (a key and the web view's own menu event), it keeps where it came from.
    setAt((before) => ({
      x: event.clientX,
      y: event.clientY,
      items,
      returnTo: focused?.closest(".menu__list") ? (before?.returnTo ?? null) : focused,
    }));
  }, []);
  const close = useCallback(() => setAt(null), []);
  return { at, open, close };
}

/** Where a menu opened at the pointer (x, y) sits: upward near the bottom, leftward near the right edge. */
export function floatingPlacement(x: number, y: number, width: number, height: number, clearance: number) {
  const style: CSSProperties = {};
  if (height - y < clearance) style.bottom = height - y;
  else style.top = y;
  if (width - x < 220) style.right = width - x;
  else style.left = x;
  return style;
}

/** The right-click menu of a `ContextMenu`, fixed at the pointer. */
export function ActionsMenu({ state, label = "Actions" }: { state: ContextMenu; label?: string }) {
  const { at, close } = state;
  const [active, setActive] = useState(0);
  const items = at?.items ?? [];

  // Each opening (each new `at`) starts at the first enabled entry, from its first frame.
  const [openedFor, setOpenedFor] = useState<MenuPoint | null>(null);
  if (at !== openedFor) {
    setOpenedFor(at);
    if (at) setActive(Math.max(firstEnabled(at.items), 0));
  }

  useEffect(() => {
    if (!at) return;
    const press = (event: PointerEvent) => {
      if (!(event.target instanceof Element) || !event.target.closest(".menu__list")) close();
    };
    window.addEventListener("pointerdown", press, true);
    window.addEventListener("resize", close);
    window.addEventListener("scroll", close, true);
    return () => {
      window.removeEventListener("pointerdown", press, true);
      window.removeEventListener("resize", close);
      window.removeEventListener("scroll", close, true);
    };
  }, [at, close]);

  if (!at || items.length === 0) return null;
  const style = floatingPlacement(at.x, at.y, window.innerWidth, window.innerHeight, menuClearance());
  const closeBack = () => {
    flushSync(close);
    if (at.returnTo?.isConnected) at.returnTo.focus();
  };
  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (moveByKey(event, items, active, setActive)) return;
    if (event.key === "Escape" || event.key === "Tab") {
      event.preventDefault();
      closeBack();
    }
  };
  return (
    <div className="menu menu--floating" style={style}>
      <MenuList
        items={items}
        label={label}
        active={active}
        setActive={setActive}
        className="menu__list"
        onKeyDown={onKeyDown}
        onChoose={(item) => {
          // Closed on screen before the entry acts, so what it opens starts from a closed menu
          // and, being opened from where the menu was, gives the focus back there.
          closeBack();
          item.onSelect();
        }}
      />
    </div>
  );
}

export interface MenuButtonProps {
  label: string;
  /** Empty entries are dropped. */
  items: readonly (MenuItem | null | undefined | false)[];
}

/** A row's menu behind a small ellipsis button. */
export function MenuButton({ label, items: given }: MenuButtonProps) {
  const items = given.filter((i): i is MenuItem => !!i);
  const [open, setOpen] = useState(false);
  const [up, setUp] = useState(false);
  const [active, setActive] = useState(0);
  const button = useRef<HTMLButtonElement>(null);
  const box = useRef<HTMLSpanElement>(null);

  useEffect(() => {
    if (!open) return;
    const press = (event: PointerEvent) => {
      if (!(event.target instanceof Node) || !box.current?.contains(event.target)) setOpen(false);
    };
    window.addEventListener("pointerdown", press, true);
    return () => window.removeEventListener("pointerdown", press, true);
  }, [open]);

  if (items.length === 0) return null;

  const openAt = (index: number) => {
    const rect = button.current?.getBoundingClientRect();
    setUp(rect ? window.innerHeight - rect.bottom < menuClearance() : false);
    setActive(Math.max(index, 0));
    setOpen(true);
  };
  const closeToButton = () => {
    flushSync(() => setOpen(false));
    button.current?.focus();
  };

  const onButtonKey = (event: KeyboardEvent<HTMLButtonElement>) => {
    if (event.key === "ArrowDown") {
      event.preventDefault();
      openAt(firstEnabled(items));
    } else if (event.key === "ArrowUp") {
      event.preventDefault();
      openAt(lastEnabled(items));
    }
  };
  const onListKey = (event: KeyboardEvent<HTMLDivElement>) => {
    if (moveByKey(event, items, active, setActive)) return;
    if (event.key === "Escape") {
      event.preventDefault();
      closeToButton();
    } else if (event.key === "Tab") {
      setOpen(false);
    }
  };

  return (
    <span
      ref={box}
      className="menu"
      onClick={(e: ReactMouseEvent) => e.stopPropagation()}
      onKeyDown={(e) => {
        // Keys pressed in the menu never act on the row around it.
        if (e.key === "Enter" || e.key === " ") e.stopPropagation();
      }}
    >
      <Button
        ref={button}
        size="sm"
        icon
        aria-label={label}
        title={label}
        aria-haspopup="menu"
        aria-expanded={open ? true : undefined}
        onClick={() => (open ? setOpen(false) : openAt(firstEnabled(items)))}
        onKeyDown={onButtonKey}
      >
        <Ellipsis size={16} aria-hidden="true" />
      </Button>
      {open && (
        <MenuList
          items={items}
          label={label}
          active={active}
          setActive={setActive}
          className={up ? "menu__list menu__list--up" : "menu__list"}
          onKeyDown={onListKey}
          onChoose={(item) => {
            closeToButton();
            item.onSelect();
          }}
        />
      )}
    </span>
  );
}
