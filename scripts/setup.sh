#!/usr/bin/env bash
# Sets up a Debian machine, builds the simulator and runs it or its tests.
#   scripts/setup.sh run    install what is missing, build, run the simulator on config/
#   scripts/setup.sh test   install what is missing, build, run every test
#   scripts/setup.sh build  install what is missing, build
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${OMBRIX_BUILD_DIR:-$root/build}"
jobs=$(nproc)

packages=(
  build-essential cmake pkg-config
  libsystemc-dev
  libboost-system-dev libboost-thread-dev libboost-chrono-dev libboost-date-time-dev
  libelf-dev nlohmann-json3-dev
  googletest libgtest-dev
  python3 python3-avro python3-numpy python3-scipy
  binutils
)

install_missing() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
}

build() {
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build "$build" -j"$jobs"
}

case "${1:-}" in
  build)
    install_missing
    build
    ;;
  run)
    install_missing
    build
    cd "$root/config"
    exec "$build/platform/platform_simulator"
    ;;
  test)
    install_missing
    build
    cd "$build"
    ctest --output-on-failure -j"$jobs" --timeout 600
    ;;
  *)
    echo "usage: $0 run|test|build" >&2
    exit 64
    ;;
esac
