#!/bin/sh
# Runs a test binary with an X display: the current one, or a private Xvfb when there is none.
if [ -z "$DISPLAY" ] && command -v xvfb-run >/dev/null 2>&1; then
    exec xvfb-run -a -s "-screen 0 1920x1200x24" "$@"
fi
exec "$@"
