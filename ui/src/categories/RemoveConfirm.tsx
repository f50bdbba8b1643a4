import { useEffect, useState } from "react";
import { Button } from "../primitives";

/** The removal of a list row: "Remove" asks first, with what removing leaves behind. */
export function RemoveConfirm({ hint, onRemove, reset }: { hint: string; onRemove: () => void; reset: unknown }) {
  const [asking, setAsking] = useState(false);
  // A fresh read of the row ends any question.
  useEffect(() => setAsking(false), [reset]);
  if (!asking)
    return (
      <span className="categories__cell">
        <Button size="sm" onClick={() => setAsking(true)}>
          Remove
        </Button>
      </span>
    );
  return (
    <span className="categories__confirm">
      <span className="field__hint">{hint}</span>
      <Button
        size="sm"
        variant="danger"
        onClick={() => {
          setAsking(false);
          onRemove();
        }}
      >
        Remove
      </Button>
      <Button size="sm" onClick={() => setAsking(false)}>
        Keep
      </Button>
    </span>
  );
}
