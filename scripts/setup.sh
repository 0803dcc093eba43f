#!/usr/bin/env bash
# Installs every Debian package the project needs (build, run, tests, review
# screenshots, network lab). Idempotent; run as root on Debian 12.
set -euo pipefail
packages=(
  build-essential cmake ninja-build ccache lld pkg-config clang clang-format libclang-rt-14-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev qt6-translations-l10n
  libjson-c-dev libssl-dev libgtest-dev libxml2-dev
  libavcodec-dev libavutil-dev libswscale-dev libx264-dev
  # the ONVIF client library (curl, pugixml, libavformat for RTSP) and the
  # RTSP server its live video tests play against (GStreamer from Python)
  libcurl4-openssl-dev libavformat-dev gir1.2-gst-rtsp-server-1.0 python3-gi gstreamer1.0-plugins-ugly
  # the simulator's ONVIF cameras, and the schema checks and clients of their tests
  libmicrohttpd-dev libpugixml-dev libgstrtspserver-1.0-dev libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
  python3-zeep python3-xmlschema python3-lxml ffmpeg curl
  xvfb xauth x11-utils imagemagick fonts-noto-cjk fonts-dejavu-core
  iproute2 iputils-ping tcpdump nodejs npm
  # remembered device credentials: the Secret Service client, and a real
  # Secret Service with its own session bus for the tests
  libsecret-1-dev gnome-keyring dbus-daemon
  # Debian packages (scripts/package.sh) and their checks
  dpkg-dev file help2man lintian desktop-file-utils appstream
)
missing=()
for p in "${packages[@]}"; do
  # A Node.js from elsewhere brings its own npm, which Debian's npm package
  # conflicts with: the command is what matters.
  if [ "$p" = npm ] && command -v npm >/dev/null; then continue; fi
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
