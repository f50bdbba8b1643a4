// The home screen: what waits to be checked, which reminders are due, what
// was spent in the latest month and which documents changed last, each card
// leading to the screen that deals with it, and the search box over the whole
// library. It reads nothing itself: the App hands it the stores' contents.
import { useEffect, useRef, useState, type ReactNode } from "react";
import { PageBody, PageHeader, Section } from "../frame/layout";
import { latestMonth, moneyText, monthText, monthTotals, shortDateOfTime, waitingText } from "../formats";
import { SupportLine } from "../help/HelpScreen";
import { Button, EmptyState, Field, Row, type Tone } from "../primitives";
import { dueText, isDueBeforeTomorrow } from "../reminders/due";
import { FoundList } from "../search/FoundList";
import type { DocTypeKey, DocumentRow, LibraryFile, MoneyContext, Reminder } from "../types";

export interface HomeScreenProps {
  files: readonly LibraryFile[];
  needsReview: readonly DocumentRow[];
  /** Open reminders, ordered by when they are due. */
  reminders: readonly Reminder[];
  money: MoneyContext | null;
  search: string;
  onSearch: (text: string) => void;
  onOpenReview: () => void;
  onOpenReminders: () => void;
  onOpenLedger: () => void;
  onOpenDocuments: () => void;
  onOpenSupport: () => void;
  onImport: (docType: DocTypeKey | null) => void;
  onOpenPath: (path: string) => void;
  onError: (error: unknown) => void;
}

/** How many recently changed files the home screen lists. */
const RECENT = 5;

/** The files with a modification time, newest first (equal times keep the list's order), at most five. */
export function recentFiles(files: readonly LibraryFile[]): LibraryFile[] {
  return files
    .filter((f) => f.modified !== null)
    .sort((a, b) => b.modified! - a.modified!)
    .slice(0, RECENT);
}

function HomeCard({ title, action, onAction, wide, children }: { title: string; action: string; onAction: () => void; wide?: boolean; children: ReactNode }) {
  return (
    <section className={wide ? "home__card home__card--wide" : "home__card"}>
      <h2 className="home__title">{title}</h2>
      <div className="home__body">{children}</div>
      <div className="home__action">
        <Button size="sm" onClick={onAction}>
          {action}
        </Button>
      </div>
    </section>
  );
}

function HomeFigure({ value, unit, tone }: { value: number; unit: string; tone: Tone }) {
  return (
    <p className={`home__figure home__figure--${tone}`}>
      {value} <span className="home__unit">{unit}</span>
    </p>
  );
}

const Quiet = ({ children }: { children: ReactNode }) => <p className="home__quiet">{children}</p>;

