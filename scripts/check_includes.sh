#!/usr/bin/env bash
# Checks that includes point down: every `#include "<folder>/..."` in a source
# folder names a folder (or one file) that the table below allows it. Pages
# never include the app; the device layer never includes the pages; the
# libraries and the simulator never include the application. Prints each
# include that breaks the table and exits 1; the test suite runs it.
#   scripts/check_includes.sh [checkout]
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

# folder: what its files may include besides themselves. An entry with a
# slash allows that one file only. Plain includes ("LanProbe.h",
# "DevLinkSDK.h") are the two libraries' public headers; the device client
# library's is for devices/ alone (see the door check below).
declare -A allowed=(
  [net]=""
  [lanprobe]="net"
  [video]=""
  [devlink]="net video"
  [onvif]="net video"
  [sim]="net lanprobe devlink common/BuildSettings.h"
  [common]="net lanprobe devices/DeviceEvents.h"
  [devices]="common net onvif"
  [discovery]="common devices net lanprobe batch"
  [params]="common devices net discovery batch"
  [batch]="common devices net discovery"
  [calc]="common"
  [app]="common devices net discovery params batch calc"
)

status=0
for folder in "${!allowed[@]}"; do
  [ -d "$folder" ] || continue
  while IFS=: read -r file line text; do
    target=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]*)".*/\1/' <<<"$text")
    top=${target%%/*}
    [ "$top" = "$folder" ] && continue
    ok=0
    for entry in ${allowed[$folder]}; do
      if [ "$entry" = "$top" ] || [ "$entry" = "$target" ]; then
        ok=1
        break
      fi
    done
    if [ $ok -eq 0 ]; then
      echo "$file:$line: $folder/ may not include \"$target\"" >&2
      status=1
    fi
  done < <(grep -rnE --include='*.h' --include='*.cpp' --include='*.in' '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[a-z]+/' "$folder" || true)
done
# A path that climbs out of its folder would slip past the table.
if grep -rnE --include='*.h' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]*\.\./' \
     "${!allowed[@]}" 2>/dev/null; then
  echo "includes: a path with .. hides where it points" >&2
  status=1
fi

# Inside the libraries and the simulator, each folder is one target: what it
# may include of its siblings (the shared protocol pieces sit lowest).
declare -A allowed_within=(
  [devlink/proto]=""
  [devlink/media]="devlink/proto"
  [devlink/mediaclient]="devlink/proto devlink/media"
  [devlink/client]="devlink/proto devlink/media devlink/mediaclient"
  [sim/session]="devlink/proto"
  [sim/media]="devlink/proto devlink/media sim/session"
  [sim/onvif]="devlink/proto devlink/media sim/session sim/media"
  [sim/devsim]="devlink/proto devlink/media sim/session sim/media sim/onvif"
)
for folder in "${!allowed_within[@]}"; do
  while IFS=: read -r file line text; do
    target=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]*)".*/\1/' <<<"$text")
    sub=$(cut -d/ -f1-2 <<<"$target")
    [ "$sub" = "$folder" ] && continue
    if ! grep -qw -- "$sub" <<<"${allowed_within[$folder]}"; then
      echo "$file:$line: $folder/ may not include \"$target\"" >&2
      status=1
    fi
  done < <(grep -rnE --include='*.h' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include[[:space:]]*"(devlink|sim)/' "$folder" || true)
done
# One door to the devices: outside devices/, no file includes the device
# client library's C header or calls its function table; pages reach devices
# through DeviceAccess. The libraries, the simulator, the tests and the
# benchmarks that measure the library itself are its peers. The files listed
# as moving still hold calls that move behind the door next.
library_peers=(bench/SessionBench.cpp bench/UpgradeBenchLab.h bench/UpgradeThroughputBench.cpp
               bench/BatchUpgradePageBench.cpp)
moving=(params/CLS_DlgComParamConfig.cpp params/CLS_DlgComParamConfig.h params/CLS_FormatDisk.cpp
        params/CLS_ParamConfig.cpp params/CLS_ProDevParamConfig.cpp params/CLS_ProDevParamConfig.h
        params/CVideoArea.h params/CameraImageMath.h params/DiskRules.h params/NtpRules.h)
door_pattern='^[[:space:]]*#[[:space:]]*include[[:space:]]*"(devices/DevLinkSdk\.h|DevLinkSDK\.h)"|\bDevLink\(\)|\bCallDevLink\('
while IFS= read -r file; do
  for exempt in "${library_peers[@]}" "${moving[@]}"; do
    [ "$file" = "$exempt" ] && continue 2
  done
  grep -nE "$door_pattern" "$file" | sed "s|^|$file:|; s|\$| (the device library is reached through devices/ only)|" >&2
  status=1
done < <(grep -rlE --include='*.h' --include='*.cpp' "$door_pattern" app common discovery params batch calc bench 2>/dev/null || true)

[ $status -eq 0 ] && echo "includes: every arrow points down"
exit $status
