#!/usr/bin/env bash
# The installed layout, as a person gets it: builds the Debian packages,
# unpacks them into a scratch root (dpkg -x) and runs the program from there:
# --version and --help, the desktop entry and the AppStream file validate,
# and one start without a window against the installed simulator on
# loopback, which must see at least one device with the device libraries
# loaded from the package's private folder. A wrong library folder
# or missing file fails here.
#
# Everything runs in a network namespace of the test's own that has only
# loopback: nothing started here can reach a real interface.
# Usage: installed_start.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)

if [ -z "${QM_PACKAGE_TEST_ISOLATED:-}" ]; then
  for tool in dpkg-deb dpkg-shlibdeps unshare ip; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
  done
  isolate=(unshare -n)
  [ "$(id -u)" -eq 0 ] || isolate=(unshare -rn)
  "${isolate[@]}" true 2>/dev/null || { echo "skipped: cannot make a network namespace"; exit 77; }
  exec "${isolate[@]}" env QM_PACKAGE_TEST_ISOLATED=1 bash "$0" "$@"
fi

[ "$(ip -o link show | awk -F': ' '{print $2}')" = lo ] || { echo "FAIL: not in a namespace of loopback only" >&2; exit 1; }
ip link set lo up
export QUELLMARK_CONFINE=lo

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

cmake --build "$build" --target deb >"$work/deb.log" 2>&1 || { cat "$work/deb.log"; fail "the packages were not built"; }
root=$work/root
app_deb=$(ls "$build"/packages/quellmark_*.deb)
sim_deb=$(ls "$build"/packages/quellmark-devsim_*.deb)
dpkg -x "$app_deb" "$root"
dpkg -x "$sim_deb" "$root"
version=$(dpkg-deb -f "$app_deb" Version)
echo "unpacked $(basename "$app_deb") and $(basename "$sim_deb")"

program=$root/usr/bin/quellmark
private=$(dirname "$(find "$root/usr/lib" -name libLanProbe.so)")
[[ $private == "$root"/usr/lib/*/quellmark ]] ||
  fail "the device libraries are not in a private folder: ${private#"$root"}"
[ "$("$program" --version)" = "quellmark $version" ] || fail "--version does not say quellmark $version"
"$program" --help | grep -q QUELLMARK_CONFINE || fail "--help does not explain QUELLMARK_CONFINE"
cli=$root/usr/bin/quellmark-cli
[ "$("$cli" --version)" = "quellmark-cli $version" ] || fail "quellmark-cli --version does not say quellmark-cli $version"
"$cli" --help | grep -q QUELLMARK_PASSWORD || fail "quellmark-cli --help does not explain QUELLMARK_PASSWORD"
for file in "$private/libLanProbe.so" "$private/libDevLinkSDK.so" "$root/usr/share/applications/quellmark.desktop" \
  "$root/usr/share/icons/hicolor/48x48/apps/quellmark.png" "$root/usr/share/man/man1/quellmark.1.gz" \
  "$root/usr/share/man/man1/quellmark-devsim.1.gz" "$root/usr/share/man/man1/quellmark-cli.1.gz" \
  "$root/usr/share/bash-completion/completions/quellmark-cli" "$root/usr/share/doc/quellmark/copyright"; do
  [ -f "$file" ] || fail "${file#"$root"} is missing"
done
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$root/usr/share/applications/quellmark.desktop" || fail "the desktop entry does not validate"
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$root"/usr/share/metainfo/*.metainfo.xml >"$work/appstream.log" 2>&1 || {
    cat "$work/appstream.log"
    fail "the AppStream file does not validate"
  }
fi

# The installed simulator plays its demonstration fleet on loopback.
"$root/usr/bin/quellmark-devsim" --fleet "$root/usr/share/quellmark-devsim/fleets/demo-loopback.json" \
  --state "$work/sim-state" --port 0 --wsd-port 0 --die-with-parent >"$work/sim.out" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  grep -q '^devsim ready' "$work/sim.out" && break
  kill -0 "${pids[0]}" 2>/dev/null || { cat "$work/sim.out"; fail "the installed simulator did not start"; }
  sleep 0.1
done
ready=$(grep '^devsim ready' "$work/sim.out") || fail "the installed simulator did not get ready"
field() { sed -n "s/.* $1=\([0-9]*\).*/\1/p" <<<"$ready"; }

# The installed program, without a window, in a home of its own.
mkdir -p "$work/home"
env -u LD_LIBRARY_PATH HOME="$work/home" XDG_STATE_HOME="$work/home/state" XDG_CONFIG_HOME="$work/home/config" \
  QT_QPA_PLATFORM=offscreen QUELLMARK_LIST_REGISTRY=1 QUELLMARK_LANPROBE_PORT="$(field port)" \
  QUELLMARK_WSD_PORT="$(field wsd_port)" "$program" --language en >"$work/app.out" 2>"$work/app.err" &
app=$!
pids+=("$app")
seen=""
for _ in $(seq 300); do
  seen=$(grep -s -m1 -E '^registry: [1-9][0-9]* device' "$work/app.err" || true)
  [ -n "$seen" ] && break
  kill -0 "$app" 2>/dev/null || break
  sleep 0.1
done
[ -n "$seen" ] || { cat "$work/app.err"; fail "the installed program saw no device"; }
for library in libLanProbe.so libDevLinkSDK.so; do
  grep -q " $private/$library\$" "/proc/$app/maps" || fail "$library was not loaded from ${private#"$root"}"
done
echo "installed program: $seen, device libraries from ${private#"$root"}"

# The installed command line lists the same fleet and logs in to one of its
# devices, with the device libraries of the private folder.
env -u LD_LIBRARY_PATH HOME="$work/home" XDG_STATE_HOME="$work/home/state" XDG_CONFIG_HOME="$work/home/config" \
  QUELLMARK_LANPROBE_PORT="$(field port)" QUELLMARK_WSD_PORT="$(field wsd_port)" \
  "$cli" discover --csv --seconds 3 >"$work/cli-discover.out" 2>"$work/cli.err" || fail "quellmark-cli discover failed"
grep -q '^127\.77\.0\.20:3000,' "$work/cli-discover.out" || { cat "$work/cli-discover.out" "$work/cli.err"; fail "quellmark-cli found no device"; }
# The demonstration fleet's password, in the environment (never an argument).
export QUELLMARK_PASSWORD=1234
env -u LD_LIBRARY_PATH HOME="$work/home" XDG_STATE_HOME="$work/home/state" XDG_CONFIG_HOME="$work/home/config" \
  "$cli" info 127.77.0.20 --json >"$work/cli-info.out" 2>>"$work/cli.err" ||
  { cat "$work/cli-info.out" "$work/cli.err"; fail "quellmark-cli info failed"; }
grep -q '"protocol":"ours"' "$work/cli-info.out" || fail "quellmark-cli info said nothing of the device"
echo "installed command line: $(grep -c , "$work/cli-discover.out") lines from discover, info of 127.77.0.20"
