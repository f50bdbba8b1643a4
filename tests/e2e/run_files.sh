#!/usr/bin/env bash
# Runs each window test file given, one after another, each in a process
# group of its own that is ended when the file runs over E2E_FILE_MINUTES
# (a page or a program that stopped answering): the file fails saying so, and
# the files after it still run. Fails when any file failed, naming them.
set -uo pipefail
minutes="${E2E_FILE_MINUTES:-12}"
failed=()
for file in "$@"; do
  start=$SECONDS
  # timeout ends the whole group: node, the driver, the program and its web processes.
  timeout --kill-after=30s "${minutes}m" node --test --test-concurrency=1 "$file"
  status=$?
  if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    echo "$file did not finish within its limit of $minutes minutes and was ended" >&2
  fi
  echo "# $file: $((SECONDS - start)) s" >&2
  [ "$status" -eq 0 ] || failed+=("$file")
done
if [ "${#failed[@]}" -gt 0 ]; then
  echo "window test files that failed: ${failed[*]}" >&2
  exit 1
fi
