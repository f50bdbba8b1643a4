// The keywords of one row of a list (a category's, a name's), each removable,
// and the field that adds one; a failure shows as the row's own problem line.
import { X } from "lucide-react";
import { useRef, useState, type ReactNode } from "react";
import { Button } from "../primitives";
import { errorText } from "../sentences";
import { editKeys } from "./editKeys";
import { fitText, MAX_PHRASE, phraseCount } from "./phrases";

export function KeywordList({
  rules,
  owner,
  onAdd,
  onRemove,
  children,
}: {
  rules: readonly { id: string; phrase: string }[];
  owner: string;
  onAdd: (phrase: string) => Promise<unknown>;
  onRemove: (id: string) => Promise<unknown>;
  children?: ReactNode;
}) {
  const [adding, setAdding] = useState(false);
  const [text, setText] = useState("");
  const [problem, setProblem] = useState<string | null>(null);
  const ending = useRef(false);

  const commit = () => {
    if (ending.current) {
      ending.current = false;
      return;
    }
    if (text.trim() === "") {
      setAdding(false);
      setProblem(null);
      return;
    }
    onAdd(text).then(
      () => {
        setText("");
        setAdding(false);
        setProblem(null);
      },
      (e) => setProblem(errorText(e)),
    );
  };

  return (
    <div className="categories__phrases">
      {rules.map((r) => (
        <span key={r.id} className="categories__phrase">
          {r.phrase}
          <button
            type="button"
            className="categories__unphrase"
            aria-label={`Stop looking for ${r.phrase}`}
            title="Remove"
            onClick={() => onRemove(r.id).then(() => setProblem(null), (e) => setProblem(errorText(e)))}
          >
            <X size={12} strokeWidth={2} aria-hidden="true" />
          </button>
        </span>
      ))}
      {adding ? (
        <input
          className="input categories__add"
          autoFocus
          value={text}
          placeholder="Keyword"
          aria-label={`New keyword for ${owner}`}
          onChange={(e) => {
            setText(fitText(e.target.value, MAX_PHRASE, phraseCount));
            setProblem(null);
          }}
          onBlur={commit}
          onKeyDown={editKeys(() => {
            ending.current = true;
            setText("");
            setAdding(false);
            setProblem(null);
          })}
        />
      ) : (
        <Button
          size="sm"
          onClick={() => {
            ending.current = false;
            setAdding(true);
          }}
        >
          + Add
        </Button>
      )}
      {children}
      {problem !== null && (
        <span className="categories__problem" role="alert">
          {problem}
        </span>
      )}
    </div>
  );
}
