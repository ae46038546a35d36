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

# sanitized KIND "TARGETS" CTEST-ARGS...: builds TARGETS with the sanitizer KIND and runs the chosen tests.
sanitized() {
  local kind=$1 targets=$2
  shift 2
  local dir="$build-$kind"
  cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOMBRIX_SANITIZE="$kind"
  # shellcheck disable=SC2086
  cmake --build "$dir" -j"$jobs" --target $targets
  (cd "$dir" && ctest --output-on-failure -j"$jobs" --timeout 600 "$@")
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
    (cd "$build" && ctest --output-on-failure -j"$jobs" --timeout 600)
    # The threaded transport, the processor co-simulation and the process-wide stop once more under
    # AddressSanitizer and ThreadSanitizer.
    sanitized address "transport_tests apu_tests" -L "transport|apu"
    sanitized thread "transport_tests apu_tests global_stop_test" -L "transport|apu|concurrency"
    ;;
  *)
    echo "usage: $0 run|test|build" >&2
    exit 64
    ;;
esac
