#!/usr/bin/env bash
# Sets up a Debian machine, builds the simulator and runs it or its tests.
#   scripts/setup.sh run    install what is missing, build, run the simulator on config/ with the stand-ins of
#                           the processor (the image pipeline's embedded software) and of the image client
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

# The stand-ins listen on the loopback ports the platform connects to (1026 for the processor, 5015 and 5016 for
# the image client) and must do so before the simulator starts. OMBRIX_FRAMES (default 5) images go through
# the pipeline; the software stand-in then stops the run. With OMBRIX_STANDINS=0 only the simulator runs, for
# a processor simulator and an image client of your own.
run_platform() {
  local frames="${OMBRIX_FRAMES:-5}"
  local python=/usr/bin/python3
  if [ "${OMBRIX_STANDINS:-1}" = "0" ]; then
    cd "$root/config"
    exec "$build/platform/platform_simulator"
  fi
  local out="$build/run"
  mkdir -p "$out"
  rm -f "$out/software.ready" "$out/image_client.ready"
  "$python" "$root/tools/pipeline_software/pipeline_software.py" --frames "$frames" \
    --ready-file "$out/software.ready" --report "$out/software_report.json" >"$out/software.log" 2>&1 &
  local software=$!
  "$python" "$root/tools/image_client/image_client.py" --images "$frames" \
    --ready-file "$out/image_client.ready" --report "$out/image_client_report.json" >"$out/image_client.log" 2>&1 &
  local client=$!
  trap 'kill '"$software $client"' 2>/dev/null || true' EXIT
  wait_ready "$out/software.ready" "$software" "$out/software.log"
  wait_ready "$out/image_client.ready" "$client" "$out/image_client.log"

  local status=0 software_status=0 client_status=0
  (cd "$root/config" && "$build/platform/platform_simulator") || status=$?
  wait "$software" || software_status=$?
  wait "$client" || client_status=$?
  trap - EXIT
  echo "Pipeline software stand-in: exit status $software_status ($out/software.log, $out/software_report.json)"
  echo "Image client stand-in: exit status $client_status (line blocks and durations: $out/image_client_report.json)"
  [ "$status" -eq 0 ] || exit "$status"
  [ "$software_status" -eq 0 ] && [ "$client_status" -eq 0 ]
}

# wait_ready FILE PID LOG: waits until the stand-in PID has written FILE (it listens then).
wait_ready() {
  for _ in $(seq 300); do
    [ -e "$1" ] && return 0
    if ! kill -0 "$2" 2>/dev/null; then
      echo "stand-in did not start:" >&2
      cat "$3" >&2
      exit 1
    fi
    sleep 0.1
  done
  echo "stand-in not ready after 30 s (see $3)" >&2
  exit 1
}

# sanitized KIND "TARGETS" CTEST-ARGS...: builds TARGETS with the sanitizers KIND (as -fsanitize takes them) in
# a build tree of their own and runs the chosen tests there.
sanitized() {
  local kind=$1 targets=$2
  shift 2
  local dir="$build-${kind//,/-}"
  cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOMBRIX_SANITIZE="$kind"
  # shellcheck disable=SC2086
  cmake --build "$dir" -j"$jobs" --target $targets
  (cd "$dir" && ctest --output-on-failure -j"$jobs" --timeout 600 "$@")
}

# fuzz_replay: the libFuzzer harnesses (tests/fuzz/libfuzzer) over their corpus, when clang has libFuzzer.
fuzz_replay() {
  if ! echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }' |
    clang++ -x c++ -fsanitize=fuzzer -o /dev/null - 2>/dev/null; then
    echo "No clang++ with libFuzzer: the libFuzzer replay of the fuzz corpus is skipped."
    return 0
  fi
  cmake -S "$root/tests/fuzz/libfuzzer" -B "$build-fuzz" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang
  cmake --build "$build-fuzz" -j"$jobs"
  (cd "$build-fuzz" && ctest --output-on-failure --timeout 600)
}

case "${1:-}" in
  build)
    install_missing
    build
    ;;
  run)
    install_missing
    build
    run_platform
    ;;
  test)
    install_missing
    build
    (cd "$build" && ctest --output-on-failure -j"$jobs" --timeout 600)
    # Every test once more under AddressSanitizer with UndefinedBehaviorSanitizer, and the threaded
    # transport, the processor co-simulation and the process-wide stop under ThreadSanitizer.
    sanitized address,undefined all
    sanitized thread "transport_tests apu_tests global_stop_test" -L "transport|apu|concurrency"
    # The fuzz corpus once more, through the libFuzzer build under AddressSanitizer and UBSan.
    fuzz_replay
    ;;
  *)
    echo "usage: $0 run|test|build" >&2
    exit 64
    ;;
esac
