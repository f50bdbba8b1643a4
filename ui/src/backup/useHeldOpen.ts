// A dialog that must stay open while its action runs. The native dialog closes
// on Escape before the page can refuse, so a close that arrives while busy
// shows the dialog again by mounting it afresh (the `key` below); any other
// close goes to the owner.
import { useRef, useState } from "react";

export function useHeldOpen(busy: boolean, onClose: () => void): { key: number; onClose: () => void } {
  const [key, setKey] = useState(0);
  const held = useRef(busy);
  held.current = busy;
  return {
    key,
    onClose: () => {
      if (held.current) setKey((k) => k + 1);
      else onClose();
    },
  };
}
