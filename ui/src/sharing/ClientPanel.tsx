// One AI's permissions, the right-hand side of the Sharing screen: how much it
// may see, which accounts, how far back, for how long and whether category
// names go with it; what it took; the programs it connected through; and
// cutting it off. Every click saves the whole grant at once through
// `onChange`; nothing changes on screen until the screen hands back the saved
// grant, so the grant drawn is always the one in force. Controls are never
// disabled while a save runs. Names that came from a connecting program are
// drawn as text only, and break anywhere: one may be a hundred letters without
// a space.
import { useId, useState, type ReactNode } from "react";
import type { GrantChoice } from "../commands";
import { Section } from "../frame/layout";
import { Badge, Button, Dialog, Notice, Row } from "../primitives";
import type { AccountRow, AiClient, CategoryRow, Disclosure, GrantWindow } from "../types";
import { Chip, Chips } from "./Chip";
import {
  accountOn,
  completeGrant,
  CUSTOM_START,
  CUSTOM_UNITS,
  DURATIONS,
  grantStatusText,
  groupByDay,
  disclosureMeta,
  matchesPreset,
  OUTCOMES,
  RUNGS,
  summaryAfterBadge,
  rungOf,
  sameWindow,
  toggleAccount,
  toggleAllAccounts,
  unsharedCategoriesText,
  WINDOW_PRESETS,
  type GrantChange,
} from "./grantModel";

export type PanelTab = "see" | "took" | "connection";

export interface ClientPanelProps {
  client: AiClient;
  accounts: Pick<AccountRow, "id" | "label" | "currency">[];
  history: Disclosure[];
  categories: Pick<CategoryRow, "id" | "name" | "shared">[];
  onChange: (grant: GrantChoice) => void;
  onDisconnect: () => void;
}

const Hint = ({ detail, children }: { detail?: boolean; children: ReactNode }) => (
  <p className={detail ? "field__hint field__hint--detail" : "field__hint"}>{children}</p>
);

