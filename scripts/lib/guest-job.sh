#!/usr/bin/env bash
# The steps of a run of the 32-bit build, where 32-bit programs run: on this machine, or in the guest of guest.sh.
#
#   scripts/lib/guest-job.sh tests FILTER tour
set -uo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib/setup.sh
VEZZO_WINE=/usr/lib/wine/wine VEZZO_WINEPREFIX="$BUILD/wine32" source scripts/lib/wine.sh
source scripts/lib/tests.sh
source scripts/lib/tour.sh
export WINEARCH=win32

start_private_display
start_wine
status=0
while (($#)); do
    case $1 in
    tests) run_tests x86 "$2" || status=1; shift 2 ;;
    tour) run_tour x86 "$BUILD/tour-x86" || status=1; shift ;;
    *) echo "unknown step $1" >&2; exit 2 ;;
    esac
done
exit "$status"
