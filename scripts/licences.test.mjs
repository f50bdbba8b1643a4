// The licence generator's reading of licence names and Debian copyright files.
import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { identifiersOf, readCopyright, shippedLockPackages, spdxExpression, spdxName } from "./licences.mjs";

describe("licence names", () => {
  const cases = [
    ["GPL-2+", "GPL-2.0-or-later"],
    ["GPL-2", "GPL-2.0-only"],
    ["LGPL-2.1+", "LGPL-2.1-or-later"],
    ["LGPL-3.0-only", "LGPL-3.0-only"],
    ["Expat", "MIT"],
    ["BSD-3-clause", "BSD-3-Clause"],
    ["public-domain", "LicenseRef-public-domain"],
    ["Apache-2.0", "Apache-2.0"],
    ["permissive", "LicenseRef-permissive"],
  ];
  for (const [debian, spdx] of cases) it(`reads ${debian} as ${spdx}`, () => assert.equal(spdxName(debian), spdx));

  it("turns a Debian expression into an SPDX one and names every identifier once per mention", () => {
    const expr = spdxExpression("GPL-2+ or LGPL-2.1+, and Expat");
    assert.equal(expr, "(GPL-2.0-or-later OR LGPL-2.1-or-later) AND MIT");
    assert.deepEqual(identifiersOf(expr), ["GPL-2.0-or-later", "LGPL-2.1-or-later", "MIT"]);
    assert.deepEqual(identifiersOf("GPL-3.0-or-later WITH GCC-exception-3.1"), ["GPL-3.0-or-later", "GCC-exception-3.1"]);
    assert.deepEqual(identifiersOf(null), []);
  });
});

describe("copyright files", () => {
  const dep5 = `This package was put together by someone.

Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: demo

Files: *
Copyright: 2001-2020 Demo Authors
 2021 Someone Else
License: LGPL-2.1+

Files: data/words.txt
Copyright: 2016 Word Makers
License: CC-BY-3.0

License: CC-BY-3.0
 You may share this.
 .
 With credit.
`;

  it("reads the paragraph for every file, after a free-text preamble", () => {
    const read = readCopyright(dep5);
    assert.equal(read.license, "LGPL-2.1-or-later");
    assert.equal(read.copyright, "2001-2020 Demo Authors");
    assert.equal(read.texts["CC-BY-3.0"], "You may share this.\n\nWith credit.");
  });

  it("reads the paragraph whose files match a data file", () => {
    const read = readCopyright(dep5, "/usr/share/demo/data/words.txt");
    assert.equal(read.license, "CC-BY-3.0");
    assert.equal(read.copyright, "2016 Word Makers");
  });

  it("recognises the licence of a file in free text", () => {
    const read = readCopyright(
      "Copyright (C) 2009 Someone\n\nThis library is free software; you can redistribute it under the terms of the GNU Lesser\n   General Public License as published by the Free Software Foundation; either version 2.1 of the License, or (at your option) any later version.\n",
    );
    assert.equal(read.license, "LGPL-2.1-or-later");
    assert.equal(read.copyright, "Copyright (C) 2009 Someone");
  });
});

describe("the lock file", () => {
  it("ships what npm does not mark as a development tool", () => {
    const lock = {
      packages: {
        "": { name: "ui" },
        "node_modules/react": { version: "19.2.0", license: "MIT" },
        "node_modules/vite": { version: "7.2.2", dev: true },
        "node_modules/fsevents": { version: "2.3.3", devOptional: true },
        "node_modules/a/node_modules/b": { version: "1.0.0", license: "ISC" },
      },
    };
    assert.deepEqual(
      shippedLockPackages(lock).map((p) => `${p.name}@${p.version}`),
      ["react@19.2.0", "b@1.0.0"],
    );
  });
});
