// The records the core answers with, as the page reads them (snake_case
// fields, absent values as null), one file per area.
export * from "./common";
export * from "./core";
export * from "./vault";
export * from "./library";
export * from "./documents";
export * from "./ledger";
export * from "./contacts";
export * from "./sharing";
export * from "./backup";