export function ClientPanel({ client, accounts, history, categories, onChange, onDisconnect }: ClientPanelProps) {
  const [tab, setTab] = useState<PanelTab>("see");
  const [confirming, setConfirming] = useState(false);
  const tabIds = useId();
  const grant = client.grant;
  const save = (change: GrantChange) => onChange(completeGrant(grant, change));
  const accountIds = accounts.map((a) => a.id);

  const tabs: { id: PanelTab; label: string; count?: number }[] = [
    { id: "see", label: "What it can see" },
    { id: "took", label: "What it took", count: history.length },
    { id: "connection", label: "Connection" },
  ];

  return (
    <div className="stack">
      <div className="client">
        <h2 className="client__name">{client.name}</h2>
        <Button variant="danger" onClick={() => setConfirming(true)}>
          Cut it off
        </Button>
      </div>
      <div className="tabs tabs--inline" role="tablist" aria-label="Sharing">
        {tabs.map((t) => (
          <button
            key={t.id}
            type="button"
            role="tab"
            id={`${tabIds}-${t.id}`}
            aria-selected={tab === t.id}
            aria-controls={`${tabIds}-panel`}
            className="tab"
            onClick={() => setTab(t.id)}
          >
            {t.label}
            {t.count !== undefined && t.count > 0 && <span className="tab__count">{t.count}</span>}
          </button>
        ))}
      </div>
      <div role="tabpanel" id={`${tabIds}-panel`} aria-labelledby={`${tabIds}-${tab}`}>
        {tab === "see" && (
          <>
            <Section title="How much it can see">
              <Hint detail>
                Pick one. Each includes everything above it, and every change here saves and takes effect straight
                away.
              </Hint>
              <TierLadder on={rungOf(grant)} onPick={(tier, shareCategories) => save({ tier, share_categories: shareCategories })} />
              <div className="sharing__preview">
                {grant.share_categories ? (
                  <CategoryPreview categories={categories} />
                ) : (
                  grant.tier !== "nothing" && (
                    <Hint detail>
                      A category is your own label rather than anything the bank printed, so nothing sends them until
                      you pick an option that says so.
                    </Hint>
                  )
                )}
              </div>
            </Section>
            {grant.tier !== "nothing" && (
              <>
                <Section title="Which accounts">
                  <Chips>
                    <Chip shape="box" on={grant.all_accounts} onClick={() => save(toggleAllAccounts(grant, accountIds))}>
                      All accounts
                    </Chip>
                    {accounts.map((a) => (
                      <Chip
                        key={a.id}
                        shape="box"
                        on={accountOn(grant, a.id)}
                        onClick={() => save(toggleAccount(grant, accountIds, a.id))}
                      >
                        {a.label} · {a.currency}
                      </Chip>
                    ))}
                  </Chips>
                  {grant.all_accounts && <Hint detail>Including any account you add later.</Hint>}
                  {!grant.all_accounts && grant.account_ids.length === 0 && (
                    <Hint detail>Nothing is picked, so nothing is shared.</Hint>
                  )}
                </Section>
                <Section title="How far back">
                  <WindowChooser window={grant.window} onPick={(window) => save({ window })} />
                  <Hint detail>
                    A date range narrows one request, not the total. An AI can ask again next month, and again after
                    that — the history below is what shows that pattern.
                  </Hint>
                </Section>
                <Section title="For how long">
                  <Chips label="For how long">
                    {DURATIONS.map((d) => (
                      <Chip
                        key={d.duration}
                        shape="radio"
                        on={grant.duration === d.duration}
                        onClick={() => save({ duration: d.duration })}
                      >
                        {d.label}
                      </Chip>
                    ))}
                  </Chips>
                  <StatusLine grant={grant} onRenew={() => save({})} />
                </Section>
              </>
            )}
            <Section>
              <Notice>AIs never get your original bank statement files.</Notice>
            </Section>
          </>
        )}
        {tab === "took" && (
          <Section title="What was actually shared">
            <div className="stack">
              <Hint>Written as it happens, and never edited. Refusals are here too.</Hint>
              <DisclosureList entries={history} />
            </div>
          </Section>
        )}
        {tab === "connection" && (
          <Section title="Programs it has connected through">
            <div className="stack stack--tight">
              {client.programs.length > 0 ? (
                <p className="sharing__wrap">{client.programs.map((p) => p.name).join(", ")}</p>
              ) : (
                <Hint>It gave no program name when it connected.</Hint>
              )}
              <Hint>
                Each is the name the program gave itself when it connected. Programs from one company share one entry,
                so Claude Desktop and Claude Code are both Claude.
              </Hint>
            </div>
          </Section>
        )}
      </div>
      <Dialog
        open={confirming}
        title={<span className="sharing__wrap">{`Cut off ${client.name}?`}</span>}
        onClose={() => setConfirming(false)}
        actions={
          <>
            <Button onClick={() => setConfirming(false)}>Cancel</Button>
            <Button
              variant="danger"
              onClick={() => {
                setConfirming(false);
                onDisconnect();
              }}
            >
              Cut it off
            </Button>
          </>
        }
      >
        <p>
          It stops receiving anything immediately. What it was allowed to see goes with it, so connecting again means
          choosing all of that afresh.
        </p>
        <p className="dialog__aside">The record of what it asked for stays, including the requests that were refused.</p>
      </Dialog>
    </div>
  );
}

function StatusLine({ grant, onRenew }: { grant: AiClient["grant"]; onRenew: () => void }) {
  const text = grantStatusText(grant);
  return (
    <>
      {text !== null && <Hint detail>{text}</Hint>}
      {grant.status === "expired" && (
        <div>
          <Button variant="primary" onClick={onRenew}>
            Renew for 7 days
          </Button>
        </div>
      )}
    </>
  );
}

export function TierLadder({ on, onPick }: { on: string; onPick: (tier: GrantChoice["tier"], shareCategories: boolean) => void }) {
  return (
    <div className="ladder" role="radiogroup" aria-label="How much it can see">
      {RUNGS.map((rung) => (
        <button
          key={rung.id}
          type="button"
          role="radio"
          aria-checked={on === rung.id}
          className={on === rung.id ? "rung rung--on" : "rung"}
          onClick={() => onPick(rung.tier, rung.shareCategories)}
        >
          <span className="rung__mark" />
          <span className="rung__text">
            <span className="rung__name">{rung.label}</span>
            <span className="rung__detail">{rung.detail}</span>
          </span>
        </button>
      ))}
    </div>
  );
}

