#!/usr/bin/env bash
# Builds the Debian package from a build folder: what `make install` puts under /usr, stripped,
# with the man page and changelog compressed, the copyright file, and the dependencies worked
# out from the libraries the executable and its two libraries link.
# Usage: scripts/deb.sh BUILD [OUTDIR]    (prints the package's path)
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "$1")
out=$(realpath -m "${2:-$build}")
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || { echo "deb: $build is not a configured build folder" >&2; exit 1; }
# The changelog's newest entry is the version packaged.
logged=$(dpkg-parsechangelog -l "$src/packaging/changelog" -S Version)
[ "$logged" = "$version" ] || {
  echo "deb: packaging/changelog is at $logged, the project at $version" >&2
  exit 1
}

work=$(mktemp -d /tmp/vorlin-deb-XXXXXX)
trap 'rm -rf "$work"' EXIT
root=$work/root
umask 022
DESTDIR=$root cmake --install "$build" --prefix /usr >/dev/null
# Stripped as Debian's own packages are.
strip --remove-section=.comment --remove-section=.note "$root/usr/bin/vorlin"
strip --remove-section=.comment --remove-section=.note --strip-unneeded "$root"/usr/lib/vorlin/*.so
doc=$root/usr/share/doc/vorlin
gzip -9n "$root/usr/share/man/man1/vorlin.1"
gzip -9nc "$src/packaging/changelog" >"$doc/changelog.gz"
install -D -m 0644 "$src/packaging/lintian-overrides" "$root/usr/share/lintian/overrides/vorlin"
# Libraries that are loaded, not run.
chmod 0644 "$root"/usr/lib/vorlin/*.so

# dpkg's own tools want a debian/ folder beside them: control and changelog are the package's.
mkdir -p "$work/debian" "$root/DEBIAN"
cp "$src/packaging/control" "$work/debian/control"
cp "$src/packaging/changelog" "$work/debian/changelog"
(
  cd "$work"
  dpkg-shlibdeps -Tdebian/substvars root/usr/bin/vorlin root/usr/lib/vorlin/*.so
  dpkg-gencontrol -pvorlin -Proot -Tdebian/substvars -fdebian/files
)
(cd "$root" && find usr -type f -print0 | sort -z | xargs -0 md5sum >DEBIAN/md5sums)
chmod 0644 "$root/DEBIAN/md5sums" "$root/DEBIAN/control"

mkdir -p "$out"
arch=$(dpkg-architecture -qDEB_HOST_ARCH)
deb=$out/vorlin_${version}_${arch}.deb
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
echo "$deb"
