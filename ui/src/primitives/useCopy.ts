// Copying a text to the system clipboard, with the tag of the last copy for
// the "Copied" line, which goes 2,000 ms after the tag last changed.
import { useCallback, useEffect, useState } from "react";

export const CLIPBOARD_REFUSAL = "Quillomere could not reach the clipboard. Select the text and copy it by hand.";
const SHOWN_MS = 2000;

export interface Copy {
  copied: string | null;
  refusal: string | null;
  copy: (text: string, tag: string) => Promise<void>;
}

export function useCopy(): Copy {
  const [copied, setCopied] = useState<string | null>(null);
  const [refusal, setRefusal] = useState<string | null>(null);
  useEffect(() => {
    if (copied === null) return;
    const timer = setTimeout(() => setCopied(null), SHOWN_MS);
    return () => clearTimeout(timer);
  }, [copied]);
  const copy = useCallback(async (text: string, tag: string) => {
    try {
      await navigator.clipboard.writeText(text);
    } catch {
      setRefusal(CLIPBOARD_REFUSAL);
      return;
    }
    setRefusal(null);
    setCopied(tag);
  }, []);
  return { copied, refusal, copy };
}
