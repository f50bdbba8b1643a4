import { StrictMode, type ReactNode } from "react";
import { createRoot } from "react-dom/client";
import { App } from "./App";
import "./styles/index.css";

const root = createRoot(document.getElementById("root")!);
const show = (page: ReactNode) => root.render(<StrictMode>{page}</StrictMode>);

// The components showcase exists only in development and test builds: in a
// release build the condition is false when the page is bundled, so the
// showcase's module is not even produced.
if (import.meta.env.MODE !== "production" && window.location.hash === "#components") {
  void import("./showcase/ShowcaseHost").then(({ ShowcaseHost }) => show(<ShowcaseHost />));
} else {
  show(<App />);
}

// Marks the first frame after the first render (the second animation frame
// comes after the first one was painted); the window benchmark reads it.
requestAnimationFrame(() => requestAnimationFrame(() => performance.mark("quillomere:first-frame")));
