#!/usr/bin/env bash
# `make run` on a machine without a display, with nothing on the path but the commands of the
# packages `scripts/deps.sh run` installs there (with what they depend on, and Debian's essential
# packages): a command the virtual desktop uses from any other package fails this test, as it
# would fail a new user's first start. Ends once the island shows in the screenshot.
#   tests/run/headless.sh BUILD
set -euo pipefail
export LC_ALL=C  # one order for sort and join
cd "$(dirname "$0")/../.."
build=$1  # as make passes it: relative to the source folder
work=$(mktemp -d /tmp/vorlin-run-XXXXXX)
runner=""
cleanup() {
  if [ -n "$runner" ]; then
    kill -- "-$runner" 2>/dev/null || true
    wait "$runner" 2>/dev/null || true  # ended by that signal: not the test's outcome
  fi
  rm -rf "$work"
}
trap cleanup EXIT

mapfile -t wanted < <(env -u DISPLAY -u WAYLAND_DISPLAY scripts/deps.sh --list run)
# The packages those depend on, as installed here (virtual names in <…> are skipped).
mapfile -t closure < <(apt-cache depends --recurse --installed --no-recommends --no-suggests \
  --no-conflicts --no-breaks --no-replaces --no-enhances "${wanted[@]}" | grep -v '^ ' |
  grep -v '^<' | sort -u)
mapfile -t essential < <(dpkg-query -W -f='${Package} ${Essential}\n' | awk '$2 == "yes" {print $1}')
mkdir "$work/bin"
# Every command on this machine whose file (through links and Debian's alternatives) one of those
# packages installed.
{ dpkg -L "${closure[@]}" "${essential[@]}" 2>/dev/null || true; } |
  grep -E '^(/usr)?/s?bin/[^/]+$' | { xargs -r realpath -e 2>/dev/null || true; } |
  sort -u >"$work/allowed"
for f in /usr/bin/* /usr/sbin/* /bin/* /sbin/*; do
  # Commands only: Debian's /usr/bin/X11 is a link to its own folder, and a second link over
  # the first would go into it (into /usr/bin as root; refused as anyone else).
  [ -d "$f" ] && continue
  target=$(realpath -e "$f" 2>/dev/null) || continue
  printf '%s\t%s\n' "$target" "$f"
done | sort -t $'\t' -k1,1 | join -t $'\t' - "$work/allowed" | cut -f2 |
  while read -r f; do ln -sfn "$f" "$work/bin/$(basename "$f")"; done
echo "headless run: ${#wanted[@]} packages wanted, $(ls "$work/bin" | wc -l) commands on the path"
build=$(realpath --relative-to=. "$build")

shot=$build/island-screenshot.png
rm -f "$shot"
# run.sh starts the island in the foreground: in a process group of its own, ended at the close.
setsid env -i HOME="$work/home" PATH="$work/bin" TMPDIR="$work" LANG=C.UTF-8 \
  scripts/run.sh "$build" >"$work/run.log" 2>&1 &
runner=$!
# The island has drawn once the screen's top holds more than the background's one colour.
for _ in $(seq 1 600); do
  if ! kill -0 "$runner" 2>/dev/null; then
    echo "make run ended before the island showed:" >&2
    cat "$work/run.log" >&2
    exit 1
  fi
  if [ -s "$shot" ] && [ "$(convert "$shot" -format '%k' info: 2>/dev/null || echo 1)" -gt 1 ]; then
    echo "headless run: the island shows in $shot"
    exit 0
  fi
  sleep 0.2
done
echo "no island in the screenshot after two minutes:" >&2
cat "$work/run.log" >&2
exit 1
