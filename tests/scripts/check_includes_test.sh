#!/usr/bin/env bash
# scripts/check-includes over a copy of the tree: the copy as it is, with an
# include written in a comment, a raw string and a dropped branch, passes;
# the same copy with one breach of each rule planted (some spelled the ways a
# reading of the text alone misses: through "..", a GTK header in quotes, a
# .hpp file) fails and names every one of them.
#   tests/scripts/check_includes_test.sh SOURCE_DIR BUILD_DIR
set -uo pipefail
source_dir="$1"
build_dir="$2"
copy="$(mktemp -d)"
trap 'rm -rf "$copy"' EXIT
cp -r "$source_dir/src" "$source_dir/scripts" "$copy/"
jobs="$(nproc)"
[ "$jobs" -gt 6 ] && jobs=6
fail() {
  echo "check_includes_test: $*" >&2
  exit 1
}

cat > "$copy/src/banking/not_an_edge.cpp" <<'CPP'
// #include "db/sqlite.h"
/* #include "root/core_commands.h"
#include "ledger/accounts.h" */
const char* kText = R"(
#include "db/sqlite.h"
)";
#if 0
#include "app/setup.h"
#endif
#if defined(NOT_DEFINED_ANYWHERE)
#include <gtk/gtk.h>
#endif
CPP
"$copy/scripts/check-includes" --build "$build_dir" --jobs "$jobs" > "$copy/clean.out" 2>&1 ||
  fail "the clean copy failed: $(cat "$copy/clean.out")"

plant() {
  printf '%s\n' "$2" > "$copy/src/$1"
}
plant banking/breach_db.cpp '#include "db/sqlite.h"'
plant db/breach_aliases.cpp '#include "aliases/aliases_commands.h"'
plant base/breach_above.h '#include "banking/account.h"'
plant documents/breach_root.cpp '#include "root/core_commands.h"'
plant documents/breach_setup.cpp '#include "app/setup.h"'
plant db/breach_upward.cpp '#include "ledger/accounts.h"'
plant library/breach_dotdot.cpp '#include "../ledger/accounts.h"'
plant vault/breach_through.cpp '#include "db/../ledger/accounts.h"'
plant documents/breach_gtk.cpp '#include <gtk/gtk.h>'
plant web/breach_quoted_gtk.cpp '#include "gtk/gtk.h"'
plant banking/breach.hpp '#include "db/sqlite.h"'
plant app/breach_hpp.cpp '#include "banking/breach.hpp"
#include "vault/breach_vault.hpp"'
plant vault/breach_vault.hpp '#pragma once'
"$copy/scripts/check-includes" --build "$build_dir" --jobs "$jobs" > "$copy/breached.out" 2>&1
status=$?
[ "$status" -eq 1 ] || fail "the breached copy ended with $status, not 1: $(cat "$copy/breached.out")"

expect() {
  grep -qF -- "$1" "$copy/breached.out" || fail "no report of \"$1\" in: $(cat "$copy/breached.out")"
}
expect_line() {
  grep -qE -- "$1" "$copy/breached.out" || fail "no line matching '$1' in: $(cat "$copy/breached.out")"
}
expect "src/banking/breach_db.cpp includes src/db/sqlite.h"
expect "src/db/breach_aliases.cpp includes src/aliases/aliases_commands.h"
expect "src/base/breach_above.h includes src/banking/account.h"
expect "src/documents/breach_root.cpp includes src/root/core_commands.h"
expect "src/documents/breach_setup.cpp includes src/app/setup.h"
expect "src/db/breach_upward.cpp includes src/ledger/accounts.h"
expect "src/library/breach_dotdot.cpp includes src/ledger/accounts.h"
expect "src/vault/breach_through.cpp includes src/ledger/accounts.h"
expect_line 'src/documents/breach_gtk\.cpp includes /.*/gtk/gtk\.h$'
expect_line 'src/web/breach_quoted_gtk\.cpp includes /.*/gtk/gtk\.h$'
expect "src/banking/breach.hpp includes src/db/sqlite.h"
expect "src/app/breach_hpp.cpp includes src/vault/breach_vault.hpp"
if grep -q "not_an_edge" "$copy/breached.out"; then
  fail "an include the preprocessor drops was reported: $(cat "$copy/breached.out")"
fi
echo "check_includes_test: every breach was named and the dropped includes were not"
