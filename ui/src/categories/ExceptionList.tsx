// The rows of a list entry set by hand against its rules, each one put back
// under the rules, or all together.
import { Button } from "../primitives";

export function ExceptionList({ items, onFollow }: { items: readonly { id: string; text: string }[]; onFollow: (ids: string[]) => void }) {
  if (items.length === 0) return null;
  return (
    <ul className="categories__exceptions">
      {items.map((item) => (
        <li key={item.id}>
          <span className="categories__exception" title={item.text}>
            {item.text}
          </span>
          <Button size="sm" onClick={() => onFollow([item.id])}>
            Follow the rule
          </Button>
        </li>
      ))}
      {items.length > 1 && (
        <li>
          <Button size="sm" variant="secondary" onClick={() => onFollow(items.map((i) => i.id))}>
            Follow the rule for all {items.length}
          </Button>
        </li>
      )}
    </ul>
  );
}
