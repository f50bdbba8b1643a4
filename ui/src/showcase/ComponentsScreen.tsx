// The components showcase: every building block in its variants, so their
// look can be judged in both themes. Built only into development and test
// builds; no control of the application leads here. Every example is inert.
//
// The tool that forgot the library folder is left out: the core has no
// command behind it, so the button could only fail in silence.
import { Contrast } from "lucide-react";
import { useState } from "react";
import { PageBody, PageHeader, Section } from "../frame/layout";
import {
  Badge,
  Button,
  Dialog,
  EmptyState,
  Field,
  HintBubble,
  MenuButton,
  Notice,
  Row,
  Spinner,
  Toast,
  Toasts,
  type MenuItem,
} from "../primitives";

const nothing = () => {};

const EXAMPLE_MENU: MenuItem[] = [
  { label: "Reread document", onSelect: nothing },
  { label: "Move document", onSelect: nothing },
  { label: "Show file in folder", onSelect: nothing },
  { label: "Delete document", onSelect: nothing, tone: "danger", separated: true },
];

const exampleMenu = <MenuButton label="Actions" items={EXAMPLE_MENU} />;

export interface ComponentsScreenProps {
  /** Shows the first-run screens in their preview mode; without it the first-run tools are not offered. */
  onPreviewFirstRun?: () => void;
}

export function ComponentsScreen({ onPreviewFirstRun }: ComponentsScreenProps) {
  const [dialogOpen, setDialogOpen] = useState(false);
  const closeDialog = () => setDialogOpen(false);
  return (
    <>
      <PageHeader title="Components" subtitle="Development only. Toggle the theme in the sidebar to check both." />
      <PageBody>
        {onPreviewFirstRun && (
          <Section title="First run">
            <div className="stack">
              <p className="field__hint">
                Preview shows the screen and changes nothing — no folder is saved and no document is added. Use it for
                anything to do with how the screen looks or reads.
              </p>
              <div className="inline">
                <Button onClick={onPreviewFirstRun}>Preview first run</Button>
              </div>
            </div>
          </Section>
        )}
        <Section title="Type">
          <div className="stack">
            <h1>Display, serif</h1>
            <h2>Section heading</h2>
            <p>
              Body text sits at a comfortable reading size with generous line height. This app holds people's medical
              and financial records, so it should feel like a private notebook rather than a database client.
            </p>
            <p className="field__hint">Hint and metadata text.</p>
          </div>
        </Section>
        <Section title="Buttons">
          <div className="inline">
            <Button variant="primary">Primary</Button>
            <Button variant="secondary">Secondary</Button>
            <Button variant="outline">Outline</Button>
            <Button>Ghost</Button>
            <Button variant="danger">Danger</Button>
            <Button variant="primary" disabled>
              Disabled
            </Button>
            <Button size="sm">Small</Button>
            <Button icon aria-label="Contrast">
              <Contrast size={16} aria-hidden="true" />
            </Button>
          </div>
        </Section>
        <Section title="Inputs">
          <div className="stack">
            <Field label="Name" placeholder="Health, Finances, Home…" />
            <Field label="With a hint" placeholder="Something" hint="Explains what happens, before it happens." />
          </div>
        </Section>
        <Section title="Hint">
          <p>
            Closing balance <HintBubble text="What the account held after the last transaction on the statement." />
          </p>
          <p className="field__hint">
            Hover it. For a sentence you need once, beside something already on screen — not for guidance on a control
            you are about to use, which stays a visible hint under the field.
          </p>
        </Section>
        <Section title="Badges">
          <div className="inline">
            <Badge>Bank statement</Badge>
            <Badge tone="accent">Extracting</Badge>
            <Badge tone="success">Verified</Badge>
            <Badge tone="warning">Needs review</Badge>
            <Badge tone="danger">Failed</Badge>
          </div>
        </Section>
        <Section title="Rows">
          <div className="rows">
            <Row
              title="Statement — March 2026.pdf"
              meta="Bank statement · 12 Mar"
              badge={<Badge tone="success">Verified</Badge>}
              actions={exampleMenu}
              onClick={nothing}
            />
            <Row
              title="Statement — April 2026.pdf"
              meta="Bank statement · 12 Apr"
              badge={<Badge>No account</Badge>}
              pinned={<Button size="sm">Account</Button>}
              actions={exampleMenu}
              onClick={nothing}
            />
            <Row
              title="Invoice — 8 March.pdf"
              meta="Utility bill · 8 Mar"
              badge={<Badge tone="warning">Needs review</Badge>}
              actions={exampleMenu}
              onClick={nothing}
              selected
            />
            <Row title="Notes.md" meta="Note · 2 Mar" />
          </div>
        </Section>
        <Section title="Notices">
          <div className="stack">
            <Notice>Deleted documents stay in the trash until you remove them.</Notice>
            <Notice tone="warning">
              This folder appears to be inside OneDrive, so your documents are being synced to the cloud.
            </Notice>
            <Notice tone="danger">That file is outside the folder Quillomere is allowed to touch.</Notice>
          </div>
        </Section>
        <Section title="Empty state">
          <EmptyState
            title="Nothing here yet"
            body="Add documents to your library and they will be read, sorted, and kept where you can find them."
            action={<Button variant="primary">Add documents</Button>}
          />
        </Section>
        <Section title="Toasts">
          {/* Shown in place rather than in the window's corner. */}
          <Toasts style={{ position: "static", alignItems: "flex-start" }}>
            <Toast>Adding 2 of 5…</Toast>
            <Toast
              actions={
                <>
                  <Button size="sm" variant="secondary">
                    Undo
                  </Button>
                  <Button size="sm">Dismiss</Button>
                </>
              }
            >
              Moved <strong>statement.pdf</strong> to the trash.
            </Toast>
          </Toasts>
        </Section>
        <Section title="Dialog and progress">
          <div className="inline">
            <Button variant="secondary" onClick={() => setDialogOpen(true)}>
              Open dialog
            </Button>
            <Spinner />
          </div>
        </Section>
      </PageBody>
      <Dialog
        open={dialogOpen}
        title="Move your folder?"
        onClose={closeDialog}
        actions={
          <>
            <Button onClick={closeDialog}>Cancel</Button>
            <Button variant="primary" onClick={closeDialog}>
              Move
            </Button>
          </>
        }
      >
        Everything in your Quillomere folder will be copied to the new location, then removed from the old one. Nothing
        leaves this computer.
      </Dialog>
    </>
  );
}
