// A file name that must be told apart from its neighbours when cut. Names in a
// library often share a long beginning and differ only at the end
// ("…_2026_March.pdf", "…_2026_April.pdf"), so a cut in the middle keeps the
// end in view; the whole name is the title, and the text reads as one.

/** How much of the end stays whole: the last part after a separator, within limits. */
export function nameTail(name: string): string {
  if (name.length <= 24) return "";
  const dot = name.lastIndexOf(".");
  const stem = dot > 0 ? name.slice(0, dot) : name;
  // The last word of the stem with the extension, but never more than a third of the name.
  // A hyphen between digits joins a date ("2026-03-31") and starts no word.
  let hyphen = stem.lastIndexOf("-", stem.length - 2);
  while (hyphen > 0 && /\d/.test(stem[hyphen - 1]) && /\d/.test(stem[hyphen + 1])) {
    hyphen = stem.lastIndexOf("-", hyphen - 1);
  }
  const cut = Math.max(stem.lastIndexOf("_", stem.length - 2), stem.lastIndexOf(" ", stem.length - 2), hyphen);
  const most = Math.min(18, Math.floor(name.length / 3));
  const start = cut >= 0 && name.length - (cut + 1) <= most ? cut + 1 : name.length - most;
  return name.slice(Math.max(start, name.length - most));
}

/** A name short enough to need no middle cut stays plain text (a row titles it itself). */
export function FileName({ name }: { name: string }) {
  const tail = nameTail(name);
  if (tail === "") return <>{name}</>;
  return (
    <span className="file-name" title={name}>
      <span className="file-name__head">{name.slice(0, name.length - tail.length)}</span>
      <span className="file-name__tail">{tail}</span>
    </span>
  );
}
