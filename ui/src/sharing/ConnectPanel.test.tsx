import { act, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import { COPIED_SENTENCE } from "../primitives";
import { fakeCore } from "../testing/fakeCore";
import type { AiClient, ConnectTarget } from "../types";
import { ConnectPanel } from "./ConnectPanel";
import { claudeCodeCommand, claudeSnippet, groupTargets } from "./connectModel";
import { aiClient, CODEX, COMMAND, target } from "./testRecords";

describe("the texts to copy", () => {
  it("are exactly what the apps read", () => {
    expect(claudeCodeCommand(COMMAND)).toBe(
      'claude mcp add --transport stdio --scope user quillomere -- "/opt/Quillomere/quillomere" --mcp',
    );
    expect(claudeSnippet("/opt/a\\b/quillomere")).toBe(
      [
        "{",
        '  "mcpServers": {',
        '    "quillomere": {',
        '      "command": "/opt/a\\\\b/quillomere",',
        '      "args": [',
        '        "--mcp"',
        "      ]",
        "    }",
        "  }",
        "}",
      ].join("\n"),
    );
  });
});

describe("groupTargets", () => {
  const failure = { key: "chatgpt", message: "no" };
  it.each<[string, ConnectTarget[], AiClient[], typeof failure | null, string[]]>([
    ["nothing added", [target(), CODEX()], [], null, ["none", "none"]],
    ["added, not yet connected", [target({ added: true }), CODEX()], [], null, ["waiting", "none"]],
    ["connected", [target({ added: true }), CODEX()], [aiClient()], null, ["connected", "none"]],
    ["listed, but its entry taken out of the settings", [target(), CODEX()], [aiClient(), aiClient({ name: "ChatGPT" })], null, [
      "none",
      "none",
    ]],
    ["listed, connected through Claude Code only", [target(), CODEX()], [
      aiClient({ programs: [{ name: "claude-code", first_seen_at: "", last_seen_at: "" }] }),
    ], null, ["connected", "none"]],
    ["a failure wins over everything", [target(), CODEX({ added: true })], [aiClient({ name: "ChatGPT" })], failure, [
      "none",
      "failed",
    ]],
  ])("%s", (_, targets, reached, lastFailure, states) => {
    expect(groupTargets(targets, reached, lastFailure).map((g) => g.state)).toEqual(states);
  });
});

function mount(targets: ConnectTarget[][], reached: AiClient[] = [], connect?: () => unknown) {
  let read = 0;
  const core = fakeCore({
    connect_targets: () => targets[Math.min(read++, targets.length - 1)],
    connect_client: connect ?? (() => null),
  });
  const onOpen = vi.fn();
  const onError = vi.fn();
  const view = render(<ConnectPanel reached={reached} onOpen={onOpen} onError={onError} />);
  return { core, onOpen, onError, ...view };
}

const group = (ai: string) => screen.getByText(ai, { selector: ".connect__name" }).closest(".connect") as HTMLElement;

describe("ConnectPanel", () => {
  it("reads the settings files again when the window comes back, so a disconnect made outside shows", async () => {
    // The AI stays listed: it connected once, and nothing told the core it was taken out.
    mount([[target({ added: true }), CODEX()], [target(), CODEX()]], [aiClient()]);
    await screen.findByText("Claude", { selector: ".connect__name" });
    expect(within(group("Claude")).getByText("Connected")).toBeInTheDocument();
    expect(within(group("Claude")).getByText("Now choose what it can see.")).toBeInTheDocument();
    act(() => {
      window.dispatchEvent(new FocusEvent("focus"));
    });
    expect(await within(group("Claude")).findByRole("button", { name: "Connect" })).toBeInTheDocument();
    const claude = group("Claude");
    for (const gone of ["✓ Added", "Connected", "Now choose what it can see."]) expect(within(claude).queryByText(gone)).toBeNull();
    expect(screen.queryByRole("button", { name: "Choose what it can see" })).toBeNull();
  });

  it("marks an app that is not on this computer and still offers its hand setup", async () => {
    mount([[target({ installed: false }), CODEX({ installed: false })]]);
    await screen.findByText("Claude", { selector: ".connect__name" });
    const claude = group("Claude");
    expect(within(claude).getByText("Not on this computer")).toBeInTheDocument();
    expect(within(claude).getByRole("button", { name: "Connect" })).toBeDisabled();
    expect(screen.getByText("Neither app found. Try Another AI app.")).toBeInTheDocument();
    await userEvent.click(within(claude).getByRole("button", { name: "Can't connect?" }));
    expect(within(claude).getByRole("button", { name: "Hide" })).toHaveAttribute("aria-expanded", "true");
    expect(within(claude).getByText("/home/me/.config/Claude/claude_desktop_config.json")).toBeInTheDocument();
  });

  it("disables every connect button while one target is written, then waits for the AI and sees it connect", async () => {
    let finish: (v: null) => void = () => {};
    const { rerender, onOpen } = mount([[target(), CODEX()], [target({ added: true }), CODEX()]], [], () => new Promise((r) => (finish = r)));
    await screen.findByText("Claude", { selector: ".connect__name" });
    await userEvent.click(within(group("Claude")).getByRole("button", { name: "Connect" }));
    expect(within(group("Claude")).getByRole("button", { name: "Saving…" })).toBeDisabled();
    expect(within(group("ChatGPT")).getByRole("button", { name: "Connect" })).toBeDisabled();
    await act(async () => finish(null));

    const claude = group("Claude");
    expect(within(claude).getByText("Waiting for Claude")).toBeInTheDocument();
    const steps = [...claude.querySelectorAll(".connect__progress li")].map((li) => li.textContent);
    expect(steps).toEqual([
      "Saved./home/me/.config/Claude/claude_desktop_config.json",
      "Restart the Claude app (quit from its icon by the clock).",
      "Waiting for Claude…",
    ]);
    expect(within(claude).getByRole("button", { name: "Connect again" })).toBeEnabled();
    expect(screen.getByText("Only Quillomere's entry is changed. Moved Quillomere? Connect again.")).toBeInTheDocument();

    rerender(<ConnectPanel reached={[aiClient({ id: "c9" })]} onOpen={onOpen} onError={() => {}} />);
    expect(within(group("Claude")).getByText("Connected")).toBeInTheDocument();
    expect(within(group("Claude")).getByText("Saved. Restart the Claude app to apply.")).toBeInTheDocument();
    await userEvent.click(screen.getByRole("button", { name: "Choose what it can see" }));
    expect(onOpen).toHaveBeenCalledWith("c9");
  });

  it("shows a failed write in its group and opens the hand setup", async () => {
    const sentence =
      "/home/me/.codex/config.toml is not valid TOML (line 3), so Quillomere has not touched it. Fix or remove that file and try again.";
    const { onError } = mount([[target(), CODEX()]], [], () => {
      throw sentence;
    });
    await screen.findByText("ChatGPT", { selector: ".connect__name" });
    await userEvent.click(within(group("ChatGPT")).getByRole("button", { name: "Connect" }));
    const chatgpt = group("ChatGPT");
    expect(within(chatgpt).getByText("Couldn't save")).toBeInTheDocument();
    expect(within(chatgpt).getByText(sentence)).toHaveClass("connect__step--failed");
    // The hand setup opens above the steps, where their last line points.
    const setup = within(chatgpt).getByText("In ChatGPT, open Settings, then MCPs, then Add.");
    const pointer = within(chatgpt).getByText("Manual setup above.");
    expect(setup.compareDocumentPosition(pointer) & Node.DOCUMENT_POSITION_FOLLOWING).toBeTruthy();
    expect(onError).not.toHaveBeenCalled();
  });

  it("copies the three values, the setup command and the snippet exactly, and moves the copied line", async () => {
    const user = userEvent.setup();
    mount([[target(), CODEX()]]);
    await screen.findByText("Claude", { selector: ".connect__name" });
    await user.click(screen.getByRole("button", { name: "Copy setup command" }));
    expect(await navigator.clipboard.readText()).toBe(claudeCodeCommand(COMMAND));

    await user.click(screen.getByRole("button", { name: "Show setup" }));
    const other = group("Another AI app");
    for (const [label, value] of [
      ["name", "quillomere"],
      ["command", COMMAND],
      ["arguments", "--mcp"],
    ]) {
      await user.click(within(other).getByRole("button", { name: `Copy ${label}` }));
      expect(await navigator.clipboard.readText()).toBe(value);
    }
    expect(screen.getAllByText(COPIED_SENTENCE)).toHaveLength(1);
    expect(within(other).getByRole("button", { name: "Copy arguments" }).parentElement).toHaveTextContent(COPIED_SENTENCE);

    await user.click(within(group("Claude")).getByRole("button", { name: "Can't connect?" }));
    await user.click(screen.getByRole("button", { name: "Copy what to paste" }));
    expect(await navigator.clipboard.readText()).toBe(claudeSnippet(COMMAND));
    expect(screen.queryByRole("button", { name: "Copy name" })).toBeNull();
  });

  it("marks Claude Code added when the connected Claude came through it", async () => {
    const claude = aiClient({ programs: [{ name: "claude-code", first_seen_at: "", last_seen_at: "" }] });
    mount([[target(), CODEX()]], [claude]);
    await screen.findByText("Claude", { selector: ".connect__name" });
    const row = screen.getByText("Claude Code").closest(".connect__app") as HTMLElement;
    expect(within(row).getByText("✓ Added")).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Copy setup command" })).toBeNull();
  });

  it("never offers to open an AI in the empty state", async () => {
    fakeCore({ connect_targets: () => [target({ added: true }), CODEX()] });
    render(<ConnectPanel reached={[aiClient()]} onError={() => {}} />);
    await screen.findByText("Connected");
    expect(screen.queryByRole("button", { name: "Choose what it can see" })).toBeNull();
  });
});
