// The width in pixels of a CSS length custom property, measured once with a
// hidden probe and kept until the window is resized (a resize may change the
// root font size the length is written in).

const cache = new Map<string, number>();
let listening = false;

export function cssLength(name: string): number {
  const cached = cache.get(name);
  if (cached !== undefined) return cached;
  if (typeof document === "undefined" || !document.body) return 0;
  if (!listening && typeof window !== "undefined") {
    window.addEventListener("resize", () => cache.clear());
    listening = true;
  }
  const probe = document.createElement("div");
  probe.style.cssText = `position:absolute;visibility:hidden;pointer-events:none;width:var(${name})`;
  document.body.appendChild(probe);
  const width = probe.getBoundingClientRect().width;
  probe.remove();
  if (width > 0) cache.set(name, width);
  return width;
}

/** The room a menu needs below its anchor (--menu-clearance, 15rem). */
export const menuClearance = (): number => cssLength("--menu-clearance");
