// Getting an AI app to talk to Quillomere: for the apps the core knows it
// writes the server entry into the app's settings with one click and follows
// the connection until the AI is listed; for everything else it shows, ready
// to copy, the three values a person types into another app by hand, and a
// ready command line for Claude Code. A failed write is shown in its group and
// opens the hand setup; only a failed read of the targets goes to the banner.
import { useCallback, useEffect, useState, type ReactNode } from "react";
import { api } from "../commands";
import { useChanged } from "../events";
import { Badge, Button, CopiedHint, Notice, Spinner, useCopy, type Copy } from "../primitives";
import { errorText } from "../sentences";
import type { AiClient, ConnectTarget } from "../types";
import {
  aiNote,
  claudeCodeCommand,
  claudeSnippet,
  displayName,
  groupTargets,
  restartStep,
  savedStep,
  SERVER_ARGUMENT,
  SERVER_NAME,
  type ConnectFailure,
  type TargetGroup,
} from "./connectModel";

export interface ConnectPanelProps {
  reached: AiClient[];
  onOpen?: (clientId: string) => void;
  onError: (message: string) => void;
}

const OTHER = "other";
const manualKey = (target: Pick<ConnectTarget, "key">) => `manual-${target.key}`;

const Hint = ({ className, children }: { className?: string; children: ReactNode }) => (
  <p className={className ? `field__hint ${className}` : "field__hint"}>{children}</p>
);

