// The calls the lower areas make upward, built here from the areas above them
// and made managed states of the App once at start-up: the database's tidy
// after opening or forgetting (db/tidy_hook.h, from the shared-as names), the
// restore's carry of the highest contact number (backup/restore_carry.h, from
// the shared-as names), and the rules and names a statement is stored and shown
// with (documents/neighbours.h, from the ledger and the shared-as names), what a
// lock or an unlock asks of the areas above the vault (vault/unlock_hooks.h,
// from the documents and the backup) and the check of the read files after a
// burst of library changes (library/watcher.h, from the documents).
//
// Thread safety: build_area_hooks may run on any thread; manage_area_hooks runs
// during set-up, before any command or thread runs.
#pragma once

#include "app/app.h"
#include "backup/restore_carry.h"
#include "db/tidy_hook.h"
#include "documents/neighbours.h"
#include "library/watcher.h"
#include "vault/unlock_hooks.h"

namespace quill {

struct AreaHooks {
  TidyHook tidy;
  RestoreCarry carry;
  Neighbours neighbours;
  UnlockHooks unlock;
  FilesChangedHook files_changed;
};

// Every hook filled with the area that owns what it does.
AreaHooks build_area_hooks();

// Makes each of build_area_hooks() a managed state of `app`. A second call is a
// fatal fault (a state managed twice), so each hook is installed once.
void manage_area_hooks(App& app);
// The same with `hooks` (a test's, with some of them its own).
void manage_area_hooks(App& app, AreaHooks hooks);

}  // namespace quill
