#!/usr/bin/env node
// Gathers the open source licences of everything the application is built
// from into the list the licences screen shows, at build time and without the
// network:
//   - the page's packages: every package of ui/package-lock.json that is not a
//     development tool (npm's own mark of what ships), with the licence its
//     package declares, the copyright line and text of its licence file;
//   - the core's libraries: every file the build links (the CMake link list),
//     with everything those shared libraries load in turn (ldd), mapped to the
//     Debian packages that installed them (dpkg -S), with the licence and
//     copyright of each package's /usr/share/doc/<package>/copyright;
//   - the data sets the program carries, each named with the file it comes from.
// Each licence text is kept once, under its SPDX identifier.
//
//   node scripts/licences.mjs --out FILE [--lock LOCKFILE] [--linked FILE]... [--data NAME=FILE]...
//
// Used as a module, it offers the same steps to the check that the list is
// complete (scripts/licences-check.mjs).
import { spawnSync } from "node:child_process";
import { existsSync, readFileSync, readdirSync, realpathSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const COMMON_LICENSES = "/usr/share/common-licenses";

// ---- Licence identifiers ----------------------------------------------------

// Debian's short names (DEP-5) for the licences whose SPDX identifier differs.
const DEBIAN_NAMES = {
  expat: "MIT",
  mit: "MIT",
  "bsd-2-clause": "BSD-2-Clause",
  "bsd-3-clause": "BSD-3-Clause",
  "bsd-2": "BSD-2-Clause",
  bsd3: "BSD-3-Clause",
  "bsd-3": "BSD-3-Clause",
  pd: "LicenseRef-public-domain",
  "bsd-4-clause": "BSD-4-Clause",
  isc: "ISC",
  zlib: "Zlib",
  "apache-2.0": "Apache-2.0",
  "apache-2": "Apache-2.0",
  "mpl-1.1": "MPL-1.1",
  "mpl-2.0": "MPL-2.0",
  "cc0-1.0": "CC0-1.0",
  cc0: "CC0-1.0",
  "cc-by-3.0": "CC-BY-3.0",
  "cc-by-4.0": "CC-BY-4.0",
  x11: "X11",
  hpnd: "HPND",
  "unicode-dfs-2016": "Unicode-DFS-2016",
  "unicode-3.0": "Unicode-3.0",
  icu: "ICU",
  "openssl": "OpenSSL",
  "curl": "curl",
  "bsl-1.0": "BSL-1.0",
  "boost-1.0": "BSL-1.0",
  "ftl": "FTL",
  "libpng": "Libpng",
  "libpng-2.0": "libpng-2.0",
  "ijg": "IJG",
  "artistic": "Artistic-1.0",
  "artistic-2.0": "Artistic-2.0",
  "0bsd": "0BSD",
  "unlicense": "Unlicense",
};

// The GNU family: GPL-2, GPL-2+, LGPL-2.1+, GPL-2.0-or-later and the like.
const GNU = /^(a?gpl|lgpl|gfdl)-?(\d(?:\.\d)?)(\.0)?(\+|-only|-or-later)?$/i;

/** The SPDX identifier of one licence name as a Debian copyright file or a package writes it. */
export function spdxName(name) {
  const plain = name.trim().replace(/\s+/g, "-");
  const gnu = GNU.exec(plain);
  if (gnu) {
    const family = gnu[1].toUpperCase();
    let version = gnu[2].includes(".") ? gnu[2] : `${gnu[2]}.0`;
    if (family === "GFDL") return `GFDL-${version}${gnu[4] === "+" || gnu[4] === "-or-later" ? "-or-later" : "-only"}`;
    const later = gnu[4] === "+" || gnu[4] === "-or-later";
    return `${family}-${version}-${later ? "or-later" : "only"}`;
  }
  const known = DEBIAN_NAMES[plain.toLowerCase()];
  if (known) return known;
  if (/^public-?domain$/i.test(plain)) return "LicenseRef-public-domain";
  // Already an SPDX identifier, or a name of its own kept as a reference.
  if (/^[A-Za-z0-9.+-]+$/.test(plain) && /^[A-Z]/.test(plain)) return plain;
  return `LicenseRef-${plain.replace(/[^A-Za-z0-9.-]+/g, "-").replace(/^-+|-+$/g, "")}`;
}

/** A Debian licence field ("GPL-2+ or LGPL-2.1+, and MIT") as an SPDX expression. */
export function spdxExpression(debian) {
  const exprs = debian
    .split(/\s*,?\s+and\s+|\s*,\s*/i)
    .map((part) =>
      part
        .split(/\s+or\s+|\s*\|\s*/i)
        .map((name) => {
          const [base, exception] = name.split(/\s+with\s+/i);
          const id = spdxName(base.replace(/[()]/g, ""));
          return exception ? `${id} WITH ${spdxName(exception.replace(/\s+exception$/i, "-exception"))}` : id;
        })
        .join(" OR "),
    )
    .filter((e) => e !== "");
  return exprs.length > 1 ? exprs.map((e) => (e.includes(" OR ") ? `(${e})` : e)).join(" AND ") : exprs[0] ?? null;
}

/** Every licence identifier an expression names (exceptions included). */
export function identifiersOf(expression) {
  if (!expression) return [];
  return expression
    .replace(/[()]/g, " ")
    .split(/\s+(?:OR|AND|WITH)\s+|\s+/)
    .filter((id) => id !== "" && !/^(OR|AND|WITH)$/.test(id));
}

// The texts Debian keeps once for the whole system.
function commonLicenceFile(id) {
  const gnu = /^(GPL|LGPL|GFDL)-(\d\.\d)-/.exec(id);
  let name = null;
  if (gnu) {
    const [, family, version] = gnu;
    if (family === "LGPL") name = version === "2.1" ? "LGPL-2.1" : `LGPL-${version[0]}`;
    else if (family === "GFDL") name = `GFDL-${version}`;
    else name = `GPL-${version[0]}`;
  } else if (["Apache-2.0", "MPL-1.1", "MPL-2.0", "CC0-1.0"].includes(id)) name = id;
  else if (id === "Artistic-1.0") name = "Artistic";
  if (name === null) return null;
  const path = join(COMMON_LICENSES, name);
  return existsSync(path) ? readFileSync(path, "utf8") : null;
}

// ---- Copyright files --------------------------------------------------------

/** The paragraphs of a machine-readable (DEP-5) copyright file, each a map of field to value; null for any other file. */
export function dep5Paragraphs(text) {
  // A few packages put a free-text preamble before the machine-readable part.
  const start = text.search(/^Format:\s*\S/m);
  if (start < 0) return null;
  return text
    .slice(start)
    .split(/\n[ \t]*\n/)
    .map((block) => {
      const fields = {};
      let last = null;
      for (const line of block.split("\n")) {
        if (/^[ \t]/.test(line) && last !== null) fields[last] += `\n${line}`;
        else {
          const m = /^([A-Za-z-]+):\s?(.*)$/.exec(line);
          if (!m) continue;
          last = m[1].toLowerCase();
          fields[last] = m[2];
        }
      }
      return fields;
    })
    .filter((f) => Object.keys(f).length > 0);
}

/** The first line of a field and the text under it (DEP-5 continuation lines, " ." for a blank line). */
function splitField(value) {
  const [first, ...rest] = (value ?? "").split("\n");
  const body = rest.map((l) => l.replace(/^[ \t]/, "")).map((l) => (l.trim() === "." ? "" : l));
  return { first: first.trim(), body: body.join("\n").trim() };
}

function firstCopyright(value) {
  for (const line of (value ?? "").split("\n")) {
    const t = line.trim();
    if (t !== "" && t !== ".") return t.replace(/^Copyright:?\s*/i, "Copyright ").replace(/^Copyright (©|\(c\))/i, "Copyright $1");
  }
  return null;
}

// A glob of a Files field matched against the end of a path.
function globMatches(glob, path) {
  const re = glob.replace(/[.+^${}()|[\]\\]/g, "\\$&").replace(/\*/g, ".*").replace(/\?/g, ".");
  return new RegExp(`(^|/)${re}$`).test(path);
}

// Licences named by the words of a copyright file that is not machine-readable.
function guessLicence(original) {
  // Licence names are often broken across lines.
  const text = original.replace(/\s+/g, " ");
  const later = /any later version/i.test(text);
  const gnu = (family, words) => {
    if (!words.test(text)) return null;
    const after = text.slice(text.search(words));
    const v = /version (\d(?:\.\d)?)/i.exec(after);
    const version = v ? (v[1].includes(".") ? v[1] : `${v[1]}.0`) : family === "LGPL" ? "2.1" : "2.0";
    return `${family}-${version}-${later ? "or-later" : "only"}`;
  };
  if (/GCC RUNTIME LIBRARY EXCEPTION/i.test(text)) return "GPL-3.0-or-later WITH GCC-exception-3.1";
  return (
    gnu("LGPL", /GNU (Lesser|Library) General Public License/i) ??
    gnu("GPL", /GNU General Public License/i) ??
    (/Permission is hereby granted, free of charge/i.test(text) ? "MIT" : null) ??
    (/Permission to use, copy, modify, (and )?distribute/i.test(text) ? "HPND" : null) ??
    (/Redistribution and use in source and binary forms/i.test(text)
      ? /endorse or promote/i.test(text)
        ? "BSD-3-Clause"
        : "BSD-2-Clause"
      : null)
  );
}

/**
 * The licence, copyright line and licence texts of one Debian package's
 * copyright file; with `file`, of the paragraph whose Files match it.
 */
export function readCopyright(text, file = null) {
  const paragraphs = dep5Paragraphs(text);
  const texts = {};
  if (paragraphs === null) {
    const line = text.split("\n").find((l) => /copyright\s*(\(c\)|©)?\s*\d{4}/i.test(l));
    return { license: guessLicence(text), copyright: line ? line.trim().slice(0, 200) : null, texts };
  }
  // Standalone licence paragraphs, and licence texts written under a Files paragraph.
  for (const p of paragraphs) {
    if (!p.license) continue;
    const { first, body } = splitField(p.license);
    if (body !== "" && !/[,|]|\s(or|and)\s/i.test(first)) {
      const id = spdxName(first);
      texts[id] ??= body;
    }
  }
  const files = paragraphs.filter((p) => p.files !== undefined);
  const chosen =
    (file && files.find((p) => p.files.split(/\s+/).some((g) => g !== "" && g !== "*" && globMatches(g, file)))) ??
    files.find((p) => p.files.split(/\s+/).includes("*")) ??
    files[0] ??
    null;
  if (!chosen?.license) return { license: null, copyright: firstCopyright(chosen?.copyright), texts };
  return {
    license: spdxExpression(splitField(chosen.license).first),
    copyright: firstCopyright(chosen.copyright),
    texts,
  };
}

// ---- Debian packages --------------------------------------------------------

const run = (cmd, args) => spawnSync(cmd, args, { encoding: "utf8", maxBuffer: 64 << 20 });

/** The files a shared library loads, as ldd resolves them. */
export function lddFiles(file) {
  const out = run("ldd", [file]);
  if (out.status !== 0) return [];
  const found = [];
  for (const line of out.stdout.split("\n")) {
    const m = /=>\s*(\/\S+)/.exec(line) ?? /^\s*(\/\S+)\s+\(/.exec(line);
    if (m) found.push(m[1]);
  }
  return found;
}

function realOrSelf(path) {
  try {
    return realpathSync(path);
  } catch {
    return path;
  }
}

/** The Debian package of each path (with /usr merged paths tried both ways), as a map path → package. */
export function owners(paths) {
  const result = new Map();
  const ask = (list) => {
    if (list.length === 0) return;
    const out = run("dpkg", ["-S", ...list]);
    for (const line of out.stdout.split("\n")) {
      const m = /^([^:\s,]+)(?::[a-z0-9-]+)?(?:, [^:]+)?: (\/.*)$/.exec(line);
      if (m) result.set(m[2], m[1]);
    }
  };
  ask(paths);
  const alternates = new Map();
  for (const p of paths) {
    if (result.has(p)) continue;
    const alt = p.startsWith("/usr/") ? p.slice(4) : `/usr${p}`;
    alternates.set(alt, p);
  }
  ask([...alternates.keys()]);
  for (const [alt, p] of alternates) if (result.has(alt)) result.set(p, result.get(alt));
  return result;
}

function packageFacts(names) {
  const facts = new Map();
  if (names.length === 0) return facts;
  const out = run("dpkg-query", ["-W", "-f", "${Package}\t${Version}\t${Homepage}\n", ...names]);
  for (const line of out.stdout.split("\n")) {
    const [name, version, homepage] = line.split("\t");
    if (name && !facts.has(name)) facts.set(name, { version, homepage: homepage || null });
  }
  return facts;
}

function copyrightOf(pkg) {
  const path = `/usr/share/doc/${pkg}/copyright`;
  return existsSync(path) ? readFileSync(path, "utf8") : null;
}

/**
 * The files the program links: the given ones, and every shared library those
 * load in turn, by their real paths.
 */
export function linkedClosure(linked) {
  const all = new Set();
  for (const file of linked) {
    const real = realOrSelf(file);
    all.add(real);
    if (/\.so(\.|$)/.test(real)) for (const dep of lddFiles(real)) all.add(realOrSelf(dep));
  }
  return [...all];
}

function corePackages(linked, texts) {
  const files = linkedClosure(linked);
  const owner = owners(files);
  const missing = files.filter((f) => !owner.has(f));
  if (missing.length > 0) throw new Error(`no Debian package holds ${missing.join(", ")}`);
  const names = [...new Set(owner.values())];
  const facts = packageFacts(names);
  return names.map((name) => {
    const copyright = copyrightOf(name);
    const read = copyright === null ? { license: null, copyright: null, texts: {} } : readCopyright(copyright);
    for (const [id, text] of Object.entries(read.texts)) texts.debian[id] ??= { text, from: name };
    return {
      name,
      version: facts.get(name)?.version ?? "",
      license: read.license,
      copyright: read.copyright,
      repository: facts.get(name)?.homepage ?? null,
      from: "core",
    };
  });
}

function dataSets(data, texts) {
  return data.map(({ name, file }) => {
    const real = realOrSelf(file);
    const pkg = owners([real]).get(real);
    if (!pkg) throw new Error(`no Debian package holds the data file ${file}`);
    const facts = packageFacts([pkg]).get(pkg);
    const copyright = copyrightOf(pkg);
    const read = copyright === null ? { license: null, copyright: null, texts: {} } : readCopyright(copyright, real);
    for (const [id, text] of Object.entries(read.texts)) texts.debian[id] ??= { text, from: pkg };
    return {
      name,
      version: facts?.version ?? "",
      license: read.license,
      copyright: read.copyright,
      repository: facts?.homepage ?? null,
      from: "data",
    };
  });
}

// ---- The page's packages ----------------------------------------------------

/** The lock file's packages that ship with the page: every entry npm does not mark as a development tool. */
export function shippedLockPackages(lock) {
  return Object.entries(lock.packages ?? {})
    .filter(([path, entry]) => path.startsWith("node_modules/") && !entry.dev && !entry.devOptional && !entry.link)
    .map(([path, entry]) => ({
      path,
      name: entry.name ?? path.slice(path.lastIndexOf("node_modules/") + "node_modules/".length),
      version: entry.version ?? "",
      license: entry.license ?? null,
    }));
}

function licenceFileOf(folder) {
  if (!existsSync(folder)) return null;
  const name = readdirSync(folder).find((n) => /^(licen[cs]e|copying)(\.(md|txt))?$/i.test(n));
  return name ? readFileSync(join(folder, name), "utf8") : null;
}

function repositoryOf(folder) {
  try {
    const manifest = JSON.parse(readFileSync(join(folder, "package.json"), "utf8"));
    const repo = manifest.repository;
    return typeof repo === "string" ? repo : (repo?.url ?? null);
  } catch {
    return null;
  }
}

/**
 * The copyright line of a licence file: the first line that names a holder,
 * "Copyright", "(c)" or "©" followed by a year or a name, or holding a year
 * ("Copyright (c) for portions … held by … 2013-2023"). The licence's own
 * words about copyright ("copyright notice that is included in…", "(c) under
 * Patent Claims…") begin the same way but go on in lower case; none gives null.
 */
export function holderLine(text) {
  if (!text) return null;
  for (const raw of text.split("\n")) {
    const line = raw.trim();
    const m = /^(?:copyright\b\s*(?:\(c\)|©)?|\(c\)|©)\s*(.*)$/i.exec(line);
    if (!m) continue;
    const rest = m[1].replace(/^(?:\(c\)|©)\s*/i, "");
    if (/^(notice|holder|owner|license|licence)s?\b/i.test(rest)) continue;
    if (/^(\d{4}|[A-Z@<])/.test(rest) || /\b(19|20)\d{2}\b/.test(rest)) return line;
  }
  return null;
}

function webPackages(lockPath, texts) {
  const lock = JSON.parse(readFileSync(lockPath, "utf8"));
  const root = dirname(lockPath);
  return shippedLockPackages(lock).map((p) => {
    const folder = join(root, p.path);
    const text = licenceFileOf(folder);
    const line = holderLine(text);
    const license = typeof p.license === "string" ? p.license : null;
    if (text !== null && license !== null && identifiersOf(license).length === 1) texts.web[license] ??= text.trim();
    return {
      name: p.name,
      version: p.version,
      license,
      copyright: line ? line.trim() : null,
      repository: repositoryOf(folder),
      from: "web",
    };
  });
}

// ---- The list ---------------------------------------------------------------

// Names as the locale compares them, case ignored: punctuation before letters, "_" before "-".
const collator = new Intl.Collator("en", { sensitivity: "accent", numeric: false });

/** The whole list: { generated, counts, texts, packages }. */
export function generate({ lock = null, linked = [], data = [], now = new Date() }) {
  const found = { debian: {}, web: {} };
  const packages = [
    ...(linked.length > 0 ? corePackages(linked, found) : []),
    ...(lock ? webPackages(lock, found) : []),
    ...dataSets(data, found),
  ];
  packages.sort((a, b) => collator.compare(a.name, b.name) || collator.compare(a.version, b.version));

  const texts = {};
  for (const p of packages) {
    for (const id of identifiersOf(p.license)) {
      if (texts[id] !== undefined) continue;
      texts[id] =
        commonLicenceFile(id) ??
        found.debian[id]?.text ??
        found.web[id] ??
        `The full text of this licence comes with ${p.name}${
          p.from === "web" ? "" : `: /usr/share/doc/${p.from === "core" ? p.name : ""}`
        }`.replace(/: \/usr\/share\/doc\/$/, ".");
    }
  }
  const counts = { total: packages.length, core: 0, web: 0, data: 0 };
  for (const p of packages) counts[p.from] += 1;
  return { generated: now.toISOString().slice(0, 10), counts, texts, packages };
}

function parseArgs(argv) {
  const options = { out: null, lock: null, linked: [], data: [] };
  for (let i = 0; i < argv.length; i += 2) {
    const [flag, value] = [argv[i], argv[i + 1]];
    if (value === undefined) throw new Error(`${flag} needs a value`);
    if (flag === "--out") options.out = value;
    else if (flag === "--lock") options.lock = value;
    else if (flag === "--linked") options.linked.push(...value.split(";").filter((v) => v !== ""));
    else if (flag === "--data") {
      const cut = value.indexOf("=");
      if (cut <= 0) throw new Error(`--data takes NAME=FILE, not ${value}`);
      options.data.push({ name: value.slice(0, cut), file: value.slice(cut + 1) });
    } else throw new Error(`unknown option ${flag}`);
  }
  if (!options.out) throw new Error("--out names the file to write");
  return options;
}

if (process.argv[1] && realOrSelf(process.argv[1]) === fileURLToPath(import.meta.url)) {
  try {
    const options = parseArgs(process.argv.slice(2));
    const epoch = process.env.SOURCE_DATE_EPOCH;
    const now = epoch ? new Date(Number(epoch) * 1000) : new Date();
    const list = generate({ ...options, now });
    writeFileSync(options.out, `${JSON.stringify(list)}\n`);
  } catch (e) {
    console.error(`licences: ${e.message}`);
    process.exit(1);
  }
}
