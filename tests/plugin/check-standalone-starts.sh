#!/bin/sh
# Starts the standalone app on a virtual display and checks that it is still
# running after a few seconds (it has no way to quit by itself). It needs no
# audio device: without one it may print the audio system's complaints.
#
# Usage: check-standalone-starts.sh <path to the standalone executable>
set -eu

app=$1
[ -x "$app" ] || { echo "FAIL: $app is not an executable" >&2; exit 1; }

# The app stores its window and device settings under the home folder.
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

HOME="$home" xvfb-run -a sh -c '
    "$1" &
    pid=$!
    sleep 3
    if kill -0 "$pid" 2> /dev/null; then
        kill "$pid"
        wait "$pid" || true
        echo "OK: still running after 3 s"
        exit 0
    fi
    wait "$pid" && status=0 || status=$?
    echo "FAIL: exited within 3 s with status $status" >&2
    exit 1
' check-standalone "$app"
