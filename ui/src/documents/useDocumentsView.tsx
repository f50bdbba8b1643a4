// The documents screen's view, kept by the App so it outlives a visit: the
// open folder, the account filter, the search text and the order; and the
// toast that follows moving files into a folder.
import { useCallback, useMemo, useState, type ReactNode } from "react";
import { Button } from "../primitives";
import type { DocTypeInfo, DocTypeKey } from "../types";
import { START_SORT, type AccountFilter, type DocumentsSort } from "./listing";

export interface DocumentsView {
  open: DocTypeKey | null;
  setOpen: (folder: DocTypeKey | null) => void;
  account: AccountFilter;
  setAccount: (filter: AccountFilter) => void;
  query: string;
  setQuery: (text: string) => void;
  sort: DocumentsSort;
  setSort: (sort: DocumentsSort) => void;
  /** Opens a folder with an account filter (an id, or null for all accounts) and empties the search. */
  show: (folder: DocTypeKey, accountId: string | null) => void;
}

/** `start`: where a page loaded again opens (the folder, the account filter and the order). */
export function useDocumentsView(
  start: { folder: DocTypeKey | null; account: AccountFilter; sort: DocumentsSort | null } | null = null,
): DocumentsView {
  const [open, setOpen] = useState<DocTypeKey | null>(start?.folder ?? null);
  const [account, setAccount] = useState<AccountFilter>(start?.account ?? null);
  const [query, setQuery] = useState("");
  const [sort, setSort] = useState<DocumentsSort>(start?.sort ?? START_SORT);
  const show = useCallback((folder: DocTypeKey, accountId: string | null) => {
    setOpen(folder);
    setAccount(accountId === null ? null : { id: accountId });
    setQuery("");
  }, []);
  return useMemo(
    () => ({ open, setOpen, account, setAccount, query, setQuery, sort, setSort, show }),
    [open, account, query, sort, show],
  );
}

/** "Moved {n} {file|files} to" the folder's label as a link that opens it, and ".". */
export function movedToast(n: number, folder: DocTypeInfo | undefined, openFolder: () => void): ReactNode {
  return (
    <>
      Moved {n} {n === 1 ? "file" : "files"} to{" "}
      <Button variant="link" onClick={openFolder}>
        {folder?.label ?? "the folder"}
      </Button>
      .
    </>
  );
}
