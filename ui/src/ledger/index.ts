// The ledger's sheet and models, for the ledger screen and a statement's page.
export { LedgerSheet, type LedgerSheetProps } from "./LedgerSheet";
export { ColumnChooser, ColumnsButton, useColumnLayout } from "./ColumnChooser";
export * from "./columns";
export * from "./filters";