/** How far back: three presets, or a count of days, weeks or months. */
export function WindowChooser({ window, onPick }: { window: GrantWindow | null; onPick: (window: GrantWindow | null) => void }) {
  // On when the window matches no preset; afterwards only clicks change it.
  const [custom, setCustom] = useState(() => !matchesPreset(window));
  const count = window?.count ?? CUSTOM_START.count;
  const unit = window?.unit ?? CUSTOM_START.unit;
  // What is being typed, while it differs from the stored count: a field reset
  // to the stored count on every keystroke could never be emptied and retyped.
  // Leaving the field, or a new stored count, shows the stored count again.
  const [draft, setDraft] = useState<string | null>(null);
  const [shownCount, setShownCount] = useState(count);
  if (shownCount !== count) {
    setShownCount(count);
    setDraft(null);
  }
  return (
    <>
      <Chips label="How far back">
        {WINDOW_PRESETS.map((preset) => (
          <Chip
            key={preset.label}
            shape="radio"
            on={!custom && sameWindow(preset.window, window)}
            onClick={() => {
              setCustom(false);
              onPick(preset.window);
            }}
          >
            {preset.label}
          </Chip>
        ))}
        <Chip
          shape="radio"
          on={custom}
          onClick={() => {
            setCustom(true);
            onPick(window ?? CUSTOM_START);
          }}
        >
          Custom
        </Chip>
      </Chips>
      {custom && (
        <div className="inline">
          <input
            type="number"
            min={1}
            step={1}
            className="input input--number"
            aria-label="How many"
            value={draft ?? count}
            onChange={(e) => {
              setDraft(e.target.value);
              // Only a whole number of at least one is a window the core keeps.
              const value = Number(e.target.value);
              if (e.target.value.trim() !== "" && Number.isInteger(value) && value >= 1) onPick({ count: value, unit });
            }}
            onBlur={() => setDraft(null)}
          />
          <Chips label="Unit">
            {CUSTOM_UNITS.map((u) => (
              <Chip key={u.unit} shape="radio" on={unit === u.unit} onClick={() => onPick({ count, unit: u.unit })}>
                {u.label}
              </Chip>
            ))}
          </Chips>
        </div>
      )}
    </>
  );
}

/** What an AI took, grouped by day, newest first. */
export function DisclosureList({ entries, now }: { entries: Disclosure[]; now?: Date }) {
  if (entries.length === 0) return <Hint>Nothing has been shared yet.</Hint>;
  return (
    <div className="stack">
      {groupByDay(entries, now).map((group, i) => (
        <div key={`${i}-${group.label}`} className="stack stack--tight">
          <h3 className="log__day">{group.label}</h3>
          <div className="rows rows--history">
            {group.entries.map((entry) => {
              const outcome = OUTCOMES[entry.outcome] ?? { label: entry.outcome, tone: "neutral" as const };
              return (
                <Row
                  key={entry.id}
                  title={
                    <>
                      <Badge tone={outcome.tone}>{outcome.label}</Badge> {summaryAfterBadge(outcome.label, entry.summary)}
                    </>
                  }
                  meta={disclosureMeta(entry)}
                />
              );
            })}
          </div>
        </div>
      ))}
    </div>
  );
}

/** Which category names a grant with category sharing would send. */
export function CategoryPreview({ categories }: { categories: Pick<CategoryRow, "id" | "name" | "shared">[] }) {
  const shared = categories.filter((c) => c.shared);
  const unshared = categories.length - shared.length;
  return (
    <div className="stack stack--tight">
      {shared.length === 0 ? (
        <Hint>
          None of your categories are marked shareable, so nothing would be sent. You mark them in the Ledger, under
          Manage categories.
        </Hint>
      ) : (
        <>
          <Hint>These names would be sent, and no others:</Hint>
          <div className="chips">
            {shared.map((c) => (
              <Badge key={c.id}>{c.name}</Badge>
            ))}
          </div>
        </>
      )}
      {unshared > 0 && <Hint>{unsharedCategoriesText(unshared)}</Hint>}
      <Hint>
        A category you never share is counted with everything uncategorized. That hides it well while plenty is
        uncategorized — if you categorize nearly every transaction, the few that are left stand out.
      </Hint>
    </div>
  );
}