export function HomeScreen(props: HomeScreenProps) {
  const { files, needsReview, reminders, money } = props;
  const header = <PageHeader title="Quillomere" subtitle="Your whole library." />;
  if (files.length === 0) {
    return (
      <>
        {header}
        <PageBody>
          <EmptyState
            title="Add a few bank statements to get started"
            body="Quillomere reads the transactions out of a PDF statement — the dates, the amounts and what each one was for. It copies each file into the folder you chose and leaves your original exactly where it is. The files you add never leave this computer."
            action={
              <Button variant="primary" onClick={() => props.onImport(null)}>
                Add documents
              </Button>
            }
          />
        </PageBody>
      </>
    );
  }

  const due = reminders.filter((r) => isDueBeforeTomorrow(r.due_at));
  const recent = recentFiles(files);
  const month = money ? latestMonth(money) : null;
  const spending = money && month ? monthTotals(money, "out", month) : null;
  const hasMoney = spending !== null && spending.totals.length > 0;
  const excluded = money?.excluded_documents ?? 0;

  let moneyBody: ReactNode;
  let moneyAction: [string, () => void];
  if (hasMoney) {
    moneyBody = (
      <>
        <div className="home__money">
          {spending.totals.map((t) => (
            <span key={t.currency} className="home__amount">
              <span className="home__currency">{t.currency}</span>
              {moneyText(t.cents)}
            </span>
          ))}
        </div>
        <Quiet>
          Spent in {monthText(month!)}, {spending.accounts === 1 ? "one account" : `${spending.accounts} accounts`}
        </Quiet>
      </>
    );
    moneyAction = ["Open the ledger", props.onOpenLedger];
  } else if (excluded > 0) {
    moneyBody = (
      <Quiet>
        {excluded === 1
          ? "1 bank statement isn't counted yet."
          : `${excluded} bank statements aren't counted yet.`}
      </Quiet>
    );
    moneyAction = ["Go to documents", props.onOpenDocuments];
  } else {
    moneyBody = <Quiet>No figures yet. Add a bank statement and Quillomere reads the transactions out of it.</Quiet>;
    moneyAction = ["Add bank statements", () => props.onImport("bank_statement")];
  }

  return (
    <>
      {header}
      <PageBody>
        <SearchBox text={props.search} onChange={props.onSearch} onOpen={props.onOpenPath} onError={props.onError} />
        <div className="home">
          <HomeCard
            title="Documents to check"
            action={needsReview.length > 0 ? "Check them" : "About this"}
            onAction={props.onOpenReview}
          >
            {needsReview.length > 0 ? (
              <>
                <HomeFigure value={needsReview.length} unit={needsReview.length === 1 ? "document" : "documents"} tone="warning" />
                <Quiet>{waitingText(needsReview)}</Quiet>
              </>
            ) : (
              <Quiet>Nothing to check. A statement that cannot be stored as fact waits here, with what became of it.</Quiet>
            )}
          </HomeCard>
          <HomeCard
            title="Reminders"
            action={due.length > 0 ? "Open reminders" : "Set a reminder"}
            onAction={props.onOpenReminders}
          >
            {due.length > 0 ? (
              <>
                <HomeFigure value={due.length} unit="due" tone="danger" />
                <Quiet>
                  {due[0].title} — {dueText(due[0].due_at)}
                </Quiet>
              </>
            ) : (
              <Quiet>Nothing due. Set one yourself, or let a due date found in a document become one.</Quiet>
            )}
          </HomeCard>
          <HomeCard title="Your money" action={moneyAction[0]} onAction={moneyAction[1]}>
            {moneyBody}
          </HomeCard>
          <HomeCard title="Recent documents" action="All documents" onAction={props.onOpenDocuments} wide>
            {recent.length > 0 ? (
              <div className="rows">
                {recent.map((f) => (
                  <Row
                    key={f.path}
                    title={f.path}
                    meta={shortDateOfTime(f.modified) ?? undefined}
                    onClick={() => props.onOpenPath(f.path)}
                  />
                ))}
              </div>
            ) : (
              <Quiet>
                Nothing yet. Add your documents and Quillomere reads what it can out of them — they stay in the folder you
                chose.
              </Quiet>
            )}
          </HomeCard>
        </div>
        <SupportLine onOpenSupport={props.onOpenSupport} />
      </PageBody>
    </>
  );
}

interface SearchBoxProps {
  text: string;
  onChange: (text: string) => void;
  onOpen: (path: string) => void;
  onError: (error: unknown) => void;
}

/** The search field with its floating results panel, dismissed by Escape or a press outside. */
export function SearchBox({ text, onChange, onOpen, onError }: SearchBoxProps) {
  const [dismissed, setDismissed] = useState(false);
  // Any change of the text brings a dismissed panel back.
  const [seen, setSeen] = useState(text);
  if (seen !== text) {
    setSeen(text);
    setDismissed(false);
  }
  const box = useRef<HTMLDivElement>(null);
  const input = useRef<HTMLInputElement>(null);
  const showing = text.trim() !== "" && !dismissed;
  useEffect(() => input.current?.focus(), []);
  useEffect(() => {
    if (!showing) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") setDismissed(true);
    };
    const onPress = (e: PointerEvent) => {
      if (box.current && e.target instanceof Node && !box.current.contains(e.target)) setDismissed(true);
    };
    window.addEventListener("keydown", onKey);
    window.addEventListener("pointerdown", onPress);
    return () => {
      window.removeEventListener("keydown", onKey);
      window.removeEventListener("pointerdown", onPress);
    };
  }, [showing]);
  return (
    <div className="searching" ref={box}>
      <Section>
        <Field
          ref={input}
          placeholder="Search your transactions, documents and notes…"
          aria-label="Search your transactions, documents and notes"
          value={text}
          onChange={(e) => onChange(e.target.value)}
        />
      </Section>
      {showing && (
        <div className="searching__panel" role="region" aria-label="Search results">
          <FoundList text={text} onOpen={onOpen} onError={onError} />
          <div className="searching__close">
            <Button size="sm" onClick={() => onChange("")}>
              Clear
            </Button>
          </div>
        </div>
      )}
    </div>
  );
}
