// Reads what React keeps in memory for a rendered tree, so a test can show
// that a secret typed by the person is gone from every component's state and
// not only from the screen.

/**
 * Every string held in hook state anywhere in the rendered tree: the committed
 * tree and the spare copy React keeps of the render before it.
 */
export function stateStrings(container: HTMLElement): string[] {
  type Fiber = Record<string, unknown>;
  const found: string[] = [];
  const element = container.firstElementChild as unknown as Fiber;
  const key = Object.keys(element ?? {}).find((k) => k.startsWith("__reactFiber$"));
  if (!key) throw new Error("no React fiber on the rendered element");
  let fiber = element[key] as Fiber;
  while (fiber.return) fiber = fiber.return as Fiber;
  const seen = new Set<unknown>();
  const collect = (value: unknown, depth: number) => {
    if (depth > 6 || value === null || seen.has(value)) return;
    if (typeof value === "string") found.push(value);
    if (typeof value !== "object") return;
    seen.add(value);
    if ("$$typeof" in (value as object)) return;
    for (const v of Object.values(value as object)) collect(v, depth + 1);
  };
  const hooks = (node: Fiber | null) => {
    for (let hook = node?.memoizedState as Fiber | null; hook && typeof hook === "object"; ) {
      collect(hook.memoizedState, 0);
      collect(hook.baseState, 0);
      collect((hook.queue as Fiber | null)?.lastRenderedState, 0);
      hook = hook.next as Fiber | null;
    }
  };
  const walk = (first: Fiber | null) => {
    for (let node = first; node; node = node.sibling as Fiber | null) {
      hooks(node);
      hooks(node.alternate as Fiber | null);
      walk(node.child as Fiber | null);
    }
  };
  walk((fiber.stateNode as Fiber).current as Fiber);
  return found;
}
