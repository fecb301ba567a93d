#!/usr/bin/env bash
# The README's commands on a fresh minimal Debian system, as a new user meets them: debootstrap
# makes the system in a folder, the project is cloned into it (what is committed here), and there
# `make run` is started headless until it has saved its screenshot, then `make test` runs (twice
# with --twice). Needs root (debootstrap, chroot, mounts) and Debian's package mirror.
#   scripts/fresh-system.sh [--release bookworm|trixie] [--user] [--short] [--twice] [--keep] [ROOT]
#   scripts/fresh-system.sh --again [--user] [--only COMMAND] ROOT
#     --user   as an ordinary user who may use sudo (the default is root)
#     --short  `make run` headless and the full build (`make`) instead of `make test`
#     --keep   leave the system in ROOT afterwards (else it is removed)
#     --again  in a system kept before, with the project brought to what is committed here (not
#              fresh any more: for trying a change where it failed); kept afterwards
#     --only   with --again: COMMAND in the project's folder there instead of the usual steps
# Prints each step's time and the test counts; exits non-zero when a step fails.
set -euo pipefail
cd "$(dirname "$0")/.."
release=bookworm user=root short=0 twice=0 keep=0 again=0 only='' root=
while [ $# -gt 0 ]; do
  case "$1" in
    --release) release=$2; shift ;;
    --user) user=dev ;;
    --short) short=1 ;;
    --twice) twice=1 ;;
    --keep) keep=1 ;;
    --again) again=1 keep=1 ;;
    --only) only=$2; shift ;;
    -*) echo "fresh-system: unknown option $1" >&2; exit 2 ;;
    *) root=$1 ;;
  esac
  shift
done
[ "$(id -u)" = 0 ] || { echo "fresh-system: run as root (debootstrap, chroot)" >&2; exit 2; }
[ "$again" = 0 ] || [ -d "$root/etc" ] || { echo "fresh-system: --again needs a kept system's folder" >&2; exit 2; }
[ -z "$only" ] || [ "$again" = 1 ] || { echo "fresh-system: --only goes with --again" >&2; exit 2; }
root=${root:-$(mktemp -d "/tmp/vorlin-fresh-$release-XXXXXX")}
source=$PWD

