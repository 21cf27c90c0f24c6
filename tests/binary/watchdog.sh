#!/bin/sh
# Usage: watchdog.sh PID LIMIT. Kills PID when it still runs after LIMIT seconds: a game
# that never ends fails its check instead of holding the test until CTest's time-out.
i=0
while kill -0 "$1" 2>/dev/null && [ $i -lt "$2" ]; do sleep 1; i=$((i + 1)); done
kill -KILL "$1" 2>/dev/null
exit 0
