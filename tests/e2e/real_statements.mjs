// The real statements the window benchmarks read: every PDF below
// ../shared/statements beside the checkout (or BENCH_STATEMENTS_DIR), in every
// folder, genuine and tampered alike. They are read where they are and copied
// only into a run's temporary folder, never into the checkout.
import { readdirSync, statSync } from "node:fs";
import { dirname, join, relative, sep } from "node:path";
import { fileURLToPath } from "node:url";

const repository = join(dirname(fileURLToPath(import.meta.url)), "..", "..");

/** Where the real statements are: beside the checkout, never inside it. */
export const statementsDir = process.env.BENCH_STATEMENTS_DIR ?? join(repository, "..", "shared", "statements");

/**
 * Every PDF below `folder`, as paths relative to it, in name order; none when the folder is not there.
 * An entry that cannot be read (a link to nothing, a folder closed to this user) is passed over, said
 * on standard error with its path, and the walk goes on: a benchmark over fewer files says so.
 */
export function pdfsBelow(folder) {
  const out = [];
  const skip = (path, e) => process.stderr.write(`real statements: passed over ${path}, which could not be read: ${e.message}\n`);
  const walk = (at) => {
    let names;
    try {
      names = readdirSync(at).sort();
    } catch (e) {
      if (at === folder && e.code === "ENOENT") return;
      skip(at, e);
      return;
    }
    for (const name of names) {
      const path = join(at, name);
      let stat;
      try {
        stat = statSync(path);
      } catch (e) {
        skip(path, e);
        continue;
      }
      if (stat.isDirectory()) walk(path);
      // An empty file is no statement: it is read as nothing in no time.
      else if (name.endsWith(".pdf") && stat.size > 0) out.push(relative(folder, path));
    }
  };
  walk(folder);
  return out;
}

/**
 * Names for copies of files in one flat folder, each unlike every other it gave: `wanted` as it is,
 * or with "~2", "~3"… before ".pdf" where that name is taken ("a/b-c.pdf" and "a-b/c.pdf" both
 * flatten to "a-b-c.pdf").
 */
export function flatNames() {
  const taken = new Set();
  return (wanted) => {
    let name = wanted.split(sep).join("-");
    for (let n = 2; taken.has(name); n++) name = wanted.split(sep).join("-").replace(/(\.pdf)?$/, `~${n}$1`);
    taken.add(name);
    return name;
  };
}
