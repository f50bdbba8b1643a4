// Help: the application collects no usage data, so the support address is how
// problems reach its makers. The screen shows and copies the address, or a
// short technical summary without names, amounts or paths; `SupportLine` is
// the same offer in one line for the foot of the home screen.
import { useState } from "react";
import { api } from "../commands";
import { PageBody, PageHeader, Section } from "../frame/layout";
import { Button, CopiedHint, useCopy } from "../primitives";
import { errorText } from "../sentences";

/** The makers' support address, fixed when the page is built (VITE_SUPPORT_ADDRESS). */
export const SUPPORT_ADDRESS: string = import.meta.env.VITE_SUPPORT_ADDRESS || "support@quillomere.app";

export function HelpScreen() {
  const { copied, refusal, copy } = useCopy();
  // The details last asked for: when the clipboard refuses them, the refusal
  // says to select the text by hand, so the text has to be on the page.
  const [details, setDetails] = useState<string | null>(null);
  const [lastTag, setLastTag] = useState<string | null>(null);
  const copyAddress = () => {
    setLastTag("address");
    void copy(SUPPORT_ADDRESS, "address");
  };
  const copyDetails = async () => {
    let details: string;
    try {
      details = await api.support_details();
    } catch (e) {
      // The failure's sentence is itself worth sending.
      details = errorText(e);
    }
    setDetails(details);
    setLastTag("details");
    await copy(details, "details");
  };
  return (
    <>
      <PageHeader title="Help" subtitle="Tell us what is wrong." />
      <PageBody narrow>
        <Section title="Help and feedback" heading="group">
          <div className="stack">
            <p className="field__hint">
              Quillomere collects no usage data at all. If something is wrong or missing, we rely on you letting us
              know.
            </p>
            <p data-selectable>{SUPPORT_ADDRESS}</p>
            <div className="inline">
              <Button variant="outline" onClick={copyAddress}>
                Copy address
              </Button>
              <Button variant="outline" onClick={() => void copyDetails()}>
                Copy details for support
              </Button>
              <CopiedHint shown={copied !== null} />
            </div>
            {refusal !== null && <p className="field__hint">{refusal}</p>}
            {refusal !== null && lastTag === "details" && details !== null && (
              <pre className="path help__details" data-selectable>
                {details}
              </pre>
            )}
            <p className="field__hint">
              Copies the version of the app, your OS version, and how many documents and transactions you have. No
              names, amounts, file paths, or Personally Identifiable Information (PII).
            </p>
          </div>
        </Section>
      </PageBody>
    </>
  );
}

export function SupportLine({ onOpenSupport }: { onOpenSupport: () => void }) {
  const { copied, refusal, copy } = useCopy();
  return (
    <div className="support-line">
      <p className="field__hint">
        Help or feedback — <span data-selectable>{SUPPORT_ADDRESS}</span>
      </p>
      <Button size="sm" variant="link" onClick={() => void copy(SUPPORT_ADDRESS, "address")}>
        Copy
      </Button>
      <Button size="sm" variant="link" onClick={onOpenSupport}>
        More information
      </Button>
      <CopiedHint shown={copied === "address"} />
      {refusal !== null && <p className="field__hint">{refusal}</p>}
    </div>
  );
}
