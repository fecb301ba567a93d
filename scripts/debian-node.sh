#!/usr/bin/env bash
# Runs a command with this Debian release's own Node.js first on PATH, whatever Node this machine
# has: the interface's toolchain must build and test with what a fresh Debian installs. Where the
# machine's node is that package already (a fresh system), the command simply runs.
# The packages are fetched with apt-get download and unpacked under CACHE (nothing is installed).
# Debian's node loads some of its built-ins from /usr/share/nodejs; a private mount namespace
# lays the unpacked /usr/share over the machine's, for this command only.
# Usage: scripts/debian-node.sh CACHE COMMAND [ARG...]
set -euo pipefail
cache=$(realpath -m "$1"); shift
root=$cache/root

debian_version() { # the newest version of a package that came from Debian itself
  apt-cache madison "$1" | awk -F'|' '$3 ~ /debian/ {gsub(/ /, "", $2); print $2}' | sort -V | tail -1
}

# Debian's own nodejs, already the machine's node: nothing to lay over.
machine_node=$(readlink -f "$(command -v node 2>/dev/null)" 2>/dev/null || true)
if [ -n "$machine_node" ] && owner=$(dpkg-query -S "$machine_node" 2>/dev/null) &&
  [ "${owner%%:*}" = nodejs ] &&
  [ "$(dpkg-query -W -f='${Version}' nodejs 2>/dev/null)" = "$(debian_version nodejs)" ]; then
  exec "$@"
fi

mkdir -p "$cache"
exec 9>"$cache/.lock"
flock 9 # tests started side by side fetch once
if [ ! -x "$root/usr/bin/node" ]; then
  mkdir -p "$cache/debs"
  (
    cd "$cache/debs"
    nodever=$(debian_version nodejs)
    if [ -z "$nodever" ]; then
      apt-get update -qq
      nodever=$(debian_version nodejs)
    fi
    [ -n "$nodever" ] || { echo "debian-node: no Debian nodejs package known to apt" >&2; exit 1; }
    # apt's sandbox user must be able to write here
    chmod 0777 . 2>/dev/null || true
    # The library the release's node is built on: libnode108 in Debian 12, libnode115 in 13.
    libnode=$(apt-cache show "nodejs=$nodever" |
      awk '/^Depends:/ && !found { if (match($0, /libnode[0-9]+/)) { print substr($0, RSTART, RLENGTH); found = 1 } }')
    [ -n "$libnode" ] || { echo "debian-node: nodejs $nodever names no libnode" >&2; exit 1; }
    apt-get download -qq "nodejs=$nodever" "$libnode=$nodever" node-acorn node-cjs-module-lexer node-undici \
      2> >(grep -v 'unsandboxed' >&2)
  )
  rm -rf "$root.new"
  for deb in "$cache"/debs/*.deb; do dpkg-deb -x "$deb" "$root.new"; done
  rm -rf "$root" && mv "$root.new" "$root"
fi
flock -u 9
exec 9>&-

export PATH="$root/usr/bin:$PATH" LD_LIBRARY_PATH="$root/usr/lib/x86_64-linux-gnu${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
overlay="mount -t overlay overlay -o lowerdir=$root/usr/share:/usr/share /usr/share"
if [ "$(id -u)" -eq 0 ]; then
  exec unshare --mount bash -c "$overlay && exec \"\$@\"" debian-node "$@"
fi
# Without root, a user namespace gives the same private mount (mount itself asks for uid 0).
exec unshare --user --map-root-user --mount bash -c "$overlay && exec \"\$@\"" debian-node "$@"