export function ConnectPanel({ reached, onOpen, onError }: ConnectPanelProps) {
  const [targets, setTargets] = useState<ConnectTarget[] | null>(null);
  const [savingKey, setSavingKey] = useState<string | null>(null);
  const [justConnected, setJustConnected] = useState<string | null>(null);
  const [lastFailure, setLastFailure] = useState<ConnectFailure | null>(null);
  const [openSetup, setOpenSetup] = useState<string | null>(null);
  const copy = useCopy();
  const report = useCallback((e: unknown) => onError(errorText(e)), [onError]);

  const readTargets = useCallback(() => api.connect_targets().then(setTargets, report), [report]);
  useEffect(() => {
    void readTargets();
  }, [readTargets]);
  useChanged(["sharing"], () => void readTargets());
  // The settings files also change outside the window (an AI app's own
  // settings, or `quillomere --disconnect` in a terminal), which sends no
  // change topic: they are read again whenever the person comes back.
  useEffect(() => {
    const again = () => {
      if (document.visibilityState === "visible") void readTargets();
    };
    window.addEventListener("focus", again);
    document.addEventListener("visibilitychange", again);
    return () => {
      window.removeEventListener("focus", again);
      document.removeEventListener("visibilitychange", again);
    };
  }, [readTargets]);

  const connect = async (target: ConnectTarget) => {
    setSavingKey(target.key);
    setLastFailure(null);
    try {
      await api.connect_client(target.key);
      setJustConnected(target.key);
      await readTargets();
    } catch (error) {
      setJustConnected(null);
      setLastFailure({ key: target.key, message: errorText(error) });
      setOpenSetup(manualKey(target));
    } finally {
      setSavingKey(null);
    }
  };

  const toggle = (id: string) => setOpenSetup((open) => (open === id ? null : id));

  if (targets === null) return <Spinner />;
  const command = targets[0]?.command ?? null;
  const refusal = copy.refusal && <Hint>{copy.refusal}</Hint>;
  return (
    <div className="stack">
      <Hint>Each AI is allowed separately.</Hint>
      <Hint>Works only while Quillomere is open and unlocked.</Hint>
      {groupTargets(targets, reached, lastFailure).map((group) => (
        <div key={group.ai} className="connect">
          <div className="connect__what">
            <span className="connect__name">
              {group.ai}
              <StateBadge group={group} />
            </span>
            {aiNote(group.ai) !== null && <Hint>{aiNote(group.ai)}</Hint>}
          </div>
          {group.state === "connected" && group.client && onOpen && (
            <Button variant="primary" onClick={() => onOpen(group.client!.id)}>
              Choose what it can see
            </Button>
          )}
          <div className="connect__apps">
            {group.targets.map((target) => (
              <TargetRow
                key={target.key}
                target={target}
                saving={savingKey}
                open={openSetup === manualKey(target)}
                onToggle={() => toggle(manualKey(target))}
                onConnect={() => void connect(target)}
                copy={copy}
              />
            ))}
            {group.ai === "Claude" && command !== null && (
              <div className="connect__app">
                <span className="connect__app-name">Claude Code</span>
                {group.claudeCodeAdded ? (
                  <span className="connect__added">✓ Added</span>
                ) : (
                  <>
                    <span className="inline">
                      <CopiedHint shown={copy.copied === "claude-code"} />
                      <Button onClick={() => void copy.copy(claudeCodeCommand(command), "claude-code")}>
                        Copy setup command
                      </Button>
                    </span>
                    <p className="field__hint connect__app-hint">
                      Paste it into Claude Code, then restart it.{copy.refusal && ` ${copy.refusal}`}
                    </p>
                  </>
                )}
              </div>
            )}
          </div>
          <Progress group={group} lastFailure={lastFailure} justConnected={justConnected} />
        </div>
      ))}
      {!targets.some((t) => t.installed) && <Notice>Neither app found. Try Another AI app.</Notice>}
      {command !== null && (
        <div className="connect">
          <div className="connect__what">
            <span className="connect__name">Another AI app</span>
            <Hint>Any app that supports MCP.</Hint>
          </div>
          <Button aria-expanded={openSetup === OTHER} onClick={() => toggle(OTHER)}>
            {openSetup === OTHER ? "Hide setup" : "Show setup"}
          </Button>
          {openSetup === OTHER && (
            <div className="connect__fields">
              <ServerFields command={command} copy={copy} place={OTHER} />
              <Hint>Leave everything else empty. Save, then restart the server in that app.</Hint>
              {refusal}
            </div>
          )}
        </div>
      )}
      <Hint>Not ChatGPT web or phone apps.</Hint>
      {targets.some((t) => t.added) && <Hint>Only Quillomere's entry is changed. Moved Quillomere? Connect again.</Hint>}
    </div>
  );
}

function StateBadge({ group }: { group: TargetGroup }) {
  switch (group.state) {
    case "failed":
      return <Badge tone="danger">Couldn't save</Badge>;
    case "connected":
      return <Badge tone="success">Connected</Badge>;
    case "waiting":
      return <Badge>Waiting for {group.ai}</Badge>;
    default:
      return null;
  }
}

function TargetRow({
  target,
  saving,
  open,
  onToggle,
  onConnect,
  copy,
}: {
  target: ConnectTarget;
  saving: string | null;
  open: boolean;
  onToggle: () => void;
  onConnect: () => void;
  copy: Copy;
}) {
  const label = saving === target.key ? "Saving…" : target.added ? "Connect again" : "Connect";
  return (
    <>
      <div className="connect__app">
        <span className="connect__app-name">
          {displayName(target)}
          {!target.installed && <Badge>Not on this computer</Badge>}
        </span>
        <span className="inline">
          <Button aria-expanded={open} onClick={onToggle}>
            {open ? "Hide" : "Can't connect?"}
          </Button>
          {target.added && <span className="connect__added">✓ Added</span>}
          <Button
            variant={target.added ? "ghost" : "primary"}
            disabled={!target.installed || saving !== null}
            onClick={onConnect}
          >
            {label}
          </Button>
        </span>
      </div>
      {open && <ManualSetup target={target} copy={copy} />}
    </>
  );
}

function Progress({
  group,
  lastFailure,
  justConnected,
}: {
  group: TargetGroup;
  lastFailure: ConnectFailure | null;
  justConnected: string | null;
}) {
  if (group.state === "none") return null;
  const steps = (children: ReactNode) => <ol className="connect__steps connect__progress">{children}</ol>;
  if (group.state === "failed") {
    return steps(
      <>
        <li className="connect__step connect__step--failed">{lastFailure?.message}</li>
        <li className="connect__step">Manual setup above.</li>
      </>,
    );
  }
  if (group.state === "waiting") {
    const added = group.targets.find((t) => t.added)!;
    return steps(
      <>
        <li className="connect__step connect__step--done">
          Saved.
          <span className="connect__where" data-selectable>
            {added.config_path}
          </span>
        </li>
        <li className="connect__step">{restartStep(added)}</li>
        <li className="connect__step connect__step--waiting">Waiting for {group.ai}…</li>
      </>,
    );
  }
  const just = group.targets.find((t) => t.key === justConnected);
  return steps(<li className="connect__step connect__step--done">{just ? savedStep(just) : "Now choose what it can see."}</li>);
}

/** One value to copy: its label, the value as selectable text, and its Copy button. */
function CopyField({ label, value, copy, tag }: { label: string; value: string; copy: Copy; tag: string }) {
  return (
    <div className="connect__field">
      <span className="field__label">{label}</span>
      <span className="connect__value">
        <span className="path" data-selectable>
          {value}
        </span>
        <Button size="sm" aria-label={`Copy ${label.toLowerCase()}`} onClick={() => void copy.copy(value, tag)}>
          Copy
        </Button>
        <CopiedHint shown={copy.copied === tag} />
      </span>
    </div>
  );
}

/** The three values every MCP app asks for: the server's name, the command and its argument. */
function ServerFields({ command, copy, place }: { command: string; copy: Copy; place: string }) {
  return (
    <>
      <CopyField label="Name" value={SERVER_NAME} copy={copy} tag={`${place}-name`} />
      <CopyField label="Command" value={command} copy={copy} tag={`${place}-command`} />
      <CopyField label="Arguments" value={SERVER_ARGUMENT} copy={copy} tag={`${place}-arguments`} />
    </>
  );
}

function ManualSetup({ target, copy }: { target: ConnectTarget; copy: Copy }) {
  const place = manualKey(target);
  const refusal = copy.refusal && <Hint>{copy.refusal}</Hint>;
  if (target.key === "chatgpt") {
    return (
      <div className="connect__fields">
        <ol className="connect__steps">
          <li>In ChatGPT, open Settings, then MCPs, then Add.</li>
          <li>Choose STDIO and fill in these three. Leave everything else empty.</li>
        </ol>
        <ServerFields command={target.command} copy={copy} place={place} />
        <ol className="connect__steps" start={3}>
          <li>Save, then restart the server. Still nothing? Restart ChatGPT.</li>
        </ol>
        {refusal}
      </div>
    );
  }
  const snippet = claudeSnippet(target.command);
  return (
    <div className="connect__fields">
      <ol className="connect__steps">
        <li>In the Claude app: Menu → Settings → Developer → Edit Config. It opens:</li>
      </ol>
      <CopyField label="Settings file" value={target.config_path} copy={copy} tag={`${place}-file`} />
      <ol className="connect__steps" start={2}>
        <li>Empty file: paste all of this. Has "mcpServers": add only the "quillomere" part.</li>
      </ol>
      <div className="connect__field">
        <span className="field__label">What to paste</span>
        <pre className="path connect__snippet" data-selectable>
          {snippet}
        </pre>
        <span className="connect__value">
          <Button size="sm" aria-label="Copy what to paste" onClick={() => void copy.copy(snippet, `${place}-snippet`)}>
            Copy
          </Button>
          <CopiedHint shown={copy.copied === `${place}-snippet`} />
        </span>
      </div>
      <ol className="connect__steps" start={3}>
        <li>Save. Quit Claude from its icon by the clock, then reopen.</li>
      </ol>
      {refusal}
    </div>
  );
}
