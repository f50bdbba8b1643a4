// The row window over a bare table of the sheet's shape, for what the sheet's
// own tests do not walk: Up from the first drawn line of a list scrolled far
// down, onto a line above the drawn part.
import { act, fireEvent, render } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { expect, it } from "vitest";
import { OVERSCAN, useRowWindow } from "./useRowWindow";

function Lines({ count }: { count: number }) {
  const win = useRowWindow(count);
  const drawn = Array.from({ length: win.last - win.first }, (_, i) => win.first + i);
  return (
    <div className="book">
      <table>
        <thead>
          <tr>
            <th>Line</th>
          </tr>
        </thead>
        <tbody ref={win.body} onKeyDown={win.onKeyDown} onFocus={win.onFocus}>
          {win.first > 0 && (
            <tr className="book__spacer">
              <td style={{ height: win.first * win.lineHeight }} />
            </tr>
          )}
          {drawn.map((n) => (
            <tr key={n} data-index={n}>
              <td className="book__tick">
                <input type="checkbox" aria-label={`line ${n}`} />
              </td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}

it("goes up onto a line above the drawn part once it is drawn", async () => {
  const user = userEvent.setup();
  const { container } = render(<Lines count={1000} />);
  const book = container.querySelector<HTMLElement>(".book")!;
  // The test page has no layout: the view is given a height, the lines keep their assumed 38 px.
  Object.defineProperty(book, "clientHeight", { configurable: true, value: 380 });
  act(() => {
    book.scrollTop = 600 * 38;
    fireEvent.scroll(book);
  });
  const first = 600 - OVERSCAN;
  const line = (n: number) => container.querySelector<HTMLElement>(`tr[data-index="${n}"] input`);
  expect(line(first - 1)).toBeNull();
  line(first)!.focus();
  await user.keyboard("{ArrowUp}");
  // The test page scrolls nothing itself: the scroll the window set is read back.
  await act(async () => fireEvent.scroll(book));
  expect(book.scrollTop).toBe((first - 1) * 38);
  expect(document.activeElement).toBe(line(first - 1));
});
