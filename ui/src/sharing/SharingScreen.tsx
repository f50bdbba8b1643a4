// The Sharing view: which AIs have connected, how much each may see, what
// each took, cutting one off and connecting another, and a warning when no AI
// can reach Quillomere because the bridge did not start. Everything is read
// again as a whole, one command after the other, on mount, when another AI is
// picked, and whenever the core says sharing or accounts changed; the core
// says so after every AI request it answers, so the list follows live use. A
// read overtaken by a newer one stops and keeps nothing of its own.
import { CircleCheck, Plus } from "lucide-react";
import { useCallback, useEffect, useRef, useState, type ReactNode } from "react";
import { api, type GrantChoice } from "../commands";
import { useChanged } from "../events";
import { PageBody, PageHeader, Section } from "../frame/layout";
import { Button, EmptyState, FileName, Notice, Spinner } from "../primitives";
import { errorText } from "../sentences";
import type { AccountRow, AiClient, CategoryRow, Contact, Disclosure } from "../types";
import { NamesList } from "../names/NamesList";
import { ClientPanel } from "./ClientPanel";
import { ConnectPanel } from "./ConnectPanel";
import { levelLabel } from "./grantModel";

export type MainView = "ai" | "connect" | "names" | "cut";

interface SharingData {
  clients: AiClient[] | null;
  accounts: AccountRow[];
  history: Disclosure[];
  contacts: Contact[];
  categories: CategoryRow[];
  bridgeProblem: string | null;
}

const NOTHING_READ: SharingData = {
  clients: null,
  accounts: [],
  history: [],
  contacts: [],
  categories: [],
  bridgeProblem: null,
};

/** The shown AI: the chosen one, else the first. */
function shownClient(clients: AiClient[] | null, chosenId: string | null): AiClient | null {
  if (!clients || clients.length === 0) return null;
  return clients.find((c) => c.id === chosenId) ?? clients[0];
}

/** Reads everything the screen shows, in order; the first failure stops the reading. */
function useSharingData(chosenId: string | null, onError: (message: string) => void) {
  const [data, setData] = useState<SharingData>(NOTHING_READ);
  const generation = useRef(0);
  const report = useRef(onError);
  report.current = onError;
  const chosen = useRef(chosenId);
  chosen.current = chosenId;

  const read = useCallback(async () => {
    const mine = ++generation.current;
    const keep = <K extends keyof SharingData>(key: K, value: SharingData[K]) => {
      if (mine === generation.current) setData((d) => ({ ...d, [key]: value }));
    };
    try {
      const clients = await api.sharing_clients();
      if (mine !== generation.current) return;
      keep("clients", clients);
      keep("accounts", await api.accounts_list());
      const client = shownClient(clients, chosen.current);
      keep("history", client ? await api.sharing_history(client.id) : []);
      keep("contacts", await api.contacts_list());
      keep("categories", await api.categories_list());
      keep("bridgeProblem", await api.sharing_bridge_problem());
    } catch (error) {
      if (mine === generation.current) report.current(errorText(error));
    }
  }, []);

  useEffect(() => {
    void read();
  }, [read, chosenId]);
  useChanged(["sharing", "accounts"], () => void read());

  const replaceClient = useCallback(
    (client: AiClient) =>
      setData((d) => ({ ...d, clients: d.clients && d.clients.map((c) => (c.id === client.id ? client : c)) })),
    [],
  );
  const dropClient = useCallback(
    (id: string) => setData((d) => ({ ...d, clients: d.clients && d.clients.filter((c) => c.id !== id) })),
    [],
  );
  return { data, read, replaceClient, dropClient };
}

