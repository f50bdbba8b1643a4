// Test set-up shared by every component test.
//
// jsdom has the dialog element but none of its behaviour (no showModal, no
// close, no close event), so a minimal stand-in gives it the parts the page
// relies on: showModal and close toggle the open attribute, and close fires
// the "close" event as a browser does. Focus trapping and Escape are the
// Dialog component's own, so they are tested for real.
import "@testing-library/jest-dom/vitest";
import { cleanup, configure } from "@testing-library/react";
import { afterEach } from "vitest";

// The findBy queries wait one second by default, which a machine busy with
// other work can overrun while a screen is still drawing.
configure({ asyncUtilTimeout: 5000 });

const dialog = HTMLDialogElement.prototype as HTMLDialogElement & Record<string, unknown>;
if (typeof dialog.showModal !== "function") {
  dialog.showModal = function showModal(this: HTMLDialogElement) {
    this.setAttribute("open", "");
  };
  dialog.show = dialog.showModal;
  dialog.close = function close(this: HTMLDialogElement) {
    if (!this.hasAttribute("open")) return;
    this.removeAttribute("open");
    this.dispatchEvent(new Event("close"));
  };
}

afterEach(() => {
  cleanup();
  delete window.webkit;
  document.documentElement.removeAttribute("data-theme");
  localStorage.clear();
});
