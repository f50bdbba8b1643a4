// The shape of the licence list the build generates (scripts/licences.mjs),
// its source labels, and the search over it.

/** Where a package comes from: the core's libraries, the page's packages, or a bundled data set. */
export type LicenceSource = "core" | "web" | "data";

export interface LicencePackage {
  name: string;
  version: string;
  /** The licence expression as the package declares it, e.g. "MIT OR Apache-2.0". */
  license: string | null;
  copyright: string | null;
  /** Kept in the data, not shown. */
  repository: string | null;
  from: LicenceSource | string;
}

export interface LicenceData {
  /** Year-month-day of the build that made the list. */
  generated: string;
  counts: { total: number } & Record<string, number>;
  /** Every identifier that occurs in the packages' expressions, with its full text. */
  texts: Record<string, string>;
  packages: LicencePackage[];
}

const SOURCE_LABELS: Record<string, string> = { core: "C and C++", web: "JavaScript", data: "Data" };

/** The group label of a source; a source without one shows itself. */
export function sourceLabel(from: string): string {
  return Object.prototype.hasOwnProperty.call(SOURCE_LABELS, from) ? SOURCE_LABELS[from] : from;
}

/** The packages whose name, licence or copyright holds the trimmed, lower-cased search; all for an empty one. */
export function searchPackages(packages: readonly LicencePackage[], search: string): LicencePackage[] {
  const wanted = search.trim().toLowerCase();
  if (wanted === "") return [...packages];
  return packages.filter((p) =>
    [p.name, p.license ?? "", p.copyright ?? ""].some((text) => text.toLowerCase().includes(wanted)),
  );
}
