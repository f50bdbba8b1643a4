#!/usr/bin/env bash
# The window tests' runner with a file that never finishes (a page that
# stopped answering): that file is ended at its limit with its children and
# named, the file after it still runs, and the run fails naming only the
# ended file. The limit is a quarter of a minute, far beyond what the passing
# file needs; the hanging one would run forever.
set -uo pipefail
runner="$(cd "$(dirname "$0")/.." && pwd)/run_files.sh"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
cd "$dir"
cat > hangs.test.mjs <<'JS'
import { spawn } from "node:child_process";
import { writeFileSync } from "node:fs";
import { it } from "node:test";
it("never answers", () => {
  // A child of the file, as the driver and the program are: it must end too.
  const child = spawn("sleep", ["600"], { stdio: "ignore" });
  writeFileSync("child.pid", String(child.pid));
  return new Promise(() => setInterval(() => {}, 1000));
});
JS
cat > passes.test.mjs <<'JS'
import { writeFileSync } from "node:fs";
import { it } from "node:test";
it("runs after the ended file", () => writeFileSync("passes.ran", "yes"));
JS
E2E_FILE_MINUTES=0.25 "$runner" hangs.test.mjs passes.test.mjs > out.txt 2> err.txt
status=$?
fail() {
  echo "run_files_test: $1" >&2
  echo "--- standard error:" >&2
  cat err.txt >&2
  exit 1
}
[ "$status" -eq 1 ] || fail "the run answered $status, not 1"
grep -qx "hangs.test.mjs did not finish within its limit of 0.25 minutes and was ended" err.txt ||
  fail "the ended file is not named with its limit"
grep -qx "window test files that failed: hangs.test.mjs" err.txt || fail "the failed files are not named as only the ended one"
[ -f passes.ran ] || fail "the file after the ended one did not run"
[ -f child.pid ] || fail "the hanging file never started its child"
# Signalled with its file's group, it is gone once the kernel has delivered
# that (a zombie waiting for its new parent to reap it counts as ended).
child="$(cat child.pid)"
alive() { [ -r "/proc/$child/stat" ] && ! grep -q '^[0-9]* ([^)]*) Z' "/proc/$child/stat"; }
for _ in $(seq 50); do alive || break; sleep 0.2; done
if alive; then fail "the ended file's child still runs"; fi
echo "run_files_test: passed"
