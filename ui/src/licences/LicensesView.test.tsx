import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it } from "vitest";
import type { LicenceData, LicencePackage } from "./licenceData";
import { searchPackages } from "./licenceData";
import { LicensesView } from "./LicensesView";

const pkg = (over: Partial<LicencePackage>): LicencePackage => ({
  name: "x",
  version: "1.0.0",
  license: "MIT",
  copyright: null,
  repository: null,
  from: "web",
  ...over,
});

const DATA: LicenceData = {
  generated: "2026-06-30",
  counts: { total: 5, core: 2, web: 2, data: 1 },
  texts: { MIT: "MIT text", "MIT-0": "MIT-0 text", "LGPL-2.1-or-later": "LGPL text" },
  packages: [
    pkg({ name: "libfoo1", license: "LGPL-2.1-or-later", copyright: "Copyright 2001 Mitchell Hashimoto", from: "core" }),
    pkg({ name: "libnone", license: null, from: "core" }),
    pkg({ name: "react", version: "19.2.0", copyright: "Copyright (c) Meta Platforms, Inc." }),
    pkg({ name: "react", version: "18.3.1", license: "MIT-0" }),
    pkg({ name: "EFF large word list", license: "CC-BY-3.0", from: "data" }),
  ],
};

describe("searchPackages", () => {
  it("finds MIT in licences (MIT-0 too), names and copyrights, ignoring case", () => {
    expect(searchPackages(DATA.packages, "  mit ").map((p) => `${p.name} ${p.version}`)).toEqual([
      "libfoo1 1.0.0",
      "react 19.2.0",
      "react 18.3.1",
    ]);
  });

  it("selects every package for an empty search, in the list's order", () => {
    expect(searchPackages(DATA.packages, "   ")).toEqual(DATA.packages);
  });
});

describe("LicensesView", () => {
  it("shows the lead, every package with its origin, and the texts closed in code order", () => {
    render(<LicensesView onNavigate={() => {}} data={DATA} />);
    expect(document.querySelector(".licences__lead")!.textContent).toBe(
      "Quillomere is built on 5 open source packages written by other people — 2 in C and C++ and 2 in JavaScript, and 1 set of bundled data. Their licences are below, and this list is generated from what actually ships rather than kept by hand. Last generated 2026-06-30.",
    );
    expect(screen.getByText("5 packages")).toBeInTheDocument();
    const items = [...document.querySelectorAll(".licences__item")];
    expect(items).toHaveLength(5);
    expect(items[1].querySelector(".licences__licence")!.textContent).toBe("No licence declared");
    expect(items[1].querySelector(".licences__copyright")).toBeNull();
    expect(items[4].querySelector(".licences__origin")!.textContent).toBe("Data");
    expect([...document.querySelectorAll(".licences__text summary")].map((s) => s.textContent)).toEqual([
      "LGPL-2.1-or-later",
      "MIT",
      "MIT-0",
    ]);
    expect(document.querySelector(".licences__text")).not.toHaveAttribute("open");
    expect(document.querySelector(".licences__name")).toHaveAttribute("data-selectable");
  });

  it("narrows the list but never the texts, and counts what is shown", async () => {
    render(<LicensesView onNavigate={() => {}} data={DATA} />);
    await userEvent.type(screen.getByLabelText(/Find a package/), "nothing like this");
    expect(screen.getByText("0 of 5 packages")).toBeInTheDocument();
    expect(document.querySelectorAll(".licences__item")).toHaveLength(0);
    expect(document.querySelectorAll(".licences__text")).toHaveLength(3);
  });
});
