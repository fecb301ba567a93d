# Shared by the scripts that start test services: a private folder, the processes started in it,
# and a cleanup that stops them all (a "-PID" entry stops a whole process group).
# shellcheck shell=bash
services_begin() {
  root=$(mktemp -d "/tmp/$1-XXXXXX")
  pids=()
  ready=0
  trap services_end EXIT
}
# Called once every service is up: a failure after it is the command's, not a service's.
services_ready() { ready=1; }
services_end() {
  # A service that did not come up, or one that ended under the run (a window manager that
  # crashed): what the services said, before it is all removed.
  local p gone=0
  for p in "${pids[@]}"; do kill -0 -- "$p" 2>/dev/null || gone=1; done
  [ "$gone" = 1 ] && [ "$ready" = 1 ] && echo "a test service ended before the run did" >&2
  if [ "$ready" = 0 ] || [ "$gone" = 1 ]; then
    for f in "$root"/*.log; do
      [ -s "$f" ] && { echo "--- $(basename "$f")"; tail -n 20 "$f"; } >&2
    done
  fi
  for p in "${pids[@]}"; do kill -- "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$root"
}
# A service is given 30 s: on a busy two-core machine (the tests run two at a time, voice sync
# decoding beside them) PipeWire and WirePlumber once took more than 10 s to answer.
waitfor() {
  local i out
  for i in $(seq 1 1500); do out=$(eval "$1" 2>&1) && return 0; sleep 0.02; done
  echo "timed out waiting for: $1" >&2
  echo "its last answer: $out" >&2
  return 1
}
