// The building blocks every screen is made of. They hold no data of the
// system and invoke no command: they take properties and report the person's
// acts through the callbacks they are given.
export * from "./Button";
export * from "./Small";
export * from "./SelectionBar";
export * from "./Dialog";
export * from "./menus";
export * from "./Row";
export * from "./HintBubble";
export * from "./EditableTitle";
export * from "./selection";
export * from "./useCopy";
export * from "./cssLength";
export * from "./FileName";