export function SharingScreen({ onError }: { onError: (message: string) => void }) {
  const [chosenId, setChosenId] = useState<string | null>(null);
  const [mainView, setMainView] = useState<MainView>("ai");
  const [cutOffName, setCutOffName] = useState<string | null>(null);
  const { data, read, replaceClient, dropClient } = useSharingData(chosenId, onError);
  const client = shownClient(data.clients, chosenId);

  const showAi = (id: string | null) => {
    if (id !== null) setChosenId(id);
    setMainView("ai");
  };
  const gotIt = () => {
    setCutOffName(null);
    showAi(null);
  };

  const changeGrant = async (shown: AiClient, grant: GrantChoice) => {
    try {
      replaceClient(await api.sharing_set_grant(shown.id, grant));
    } catch (error) {
      onError(errorText(error));
    }
  };

  const disconnect = async (shown: AiClient) => {
    try {
      await api.sharing_disconnect(shown.id);
    } catch (error) {
      onError(errorText(error));
      return;
    }
    dropClient(shown.id);
    setCutOffName(shown.name);
    setMainView("cut");
    void read();
  };

  let body;
  if (data.clients === null) body = <Spinner />;
  else if (client === null) {
    body =
      cutOffName !== null ? (
        <CutOffNotice name={cutOffName} onDone={gotIt} />
      ) : (
        <>
          <EmptyState
            title="No AI connected yet"
            body="Each AI starts with nothing. Choose what it sees anytime. AIs never get your original bank statement files."
          />
          <Section title="Connect an AI">
            <ConnectPanel reached={[]} onError={onError} />
          </Section>
        </>
      );
  } else {
    body = (
      <div className="sharing">
        <nav className="sharing__list" aria-label="Your AIs">
          <p className="section__title">Your AIs</p>
          {data.clients.map((c) => (
            <Pick key={c.id} current={mainView === "ai" && c.id === client.id} onClick={() => showAi(c.id)}>
              {/* A program names itself: a long name is cut in its middle, whole in its title. */}
              <span className="sharing__pick-name">
                <FileName name={c.name} />
              </span>
              <span className="sharing__pick-level">{levelLabel(c.grant)}</span>
            </Pick>
          ))}
          <Pick current={mainView === "connect"} onClick={() => setMainView("connect")}>
            <span className="sharing__pick-name sharing__pick-name--add">
              <Plus size={16} aria-hidden="true" />
              Connect another AI
            </span>
          </Pick>
          <p className="section__title sharing__list-group">For every AI</p>
          <Pick current={mainView === "names"} onClick={() => setMainView("names")}>
            <span className="sharing__pick-name">
              Shared as
              {data.contacts.length > 0 && <span className="tab__count">{data.contacts.length}</span>}
            </span>
          </Pick>
        </nav>
        <div className="sharing__main">
          {mainView === "ai" && (
            // Mounted only while an AI is shown: it starts afresh each time the view returns to one.
            <ClientPanel
              client={client}
              accounts={data.accounts}
              history={data.history}
              categories={data.categories}
              onChange={(grant) => void changeGrant(client, grant)}
              onDisconnect={() => void disconnect(client)}
            />
          )}
          {mainView === "cut" && cutOffName !== null && <CutOffNotice name={cutOffName} onDone={gotIt} />}
          {mainView === "connect" && (
            <Section title="Connect another AI">
              <ConnectPanel reached={data.clients} onOpen={(id) => showAi(id)} onError={onError} />
            </Section>
          )}
          {mainView === "names" && (
            <Section title="The shared-as names every AI sees instead">
              <NamesList contacts={data.contacts} onPage onError={onError} />
            </Section>
          )}
        </div>
      </div>
    );
  }

  return (
    <>
      <PageHeader title="Sharing" subtitle="AI sharing, connectivity, and permissions." />
      <PageBody narrow>
        {data.bridgeProblem !== null && (
          <Notice tone="danger">
            <strong>No AI can reach Quillomere.</strong> {data.bridgeProblem} Until this is fixed, nothing below has any
            effect.
          </Notice>
        )}
        {body}
      </PageBody>
    </>
  );
}

/** One entry of the list on the left. */
function Pick({ current, onClick, children }: { current: boolean; onClick: () => void; children: ReactNode }) {
  return (
    <button type="button" className="sharing__pick" aria-current={current} onClick={onClick}>
      {children}
    </button>
  );
}

export function CutOffNotice({ name, onDone }: { name: string; onDone: () => void }) {
  return (
    <div className="cut-off" role="status">
      <CircleCheck size={28} className="cut-off__mark" aria-hidden="true" />
      <h2 className="client__name">{name} is cut off</h2>
      <ul className="cut-off__facts">
        <li>It sees nothing now.</li>
        <li>If it returns, it starts at Nothing.</li>
        <li>To block it, remove Quillomere from its settings.</li>
      </ul>
      <Button onClick={onDone}>Got it</Button>
    </div>
  );
}
