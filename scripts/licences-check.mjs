#!/usr/bin/env node
// Checks that the licence list the build made holds everything that ships:
// every package of ui/package-lock.json that reaches the page, the Debian
// package of every library the built programs load (ldd of each program) and
// of every file of the CMake link list, with each licence text once, and that
// the list the page carries is this one. Prints each fault and exits 1 on any.
//
//   node scripts/licences-check.mjs --list FILE --lock LOCKFILE --page DIST
//        [--program FILE]... [--linked "FILE;FILE;..."]
import { readFileSync, readdirSync, realpathSync } from "node:fs";
import { join } from "node:path";
import { identifiersOf, lddFiles, owners, shippedLockPackages } from "./licences.mjs";

const options = { list: null, lock: null, page: null, programs: [], linked: [] };
const argv = process.argv.slice(2);
for (let i = 0; i < argv.length; i += 2) {
  const [flag, value] = [argv[i], argv[i + 1]];
  if (flag === "--list") options.list = value;
  else if (flag === "--lock") options.lock = value;
  else if (flag === "--page") options.page = value;
  else if (flag === "--program") options.programs.push(value);
  else if (flag === "--linked") options.linked.push(...value.split(";").filter((v) => v !== ""));
  else throw new Error(`unknown option ${flag}`);
}

const faults = [];
const list = JSON.parse(readFileSync(options.list, "utf8"));
const listed = (from, name, version) =>
  list.packages.some((p) => p.from === from && p.name === name && (version === undefined || p.version === version));

// The page's packages.
const lock = JSON.parse(readFileSync(options.lock, "utf8"));
const shipped = shippedLockPackages(lock);
if (shipped.length === 0) faults.push("the lock file names no package that ships; the check would prove nothing");
for (const p of shipped) if (!listed("web", p.name, p.version)) faults.push(`page package ${p.name} ${p.version} is not listed`);

// The core's libraries: what each program loads, and the link list itself.
const real = (path) => {
  try {
    return realpathSync(path);
  } catch {
    return path;
  }
};
const loaded = options.programs.flatMap((program) => {
  const files = lddFiles(program);
  if (files.length === 0) faults.push(`ldd found no library in ${program}`);
  return files;
});
const files = [...new Set([...loaded, ...options.linked].map(real))];
const owner = owners(files);
for (const file of files) {
  const pkg = owner.get(file);
  if (!pkg) faults.push(`no Debian package holds ${file}`);
  else if (!listed("core", pkg)) faults.push(`${file} (package ${pkg}) is not listed`);
}

// Each identifier once with its text, and no text kept for an identifier no package names.
const named = new Set(list.packages.flatMap((p) => identifiersOf(p.license)));
for (const id of named) if (typeof list.texts[id] !== "string" || list.texts[id].trim() === "") faults.push(`no text for ${id}`);
for (const id of Object.keys(list.texts)) if (!named.has(id)) faults.push(`the text of ${id} belongs to no package`);
const counted = list.counts.core + list.counts.web + list.counts.data;
if (counted !== list.counts.total || list.counts.total !== list.packages.length)
  faults.push(`the counts ${JSON.stringify(list.counts)} do not add up to the ${list.packages.length} packages`);

// The page's licences chunk carries this list.
const assets = join(options.page, "assets");
const chunk = readdirSync(assets).find((n) => /^LicensesView-.*\.js$/.test(n));
if (!chunk) faults.push(`the page in ${options.page} has no licences chunk`);
else {
  const text = readFileSync(join(assets, chunk), "utf8");
  for (const p of list.packages) if (!text.includes(JSON.stringify(p.name).slice(1, -1))) faults.push(`the page's list lacks ${p.name}`);
  const entry = readdirSync(assets).find((n) => /^index-.*\.js$/.test(n));
  if (entry && readFileSync(join(assets, entry), "utf8").includes(list.packages[0]?.copyright ?? "\u0000"))
    faults.push("the list travels in the entry chunk instead of a chunk of its own");
}

if (faults.length > 0) {
  for (const f of faults) console.error(f);
  process.exit(1);
}
console.log(
  `${list.packages.length} packages listed: ${shipped.length} of the page, ${files.length} linked files in ${new Set(owner.values()).size} Debian packages, ${named.size} licences`,
);
