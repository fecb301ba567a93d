#!/usr/bin/env bash
# Builds the Debian package from the build folder, checks what is in it and its metadata, unpacks
# it into ROOT and runs the installed executable's short modes from there (the island itself is
# started from ROOT by the end-to-end suite "package").
# Usage: tests/package/check.sh BUILD ROOT
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
build=$1 root=$2
work=$(mktemp -d /tmp/vorlin-package-XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

deb=$("$src/scripts/deb.sh" "$build" "$work")
version=$(dpkg-deb -f "$deb" Version)
echo "built $(basename "$deb")"

# What is in it: the executable, its two libraries in their own folder, the desktop entry, the
# AppStream metadata, the icons, the manual page and the documents; nothing else.
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {sub(/^\.\//, "", $6); print $6}' | sort >"$work/files"
sizes=$(printf 'usr/share/icons/hicolor/%sx%s/apps/app.vorlin.desktop.png\n' 16 16 24 24 32 32 48 48 64 64 128 128 256 256 512 512)
sort >"$work/want" <<LIST
usr/bin/vorlin
usr/lib/vorlin/libvorlin-app.so
usr/lib/vorlin/libvorlin-guard.so
usr/share/applications/app.vorlin.desktop
usr/share/metainfo/app.vorlin.desktop.metainfo.xml
usr/share/icons/hicolor/scalable/apps/app.vorlin.desktop.svg
$sizes
usr/share/man/man1/vorlin.1.gz
usr/share/doc/vorlin/copyright
usr/share/doc/vorlin/changelog.gz
usr/share/lintian/overrides/vorlin
LIST
diff -u "$work/want" "$work/files" || fail "the package's files are not the expected ones"

# Its dependencies come from what the executable and the libraries link (Debian 13 names some
# with t64, after its 64-bit time_t transition).
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libgtk-3-0 libwebkit2gtk-4.1-0 libpulse0 libayatana-appindicator3-1 libsecret-1-0 \
  libcurl4 libpocketsphinx3 libgtk-layer-shell0 libbrotli1; do
  found=0
  for name in "$lib" "${lib}t64"; do
    [[ ", $depends" == *", $name "* || ", $depends," == *", $name,"* ]] && found=1
  done
  [ "$found" = 1 ] || fail "Depends lacks $lib: $depends"
done
recommends=$(dpkg-deb -f "$deb" Recommends)
for pkg in pocketsphinx-en-us gnome-keyring; do
  [[ "$recommends" == *"$pkg"* ]] || fail "Recommends lacks $pkg: $recommends"
done

# The metadata, by the tools that read it.
rm -rf "$root"
mkdir -p "$root"
dpkg-deb -x "$deb" "$root"
desktop-file-validate "$root/usr/share/applications/app.vorlin.desktop"
# The entry names the installed executable by its path (KWin gives its window list only so).
grep -qx 'Exec=/usr/bin/vorlin' "$root/usr/share/applications/app.vorlin.desktop" ||
  fail "the desktop entry does not start /usr/bin/vorlin"
appstreamcli validate --no-net --pedantic "$root/usr/share/metainfo/app.vorlin.desktop.metainfo.xml"
newest=$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' \
  "$root/usr/share/metainfo/app.vorlin.desktop.metainfo.xml" | head -1)
[ "$newest" = "$version" ] || fail "the AppStream release notes end at $newest, the package is $version"
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$root/usr/share/man/man1/vorlin.1.gz" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "the manual page: $warnings"
# The screenshot the metadata names is the picture kept with it, at the size it says.
shot=$(sed -n 's/.*<image type="source" width="\([0-9]*\)" height="\([0-9]*\)">.*\/\([^/<]*\)<.*/\1x\2 \3/p' \
  "$root/usr/share/metainfo/app.vorlin.desktop.metainfo.xml")
[ "$(identify -format '%wx%h' "$src/packaging/screenshots/${shot#* }") ${shot#* }" = "$shot" ] ||
  fail "the AppStream screenshot ($shot) is not packaging/screenshots' picture at that size"
for png in "$root"/usr/share/icons/hicolor/*/apps/*.png; do
  size=$(basename "$(dirname "$(dirname "$png")")")
  [ "$(identify -format '%wx%h' "$png")" = "$size" ] || fail "$png is not $size"
done
# lintian's errors fail the package (its warnings are printed).
lintian --fail-on error --tag-display-limit 0 "$deb"

# The installed executable, run from the unpacked root.
exe=$root/usr/bin/vorlin
[ "$("$exe" --version)" = "vorlin $version" ] || fail "--version: $("$exe" --version)"
home=$work/home
mkdir -p "$home"
line=$(HOME=$home XDG_DATA_HOME=$home/data "$exe" --claude-statusline <<'JSON'
{"model":{"display_name":"Opus"},"rate_limits":{"five_hour":{"used_percentage":42,"resets_at":4102444800}}}
JSON
)
[ -n "$line" ] || fail "the status line printed nothing"
[ -s "$home/data/app.vorlin.desktop/claude-limits.json" ] || fail "the status line kept no limits"
echo "status line: $line"

# make install honours DESTDIR and the prefix: another prefix, and the libraries found all the same.
DESTDIR=$work/dest cmake --install "$build" --prefix /opt/vorlin >/dev/null
other=$work/dest/opt/vorlin
grep -qx 'Exec=/opt/vorlin/bin/vorlin' "$other/share/applications/app.vorlin.desktop" &&
  [ -f "$other/lib/vorlin/libvorlin-app.so" ] ||
  fail "make install with another prefix: $(cd "$work/dest" && find . -type f | head -5)"
[ "$("$other/bin/vorlin" --version)" = "vorlin $version" ] || fail "the executable under /opt"
# Without a display the application mode gets as far as GTK, past loading its library.
out=$(env -u DISPLAY -u WAYLAND_DISPLAY HOME=$home XDG_RUNTIME_DIR=$work "$other/bin/vorlin" 2>&1) || true
[[ "$out" != *"cannot load the application"* ]] || fail "the installed library was not found: $out"
echo "ok"
