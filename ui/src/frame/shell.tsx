// The window's frame around the pages: the shell with its rail of views, the
// rail's entries and theme button, and the crumbs that lead from a sub-view
// back to its parent.
import { ChevronRight, Contrast, Moon, Sun } from "lucide-react";
import { useLayoutEffect, type CSSProperties, type ReactNode } from "react";
import { litEntry, parentView, RAIL_FOOTER, RAIL_ITEMS, viewLabel, type ViewKey } from "../app/views";
import { Button } from "../primitives";
import type { ThemePreference } from "../theme";

export interface NavItemProps {
  id: ViewKey;
  label: string;
  count?: number;
  lit: ViewKey | null;
  navigate: (view: ViewKey) => void;
}

export function NavItem({ id, label, count = 0, lit, navigate }: NavItemProps) {
  return (
    <button type="button" className="nav-item" aria-current={lit === id} onClick={() => navigate(id)}>
      <span className="nav-item__dot" aria-hidden="true" />
      <span className="nav-item__text">{label}</span>
      {count > 0 && <span className="nav-item__count">{count}</span>}
    </button>
  );
}

const THEME_ICONS = { system: Contrast, light: Sun, dark: Moon } as const;

export interface RailProps {
  view: ViewKey;
  counts: Partial<Record<ViewKey, number>>;
  theme: ThemePreference;
  navigate: (view: ViewKey) => void;
  cycleTheme: () => void;
}

export function Rail({ view, counts, theme, navigate, cycleTheme }: RailProps) {
  const lit = litEntry(view);
  const ThemeIcon = THEME_ICONS[theme];
  const label = `Theme: ${theme}`;
  return (
    <nav className="rail">
      <div className="rail__brand">Quillomere</div>
      <div className="rail__items">
        {RAIL_ITEMS.map((e) => (
          <NavItem key={e.id} id={e.id} label={e.label} count={counts[e.id]} lit={lit} navigate={navigate} />
        ))}
      </div>
      <div className="rail__controls">
        <Button size="sm" icon title={label} aria-label={label} onClick={cycleTheme}>
          <ThemeIcon size={16} aria-hidden="true" />
        </Button>
      </div>
      <div className="rail__footer">
        {RAIL_FOOTER.map((e) => (
          <NavItem key={e.id} id={e.id} label={e.label} lit={lit} navigate={navigate} />
        ))}
      </div>
    </nav>
  );
}

export interface ShellProps {
  rail: ReactNode;
  children: ReactNode;
  panel?: { content: ReactNode; width: number };
}

export function Shell({ rail, children, panel }: ShellProps) {
  const gap = panel ? `${panel.width}px` : "0px";
  // Dialogs place themselves beside the panel, so the root carries its width.
  useLayoutEffect(() => {
    document.documentElement.style.setProperty("--panel-gap", gap);
  }, [gap]);
  const style = panel ? ({ "--panel-width": `${panel.width}px` } as CSSProperties) : undefined;
  return (
    <div className={panel ? "shell shell--panel" : "shell"} style={style}>
      {rail}
      <main className="main">{children}</main>
      {panel?.content}
    </div>
  );
}

export interface CrumbStep {
  label: string;
  action: () => void;
}

export function Crumbs({ trail }: { trail: readonly CrumbStep[] }) {
  return (
    <nav className="crumbs" aria-label="Where this is">
      {trail.map((step, i) => (
        <span key={i} className="crumbs__step">
          {i > 0 && <ChevronRight size={14} className="crumbs__gap" aria-hidden="true" />}
          <button type="button" className="crumbs__link" onClick={step.action}>
            {step.label}
          </button>
        </span>
      ))}
    </nav>
  );
}

export function ParentCrumbs({ view, navigate }: { view: ViewKey; navigate: (view: ViewKey) => void }) {
  const parent = parentView(view);
  if (!parent) return null;
  return <Crumbs trail={[{ label: viewLabel(parent), action: () => navigate(parent) }]} />;
}
