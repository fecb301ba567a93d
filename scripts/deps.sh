#!/usr/bin/env bash
# Installs what building and testing Vorlin needs, and nothing that is already there.
# Debian packages through apt-get; the interface's npm packages through `npm ci`.
# Usage: scripts/deps.sh [--list] [build|run|deb|test]
#   deb adds dpkg's tools for building the package;
#   run adds, on a machine without a display, what scripts/run.sh starts instead (a virtual one);
#   test adds the services the tests start;
#   --list prints the packages wanted, one a line, and installs nothing.
set -euo pipefail
cd "$(dirname "$0")/.."

# librsvg2-common: gdk-pixbuf's SVG loader, which the icon step reads icons/vorlin.svg with.
build_pkgs=(
  g++ make cmake pkg-config
  nlohmann-json3-dev libgtest-dev libgmock-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libayatana-appindicator3-dev libbrotli-dev libpulse-dev libxtst-dev libxcb-xkb-dev
  libcurl4-openssl-dev openssl libsecret-1-dev libgtk-layer-shell-dev libecal2.0-dev
  libpocketsphinx-dev libsphinxbase-dev pocketsphinx-en-us espeak-ng
  librsvg2-common
  nodejs npm
)
test_pkgs=(
  xvfb xauth xdotool x11-utils x11-xserver-utils openbox wmctrl dbus-daemon dbus-x11 libglib2.0-bin
  webkit2gtk-driver chromium at-spi2-core imagemagick x11-apps python3-dbusmock python3-dbus python3-gi
  evolution-data-server gir1.2-ecal-2.0 gir1.2-edataserver-1.2 radicale gir1.2-atspi-2.0
  xdg-desktop-portal weston
  pulseaudio pulseaudio-utils sox pipewire pipewire-pulse pipewire-bin wireplumber
  clang clang-tidy clang-format libclang-rt-dev xcompmgr mpv mpv-mpris gnome-keyring gcr libsecret-tools dbus-bin
  sway swaybg grim wtype gnome-settings-daemon-common kwin-wayland libkf5service-bin mutter
  gnome-shell gnome-settings-daemon
  dpkg-dev lintian desktop-file-utils appstream man-db
)
deb_pkgs=(dpkg-dev)
# Everything scripts/test-env.sh starts and calls (the test "make_run_headless" runs it with only
# these packages' commands on its path).
headless_pkgs=(xvfb x11-utils openbox dbus-daemon libglib2.0-bin gnome-keyring pulseaudio
  pulseaudio-utils sox imagemagick)

list_only=0
if [ "${1:-}" = --list ]; then list_only=1; shift; fi

want=("${build_pkgs[@]}")
case "${1:-build}" in
  test) want+=("${test_pkgs[@]}") ;;
  deb) want+=("${deb_pkgs[@]}") ;;
  run) if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then want+=("${headless_pkgs[@]}"); fi ;;
esac

if [ "$list_only" = 1 ]; then printf '%s\n' "${want[@]}"; exit 0; fi

# The interface's toolchain needs Node.js 18 (Debian 12's) or newer.
node_ok() {
  local major
  major=$(node -p 'process.versions.node.split(".")[0]' 2>/dev/null) || return 1
  [ "$major" -ge 18 ]
}

# One question to dpkg for every package: the installed ones.
# (dpkg-query fails when any of them is unknown to it: that is expected here.)
installed=" $({ dpkg-query -W -f='${Package} ${Status}\n' "${want[@]}" 2>/dev/null || true; } |
  awk '$NF == "installed" && $(NF-1) == "ok" {print $1}' | tr '\n' ' ') "
missing=()
for p in "${want[@]}"; do
  # nodejs/npm may come from outside Debian's packages on a developer machine: a working
  # command (of a recent enough Node) is as good as the package.
  case "$p" in nodejs) node_ok && continue ;; npm) command -v npm >/dev/null && continue ;; esac
  [[ "$installed" == *" $p "* ]] || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "deps: installing ${missing[*]}"
  sudo=""; [ "$(id -u)" -ne 0 ] && sudo=sudo
  $sudo apt-get update -qq
  # Through env: sudo's env_reset would drop a plain assignment, and debconf would ask.
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
if ! node_ok; then
  echo "deps: the interface needs Node.js 18 or newer; 'node' here is $(node --version 2>/dev/null || echo missing)" >&2
  exit 1
fi

# The interface's packages, only when the lock file changed since the last install.
if [ -f ui/package-lock.json ]; then
  stamp=ui/node_modules/.deps-stamp
  sum=$(sha256sum ui/package-lock.json | cut -d' ' -f1)
  if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$sum" ]; then
    (cd ui && npm ci --no-audit --no-fund --loglevel=error)
    echo "$sum" > "$stamp"
  fi
fi
