// The real statements the window benchmarks read: every PDF below
// ../shared/statements beside the checkout (or BENCH_STATEMENTS_DIR), in every
// folder, genuine and tampered alike. They are read where they are and copied
// only into a run's temporary folder, never into the checkout.
import { readdirSync, statSync } from "node:fs";
import { dirname, join, relative } from "node:path";
import { fileURLToPath } from "node:url";

const repository = join(dirname(fileURLToPath(import.meta.url)), "..", "..");

/** Where the real statements are: beside the checkout, never inside it. */
export const statementsDir = process.env.BENCH_STATEMENTS_DIR ?? join(repository, "..", "shared", "statements");

/** Every PDF below `folder`, as paths relative to it, in name order; none when the folder is not there. */
export function pdfsBelow(folder) {
  const out = [];
  const walk = (at) => {
    for (const name of readdirSync(at).sort()) {
      const path = join(at, name);
      if (statSync(path).isDirectory()) walk(path);
      // An empty file is no statement: it is read as nothing in no time.
      else if (name.endsWith(".pdf") && statSync(path).size > 0) out.push(relative(folder, path));
    }
  };
  try {
    walk(folder);
  } catch (e) {
    if (e.code !== "ENOENT") throw e;
  }
  return out;
}
