// The menus' one keyboard rule, and the two menus driven the way a person
// drives them: by pointer and keys through user-event.
import { fireEvent, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import { ActionsMenu, floatingPlacement, MenuButton, menuKeyTarget, useContextMenu, type MenuItem } from "./menus";
import { Row } from "./Row";

const item = (label: string, disabled = false): MenuItem => ({ label, onSelect: () => {}, disabled });

describe("menuKeyTarget", () => {
  const mixed = [item("Read"), item("Move", true), item("Rename")];
  const none = [item("Read", true), item("Move", true)];
  it.each<[string, MenuItem[], number, string, number | null]>([
    ["ArrowDown skips a disabled entry", mixed, 0, "ArrowDown", 2],
    ["ArrowDown wraps to the first", mixed, 2, "ArrowDown", 0],
    ["ArrowUp wraps to the last", mixed, 0, "ArrowUp", 2],
    ["ArrowUp skips a disabled entry", mixed, 2, "ArrowUp", 0],
    ["End gives the last enabled", mixed, 0, "End", 2],
    ["Home gives the first enabled", mixed, 2, "Home", 0],
    ["a letter goes to the next entry it begins", mixed, 0, "r", 2],
    ["a capital letter matches too", mixed, 2, "R", 0],
    ["a letter of a disabled entry moves nothing", mixed, 0, "m", 0],
    ["a letter nothing begins with moves nothing", mixed, 0, "z", 0],
    ["with every entry disabled no key moves", none, 0, "ArrowDown", 0],
    ["with every entry disabled End moves nothing", none, 1, "End", 1],
    ["with no entries nothing moves", [], 0, "Home", 0],
    ["Escape is not a moving key", mixed, 0, "Escape", null],
    ["Tab is not a moving key", mixed, 0, "Tab", null],
    ["a blank is not a moving key", mixed, 0, " ", null],
  ])("%s", (_, items, active, key, target) => {
    expect(menuKeyTarget(items, active, key)).toBe(target);
  });
});

describe("floatingPlacement", () => {
  it.each([
    ["room below and to the right", 100, 100, { top: 100, left: 100 }],
    ["100 px above the bottom opens upward", 100, 700, { bottom: 100, left: 100 }],
    ["within 220 px of the right edge opens leftward", 900, 100, { top: 100, right: 124 }],
    ["both at once", 1000, 790, { bottom: 10, right: 24 }],
  ])("%s", (_, x, y, style) => {
    expect(floatingPlacement(x, y, 1024, 800, 240)).toEqual(style);
  });
});

function rowMenu(onSelect = vi.fn()) {
  return [
    { label: "Reread document", onSelect },
    { label: "Move document", onSelect, disabled: true },
    { label: "Show file in folder", onSelect },
    { label: "Delete document", onSelect, tone: "danger" as const, separated: true },
  ];
}

describe("MenuButton", () => {
  it("opens on click at the first entry and walks the entries by keys", async () => {
    const user = userEvent.setup();
    render(<MenuButton label="Actions" items={rowMenu()} />);
    const button = screen.getByRole("button", { name: "Actions" });
    expect(button).toHaveAttribute("aria-haspopup", "menu");
    await user.click(button);
    expect(button).toHaveAttribute("aria-expanded", "true");
    expect(screen.getByRole("menuitem", { name: "Reread document" })).toHaveFocus();
    await user.keyboard("{ArrowDown}");
    expect(screen.getByRole("menuitem", { name: "Show file in folder" })).toHaveFocus();
    await user.keyboard("{End}");
    expect(screen.getByRole("menuitem", { name: "Delete document" })).toHaveFocus();
    await user.keyboard("{ArrowDown}");
    expect(screen.getByRole("menuitem", { name: "Reread document" })).toHaveFocus();
    await user.keyboard("{ArrowUp}");
    expect(screen.getByRole("menuitem", { name: "Delete document" })).toHaveFocus();
    await user.keyboard("{Home}");
    expect(screen.getByRole("menuitem", { name: "Reread document" })).toHaveFocus();
    await user.keyboard("s");
    expect(screen.getByRole("menuitem", { name: "Show file in folder" })).toHaveFocus();
    // Only the active entry is in the tab order.
    expect(screen.getAllByRole("menuitem").map((e) => e.tabIndex)).toEqual([-1, -1, 0, -1]);
  });

  it("marks a disabled entry and does nothing when it is clicked", async () => {
    const user = userEvent.setup();
    const onSelect = vi.fn();
    render(<MenuButton label="Actions" items={rowMenu(onSelect)} />);
    await user.click(screen.getByRole("button", { name: "Actions" }));
    const muted = screen.getByRole("menuitem", { name: "Move document" });
    expect(muted).toHaveAttribute("aria-disabled", "true");
    expect(muted).toHaveClass("menu__item", "menu__item--muted");
    expect(screen.getByRole("menuitem", { name: "Delete document" })).toHaveClass(
      "menu__item--danger",
      "menu__item--separated",
    );
    await user.click(muted);
    expect(onSelect).not.toHaveBeenCalled();
    expect(screen.getByRole("menu", { name: "Actions" })).toBeInTheDocument();
  });

  it("Escape closes the list and puts focus back on the button", async () => {
    const user = userEvent.setup();
    render(<MenuButton label="Actions" items={rowMenu()} />);
    const button = screen.getByRole("button", { name: "Actions" });
    await user.click(button);
    await user.keyboard("{ArrowDown}{Escape}");
    expect(screen.queryByRole("menu")).toBeNull();
    expect(button).toHaveFocus();
    expect(button).not.toHaveAttribute("aria-expanded");
  });

  it("ArrowUp on the button opens at the last entry; choosing closes, refocuses, then acts", async () => {
    const user = userEvent.setup();
    const onSelect = vi.fn(() => expect(screen.queryByRole("menu")).toBeNull());
    render(<MenuButton label="Actions" items={rowMenu(onSelect)} />);
    const button = screen.getByRole("button", { name: "Actions" });
    button.focus();
    await user.keyboard("{ArrowUp}");
    expect(screen.getByRole("menuitem", { name: "Delete document" })).toHaveFocus();
    await user.keyboard("{Enter}");
    expect(onSelect).toHaveBeenCalledTimes(1);
    expect(button).toHaveFocus();
  });

  it("a press outside closes it; Tab closes it and moves on", async () => {
    const user = userEvent.setup();
    render(
      <>
        <MenuButton label="Actions" items={rowMenu()} />
        <button type="button">Elsewhere</button>
      </>,
    );
    const button = screen.getByRole("button", { name: "Actions" });
    await user.click(button);
    await user.click(screen.getByRole("button", { name: "Elsewhere" }));
    expect(screen.queryByRole("menu")).toBeNull();
    await user.click(button);
    await user.tab();
    expect(screen.queryByRole("menu")).toBeNull();
  });

  it("renders nothing when every entry is empty, and never acts on the row around it", async () => {
    const user = userEvent.setup();
    const { container } = render(<MenuButton label="Actions" items={[null, false, undefined]} />);
    expect(container).toBeEmptyDOMElement();
    const rowClick = vi.fn();
    render(<Row title="March.pdf" onClick={rowClick} actions={<MenuButton label="Row actions" items={rowMenu()} />} />);
    await user.click(screen.getByRole("button", { name: "Row actions" }));
    await user.keyboard("{Enter}");
    expect(rowClick).not.toHaveBeenCalled();
  });
});

function RightClickList({ items }: { items: MenuItem[] }) {
  const menu = useContextMenu();
  return (
    <>
      <div data-testid="list" onContextMenu={(e) => menu.open(e, items)}>
        rows
      </div>
      <ActionsMenu state={menu} label="Document actions" />
    </>
  );
}

describe("ActionsMenu", () => {
  it("opens at the pointer, focused on the first enabled entry; Escape closes it", async () => {
    const user = userEvent.setup();
    const items = [item("Open", true), item("Read"), item("Trash")];
    render(<RightClickList items={items} />);
    await user.pointer({ keys: "[MouseRight]", target: screen.getByTestId("list"), coords: { clientX: 40, clientY: 50 } });
    const menu = screen.getByRole("menu", { name: "Document actions" });
    expect(menu.parentElement).toHaveClass("menu", "menu--floating");
    expect(menu.parentElement).toHaveStyle({ top: "50px", left: "40px" });
    expect(screen.getByRole("menuitem", { name: "Read" })).toHaveFocus();
    await user.keyboard("{ArrowDown}{ArrowDown}");
    expect(screen.getByRole("menuitem", { name: "Read" })).toHaveFocus();
    await user.keyboard("{Escape}");
    expect(screen.queryByRole("menu")).toBeNull();
  });

  it("choosing closes the menu first, then acts", async () => {
    const user = userEvent.setup();
    const seen: boolean[] = [];
    const items = [{ label: "Read", onSelect: () => seen.push(screen.queryByRole("menu") === null) }];
    render(<RightClickList items={items} />);
    await user.pointer({ keys: "[MouseRight]", target: screen.getByTestId("list") });
    await user.click(screen.getByRole("menuitem", { name: "Read" }));
    expect(seen).toEqual([true]);
  });

  it("closes on a scroll anywhere and on a press outside the list", async () => {
    const user = userEvent.setup();
    render(<RightClickList items={[item("Read")]} />);
    await user.pointer({ keys: "[MouseRight]", target: screen.getByTestId("list") });
    fireEvent.scroll(screen.getByTestId("list"));
    expect(screen.queryByRole("menu")).toBeNull();
    await user.pointer({ keys: "[MouseRight]", target: screen.getByTestId("list") });
    await user.click(screen.getByTestId("list"));
    expect(screen.queryByRole("menu")).toBeNull();
  });

  it("with no items stops the web view's own menu but opens nothing", () => {
    render(<RightClickList items={[]} />);
    const event = new MouseEvent("contextmenu", { bubbles: true, cancelable: true });
    screen.getByTestId("list").dispatchEvent(event);
    expect(event.defaultPrevented).toBe(true);
    expect(screen.queryByRole("menu")).toBeNull();
  });
});
