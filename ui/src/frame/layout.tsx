// The layout pieces every page is built from: its header, its body and its
// sections. The shell and the rail around them belong to the App.
import type { ReactNode } from "react";
import { EditableTitle } from "../primitives";

export interface PageHeaderProps {
  title: string;
  subtitle?: ReactNode;
  eyebrow?: ReactNode;
  /** "page" by default; the document page and the note editor use "file". */
  variant?: "page" | "file";
  /** Makes the title a click-to-rename heading that commits here. */
  onRename?: (text: string) => void;
  trail?: ReactNode;
  actions?: ReactNode;
}

export function PageHeader({ title, subtitle, eyebrow, variant = "page", onRename, trail, actions }: PageHeaderProps) {
  return (
    <header className={`main__header main__header--${variant}`}>
      <div className="main__heading">
        {eyebrow !== undefined && <p className="main__eyebrow">{eyebrow}</p>}
        {onRename ? <EditableTitle as="h1" value={title} onCommit={onRename} /> : <h1>{title}</h1>}
        {subtitle !== undefined && <p className="main__subtitle">{subtitle}</p>}
      </div>
      {trail !== undefined && <div className="main__trail">{trail}</div>}
      {actions !== undefined && <div className="main__actions">{actions}</div>}
    </header>
  );
}

export function PageBody({ narrow = false, children }: { narrow?: boolean; children?: ReactNode }) {
  return <div className={narrow ? "main__body main__body--narrow" : "main__body"}>{children}</div>;
}

export function Section({
  title,
  heading = "quiet",
  children,
}: {
  title?: string;
  heading?: "quiet" | "group" | "banner";
  children?: ReactNode;
}) {
  const titleClass = heading === "quiet" ? "section__title" : `section__title section__title--${heading}`;
  return (
    <section className={heading === "group" ? "section section--group" : "section"}>
      {title !== undefined && <h2 className={titleClass}>{title}</h2>}
      {children}
    </section>
  );
}
