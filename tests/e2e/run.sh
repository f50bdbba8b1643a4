#!/usr/bin/env bash
# Runs the end-to-end window test: a private X display (Xvfb) with a small
# window manager, a private session bus, WebKitWebDriver against the real
# executable given as $1 (a build made with -DQUILLOMERE_AUTOMATION=ON), and
# the screenshot written to $2. Every *.test.mjs runs, one file at a time (E2E_TESTS
# names fewer), each within E2E_FILE_MINUTES (run_files.sh); with BENCH=1 it
# runs the window benchmark instead, with BENCH=documents only its documents
# part, with BENCH=commands the commands timed while the queue reads
# (bench_commands_while_reading.mjs). BENCH_CPUS (a CPU list for taskset: "3", "2,3") holds every process of
# the run to those CPUs: the display, the driver, the program and what the
# benchmark runs beside it.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
export QUILLOMERE_BINARY="$(realpath "$1")"
export QUILLOMERE_SCREENSHOT="$(realpath -m "${2:-$here/window.png}")"
# The tests' statement PDFs are written by a program built beside the executable.
export QUILLOMERE_TEST_PDFS="$(dirname "$QUILLOMERE_BINARY")/tests/quillomere_test_pdfs"
# And the window is closed through the window manager by another.
export QUILLOMERE_CLOSE_WINDOW="$(dirname "$QUILLOMERE_BINARY")/tests/quillomere_close_window"
mkdir -p "$(dirname "$QUILLOMERE_SCREENSHOT")"
cd "$here"
[ -d node_modules ] || npm ci --no-audit --no-fund --loglevel=error
case "${BENCH:-0}" in
  1) run="node bench.mjs" ;;
  documents) run="node bench_documents.mjs" ;;
  commands) run="node bench_commands_while_reading.mjs" ;;
  *) run="./run_files.sh ${E2E_TESTS:-*.test.mjs}" ;;
esac
pin=()
[ -n "${BENCH_CPUS:-}" ] && pin=(taskset -c "$BENCH_CPUS")
exec "${pin[@]}" xvfb-run -a -s "-screen 0 1600x1000x24" \
  dbus-run-session -- sh -c "twm -f ./twmrc >/dev/null 2>&1 & exec $run"
