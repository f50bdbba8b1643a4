// The four client-side stores that several screens show at once. The App
// creates each once with its error route and hands their contents down; a
// screen never loads these itself.
export * from "./useFiles";
export * from "./useFileActions";
export * from "./useDocuments";
export * from "./useMoney";