command -v debootstrap >/dev/null || {
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap >/dev/null
}
# The machine's own mirror, as apt here is told it.
mirror=$(awk '/^URIs:/ {print $2; exit}' /etc/apt/sources.list.d/*.sources 2>/dev/null || true)
[ -n "$mirror" ] || mirror=$(awk '$1 == "deb" {print $2; exit}' /etc/apt/sources.list 2>/dev/null || true)
[ -n "$mirror" ] || { echo "fresh-system: no Debian mirror in apt's sources" >&2; exit 2; }

mounts=()
cleanup() {
  local i
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do umount -l "${mounts[i]}" 2>/dev/null || true; done
  if [ "$keep" = 0 ]; then rm -rf --one-file-system "$root"; else echo "fresh-system: kept $root"; fi
}
trap cleanup EXIT
mnt() { mount "$@"; mounts+=("${@: -1}"); }

step() { # NAME COMMAND...: runs and times a step
  local name=$1 t0=$SECONDS; shift
  echo "--- $name"
  if "$@"; then echo "--- $name: done in $((SECONDS - t0)) s"; else
    local rc=$?; echo "--- $name: FAILED ($rc) after $((SECONDS - t0)) s"; return $rc; fi
}

make_system() {
  # The new system's / as a machine has it (mktemp makes the folder 0700: no user could run a
  # program there).
  mkdir -p "$root"
  chmod 755 "$root"
  debootstrap --variant=minbase --include=ca-certificates,git,make,sudo "$release" "$root" \
    "$mirror" >"$root.debootstrap.log" 2>&1 || { tail -20 "$root.debootstrap.log"; return 1; }
  rm -f "$root.debootstrap.log"
  mount_system
  # This machine's certificate authorities, as a machine of this network has them.
  if compgen -G "/usr/local/share/ca-certificates/*.crt" >/dev/null; then
    cp /usr/local/share/ca-certificates/*.crt "$root/usr/local/share/ca-certificates/"
    chroot "$root" update-ca-certificates >/dev/null 2>&1
  fi
  printf '127.0.0.1 localhost %s\n::1 localhost\n' "$(hostname)" >"$root/etc/hosts"
  cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
  if [ "$user" != root ]; then
    chroot "$root" useradd -m -s /bin/bash "$user"
    echo "$user ALL=(ALL) NOPASSWD: ALL" >"$root/etc/sudoers.d/$user"
  fi
  local home; home=$(chroot "$root" getent passwd "$user" | cut -d: -f6)
  git clone -q "$source" "$root$home/vorlin"
  chroot "$root" chown -R "$user:" "$home/vorlin"
}

# What a booted machine has and a chroot lacks. The system on itself, so that a private mount
# namespace inside works; the host's X sockets, so that display numbers do not clash.
mount_system() {
  mnt --rbind "$root" "$root"
  mnt -t proc proc "$root/proc"
  mnt --rbind /sys "$root/sys"
  mnt --rbind /dev "$root/dev"
  mnt -t tmpfs tmpfs "$root/dev/shm"
  mnt -t tmpfs tmpfs "$root/run"
  mkdir -p "$root/tmp/.X11-unix"
  mnt --bind /tmp/.X11-unix "$root/tmp/.X11-unix"
}

# The project as committed here, in a system kept from an earlier run.
update_clone() {
  local home; home=$(chroot "$root" getent passwd "$user" | cut -d: -f6)
  # The clone is the system's user's (git here refuses another user's repository unless told).
  local git=(git -c "safe.directory=$root$home/vorlin" -C "$root$home/vorlin")
  "${git[@]}" fetch -q "$source" HEAD
  "${git[@]}" reset -q --hard FETCH_HEAD
  chroot "$root" chown -R "$user:" "$home/vorlin"
}

# A login shell's environment and nothing of this one's.
inside() {
  local home; home=$(chroot "$root" getent passwd "$user" | cut -d: -f6)
  chroot "$root" /usr/bin/env -i HOME="$home" USER="$user" LOGNAME="$user" TERM=dumb LANG=C.UTF-8 \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    /usr/sbin/runuser -u "$user" -- bash -c "cd ~/vorlin && $1"
}

# `make run` until the island's screenshot is there (it runs until it is stopped).
make_run_headless() {
  inside 'rm -f build/island-screenshot.png; setsid make run >make-run.log 2>&1 & pid=$!
    for i in $(seq 1 900); do
      [ -s build/island-screenshot.png ] && break
      kill -0 $pid 2>/dev/null || break
      sleep 1
    done
    kill -- -$pid 2>/dev/null; wait $pid 2>/dev/null
    if [ -s build/island-screenshot.png ]; then echo "the island started: build/island-screenshot.png"; else
      tail -30 make-run.log; exit 1; fi'
}

make_test() {
  inside 'make test >make-test.log 2>&1; rc=$?
    grep -E "tests passed|tests failed|^\s+[0-9]+ - |The following tests FAILED" make-test.log || true
    [ $rc = 0 ] || tail -40 make-test.log
    exit $rc'
}

status=0
if [ "$again" = 1 ]; then
  echo "fresh-system: again in $root, as $user"
  mount_system
  update_clone
  if [ -n "$only" ]; then
    step "$only" inside "$only" || status=1
    exit $status
  fi
else
  echo "fresh-system: Debian $release in $root, as $user"
  step "debootstrap $release" make_system
fi
step "make run (headless)" make_run_headless || status=1
if [ "$short" = 1 ]; then
  step "make (the full build)" inside 'make >make.log 2>&1 || { tail -30 make.log; exit 1; }' || status=1
else
  step "make test" make_test || status=1
  if [ "$twice" = 1 ]; then step "make test, again" make_test || status=1; fi
fi
[ "$keep" = 1 ] && cp -f "$root$(chroot "$root" getent passwd "$user" | cut -d: -f6)/vorlin/build/island-screenshot.png" \
  "/tmp/island-screenshot-$release.png" 2>/dev/null || true
exit $status
