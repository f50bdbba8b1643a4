import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import type { ReactNode } from "react";
import { describe, expect, it, vi } from "vitest";
import { fakeCore } from "../testing/fakeCore";
import { stateStrings } from "../testing/reactState";
import { PassphraseSetup, strengthHint, type PassphraseSetupProps, type SetupFrame } from "./PassphraseSetup";

const frame = ({ title, body, actions }: SetupFrame): ReactNode => (
  <div>
    <h1>{title}</h1>
    {body}
    <div>{actions}</div>
  </div>
);

const suggestion = (words: number) => Array.from({ length: words }, (_, i) => `word${i + 1}`).join("-");
const RECOVERY = "ABCDE-FGHJK-MNPQR-STVWX-YZ012-34567-89ABC-DEFGH-JKMNP-QRSTV-WX";

function setup(props: Partial<PassphraseSetupProps> = {}) {
  const handlers = { onEncrypted: vi.fn(), onFinished: vi.fn(), onChanged: vi.fn() };
  const view = render(<PassphraseSetup mode="set" render={frame} {...handlers} {...props} />);
  return { ...handlers, ...view };
}

describe("PassphraseSetup", () => {
  it.each([
    [4, 52],
    [5, 65],
    [6, 77],
    [7, 90],
    [8, 103],
  ])("gives %i words about %i bits", (words, bits) =>
    expect(strengthHint(words)).toBe(`${words} words, about ${bits} bits. Guessing this is out of reach.`),
  );

  it("encrypts with the suggestion typed back, shows the recovery key once and keeps no passphrase", async () => {
    const core = fakeCore({ vault_suggest: (a) => suggestion(a.words as number), vault_protect: () => RECOVERY });
    const { onEncrypted, onFinished, container } = setup();
    const phrase = suggestion(5);
    expect(await screen.findByText(phrase)).toBeInTheDocument();
    expect(screen.getByText(strengthHint(5))).toBeInTheDocument();
    const encrypt = screen.getByRole("button", { name: "Encrypt my records" });
    await userEvent.type(screen.getByLabelText(/^Type it back/), phrase);
    expect(encrypt).toBeDisabled();
    await userEvent.click(screen.getByRole("checkbox"));
    expect(encrypt).toBeEnabled();
    await userEvent.click(encrypt);

    expect(await screen.findByRole("heading", { name: "Save your recovery key" })).toBeInTheDocument();
    expect(screen.getByText(RECOVERY)).toBeInTheDocument();
    expect(onEncrypted).toHaveBeenCalledTimes(1);
    expect(core.calls.find((c) => c.cmd === "vault_protect")?.args).toEqual({ passphrase: phrase });
    // Gone from the page: no field, no text and no component state holds it.
    expect(container.textContent).not.toContain(phrase);
    for (const input of container.querySelectorAll("input")) expect(input.value).not.toContain(phrase);
    // The render that overwrites React's spare copy follows the one that shows the key.
    await waitFor(() => expect(stateStrings(container).filter((s) => s.includes(phrase))).toEqual([]));

    await userEvent.click(screen.getByRole("button", { name: "I have saved it" }));
    expect(onFinished).toHaveBeenCalledTimes(1);
  });

  it("fetches eight words from the slider and then no longer matches what was typed back", async () => {
    fakeCore({ vault_suggest: (a) => suggestion(a.words as number) });
    setup();
    await screen.findByText(suggestion(5));
    await userEvent.type(screen.getByLabelText(/^Type it back/), suggestion(5));
    // jsdom moves no range input by keys or pointer, so the value is set directly.
    fireEvent.change(screen.getByLabelText("Words"), { target: { value: "8" } });
    expect(await screen.findByText(suggestion(8))).toBeInTheDocument();
    expect(screen.getByText(strengthHint(8))).toBeInTheDocument();
    expect(screen.getByText("That does not match.")).toBeInTheDocument();
  });

  it("judges a typed passphrase from twelve characters on and keeps a refused one from encrypting", async () => {
    const refusal = "That one is guessable.";
    const core = fakeCore({
      vault_suggest: () => suggestion(5),
      vault_judge: (a) => ((a.passphrase as string).startsWith("password") ? refusal : null),
    });
    setup();
    await screen.findByText(suggestion(5));
    await userEvent.click(screen.getByRole("button", { name: "I will type my own" }));
    const own = screen.getByLabelText(/^Your passphrase/);
    await userEvent.type(own, "password123");
    expect(screen.getByText("That is shorter than 12 characters.")).toBeInTheDocument();
    expect(core.calls.filter((c) => c.cmd === "vault_judge")).toEqual([]);
    await userEvent.type(own, "4");
    expect(await screen.findByText(refusal)).toBeInTheDocument();
    await userEvent.type(screen.getByLabelText(/^Type it back/), "password1234");
    await userEvent.click(screen.getByRole("checkbox"));
    expect(screen.getByRole("button", { name: "Encrypt my records" })).toBeDisabled();
  });

  it("shows a failure of the vault as a warning and keeps the entries", async () => {
    fakeCore({
      vault_suggest: () => suggestion(5),
      vault_protect: () => {
        throw "this computer already has a passphrase";
      },
    });
    setup();
    await screen.findByText(suggestion(5));
    await userEvent.type(screen.getByLabelText(/^Type it back/), suggestion(5));
    await userEvent.click(screen.getByRole("checkbox"));
    await userEvent.click(screen.getByRole("button", { name: "Encrypt my records" }));
    expect(await screen.findByText("this computer already has a passphrase")).toBeInTheDocument();
    expect(screen.getByLabelText(/^Type it back/)).toHaveValue(suggestion(5));
  });

  it("changes with a recovery-key proof through the reset command", async () => {
    const core = fakeCore({ vault_suggest: () => suggestion(5), vault_reset_passphrase: () => null });
    const { onChanged, onFinished } = setup({ mode: "change", proof: { secret: "KEY", kind: "recovery" } });
    expect(screen.getByText("Nothing is re-encrypted. Your recovery key stays the same one.")).toBeInTheDocument();
    await screen.findByText(suggestion(5));
    await userEvent.type(screen.getByLabelText(/^Type it back/), suggestion(5));
    await userEvent.click(screen.getByRole("checkbox"));
    await userEvent.click(screen.getByRole("button", { name: "Change it" }));
    await waitFor(() => expect(onFinished).toHaveBeenCalled());
    expect(onChanged).toHaveBeenCalledWith(suggestion(5));
    expect(core.calls.find((c) => c.cmd === "vault_reset_passphrase")?.args).toEqual({
      recovery: "KEY",
      new: suggestion(5),
    });
  });

  it("drops a suggestion that arrives after the person chose to type their own", async () => {
    let answer: (text: string) => void = () => {};
    fakeCore({ vault_suggest: () => new Promise<string>((r) => (answer = r)) });
    setup();
    await waitFor(() => expect(screen.getByText("…")).toBeInTheDocument());
    await userEvent.click(screen.getByRole("button", { name: "I will type my own" }));
    await act(async () => answer(suggestion(5)));
    expect(screen.getByLabelText(/^Your passphrase/)).toHaveValue("");
  });
});
