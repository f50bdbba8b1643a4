import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { App } from "./App";
import "./styles/index.css";

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);

// Marks the first frame after the first render (the second animation frame
// comes after the first one was painted); the window benchmark reads it.
requestAnimationFrame(() => requestAnimationFrame(() => performance.mark("quillomere:first-frame")));
