# Shared by the scripts that start test services: a private folder, the processes started in it,
# and a cleanup that stops them all (a "-PID" entry stops a whole process group).
# shellcheck shell=bash
services_begin() {
  root=$(mktemp -d "/tmp/$1-XXXXXX")
  pids=()
  trap services_end EXIT
}
services_end() {
  for p in "${pids[@]}"; do kill -- "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$root"
}
# A service is given 30 s: on a busy two-core machine (the tests run two at a time, voice sync
# decoding beside them) PipeWire and WirePlumber once took more than 10 s to answer.
waitfor() {
  local i
  for i in $(seq 1 1500); do eval "$1" >/dev/null 2>&1 && return 0; sleep 0.02; done
  echo "timed out waiting for: $1" >&2
  return 1
}
