// Counts with their nouns and the parts of file names.

/** The count, a blank and the word: the singular for exactly 1, else the plural (the word with "s" by default). */
export function plural(count: number, word: string, pluralWord: string = `${word}s`): string {
  return `${count} ${count === 1 ? word : pluralWord}`;
}

/**
 * The stem and the extension (with its dot), split before the last "." unless
 * that dot is the first character: a.b.pdf gives a.b and .pdf; .env and notes
 * stay whole.
 */
export function splitExtension(name: string): [stem: string, extension: string] {
  const dot = name.lastIndexOf(".");
  if (dot <= 0) return [name, ""];
  return [name.slice(0, dot), name.slice(dot)];
}

export const isPdf = (name: string): boolean => name.toLowerCase().endsWith(".pdf");
export const isNote = (name: string): boolean => name.toLowerCase().endsWith(".md");

/** The last "/"-separated part of a library path. */
export function baseName(path: string): string {
  return path.slice(path.lastIndexOf("/") + 1);
}
