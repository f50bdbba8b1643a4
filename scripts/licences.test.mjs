// The licence generator's reading of licence names and Debian copyright files.
import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { holderLine, identifiersOf, readCopyright, shippedLockPackages, spdxExpression, spdxName } from "./licences.mjs";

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

describe("copyright lines of licence files", () => {
  const cases = [
    ["MIT License\n\nCopyright (c) Microsoft Corporation.\n\nPermission is hereby granted", "Copyright (c) Microsoft Corporation."],
    ["The MIT License\n\nCopyright 2019-2024 Jane Doe <jane@example.org>\n", "Copyright 2019-2024 Jane Doe <jane@example.org>"],
    ["(c) 2015 Someone\n", "(c) 2015 Someone"],
    ["© OpenJS Foundation and other contributors\n", "© OpenJS Foundation and other contributors"],
    ["Mozilla Public License Version 2.0\n     (c) under Patent Claims infringed by Covered Software in the absence\n", null],
    ["Apache License\n      copyright notice that is included in or attached to the work\n   Copyright [yyyy] [name of copyright owner]\n", null],
    ["Apache License\n      copyright notice that is included in or attached to the work\nCopyright 2020 Google LLC\n", "Copyright 2020 Google LLC"],
    ["copyright holders be liable\n", null],
    ["ISC License\n\nCopyright (c) for portions of Lucide are held by Cole Bemis 2013-2023 as part of Feather (MIT).\n", "Copyright (c) for portions of Lucide are held by Cole Bemis 2013-2023 as part of Feather (MIT)."],
    ["copyright and certain other rights. Our licenses are\n", null],
    [null, null],
  ];
  for (const [text, line] of cases) {
    it(`finds ${JSON.stringify(line)} in ${JSON.stringify(text?.slice(0, 40))}`, () => assert.equal(holderLine(text), line));
  }
});
