// Small pure functions that turn stored values into the texts the screens
// show, so that every screen writes the same value the same way.
export * from "./money";
export * from "./dates";
export * from "./names";
export * from "./documents";
