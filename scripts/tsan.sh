#!/usr/bin/env bash
# The ThreadSanitizer run of the tests labelled `sanitize`. Qt and FFmpeg are
# not built for it: what their own code does is left unwatched
# (ignore_noninstrumented_modules), tests/tsan.supp leaves out what is still
# theirs, and our hand-overs through Qt's event queue carry the marks of
# sys/HandOff.h. Every process writes its reports beside the build
# (log_path), the simulators and programs a test starts as well as the tests;
# any report fails the run, once all tests have run.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$top/build-tsan"
reports="$build/tsan-reports"
options="ignore_noninstrumented_modules=1 suppressions=$top/tests/tsan.supp second_deadlock_stack=1"

# The build runs test binaries to list their tests: a report there is judged
# in the run below, not by the build.
TSAN_OPTIONS="$options exitcode=0" KAVO_BUILD_DIR="$build" KAVO_CMAKE_ARGS="-DKAVO_TSAN=ON" \
  bash "$top/scripts/test.sh" -N -Q

rm -rf "$reports"
mkdir -p "$reports"
export TSAN_OPTIONS="$options log_path=$reports/report"
export QT_QPA_PLATFORM=offscreen KAVO_NET_SCOPE=loopback QT_ENABLE_HIGHDPI_SCALING=0
status=0
# The desk tests (the whole program under a window manager, labelled sanitize_desk)
# run under AddressSanitizer; under ThreadSanitizer the program is too slow
# for their operator's pace.
(cd "$build" && ctest --output-on-failure -j "$(nproc)" --timeout 300 -L sanitize -LE desk "$@") || status=$?

mapfile -t found < <(grep -l "WARNING: ThreadSanitizer" "$reports"/report.* 2>/dev/null || true)
if [ ${#found[@]} -ne 0 ]; then
  cat "${found[@]}"
  echo "tsan: ${#found[@]} processes reported races (above, and in $reports)" >&2
  status=1
fi
exit "$status"
