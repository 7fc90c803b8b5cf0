#!/usr/bin/env bash
# Installs what the build and the tests need on a Debian 12 machine: Debian packages
# (only those missing) and the npm packages of package-lock.json.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake pkg-config
  libgtk-3-dev libwebkit2gtk-4.1-dev
  libboost-dev libboost-system-dev libsqlitecpp-dev libsqlite3-dev libssl-dev
  nlohmann-json3-dev libspdlog-dev libcli11-dev libgdk-pixbuf-2.0-dev
  gperf libbrotli-dev brotli libgtest-dev libgmock-dev libbenchmark-dev
  chromium xvfb xauth webkit2gtk-driver binutils-mingw-w64-x86-64
  librsvg2-bin icoutils x11-utils xdotool nodejs npm curl fonts-noto-color-emoji
  maven unzip openssl
  dbus python3-gi gir1.2-glib-2.0 gir1.2-gtk-3.0
  # Media in the desktop window as on a usual Debian desktop (WebKitGTK recommends both; apt's
  # --no-install-recommends leaves them out): H.264, AAC and MP3 (libav), Opus while it arrives (bad).
  gstreamer1.0-libav gstreamer1.0-plugins-bad
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# nodejs/npm may come from elsewhere than Debian; only ask apt for them when absent.
command -v node >/dev/null && missing=("${missing[@]/nodejs/}")
command -v npm >/dev/null && missing=("${missing[@]/npm/}")
read -r -a missing <<<"${missing[*]}"

if ((${#missing[@]})); then
  echo "bootstrap: installing ${missing[*]}"
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# npm ci only when the lock file or the patches its postinstall applies to installed packages
# (patches/) changed since the last install.
stamp=node_modules/.velmora-lock-stamp
if [ ! -f "$stamp" ] || ! cat package-lock.json patches/*.patch | cmp -s - "$stamp"; then
  npm ci --no-audit --no-fund
  cat package-lock.json patches/*.patch > "$stamp"
fi
