#!/usr/bin/env bash
# Sets up a Debian machine, builds the simulator and runs it or its tests.
#   scripts/setup.sh run    install what is missing, build what a run needs, run the simulator on a copy of
#                           config/ in the work directory with the stand-ins of the processor (the image
#                           pipeline's embedded software) and of the image client
#   scripts/setup.sh test   install what is missing, build, run every test
#   scripts/setup.sh build  install what is missing, build
# OMBRIX_BUILD_DIR: the build directory (default build/); OMBRIX_RUN_DIR: the work directory of a run (default
# run/ in the build directory).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${OMBRIX_BUILD_DIR:-$root/build}"
work="${OMBRIX_RUN_DIR:-$build/run}"
# The simulator runs in the work directory: a directory given relative to where the script was started means
# the same from there.
case "$build" in /*) ;; *) build="$PWD/$build" ;; esac
case "$work" in /*) ;; *) work="$PWD/$work" ;; esac
jobs=$(nproc)
# Debian's Python modules (python3-avro, numpy, scipy, PIL) belong to the system Python.
python=/usr/bin/python3

packages=(
  build-essential cmake pkg-config
  libsystemc-dev
  libboost-system-dev libboost-thread-dev libboost-chrono-dev libboost-date-time-dev
  libelf-dev nlohmann-json3-dev
  googletest libgtest-dev
  python3 python3-avro python3-numpy python3-scipy python3-pil
  binutils
)
# The test command also builds the fuzz harnesses with clang's libFuzzer, and its fault table of the run command
# brings up loopback in network namespaces of its own and resets connections (ip, ss).
test_packages=(clang libclang-rt-14-dev iproute2)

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

phase() {
  echo "==> $*"
}

# build [TARGET...]: builds the targets (default: all). A build directory configured before is kept as it is:
# cmake --build configures it again whenever a CMakeLists.txt has changed.
build() {
  [ -e "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
  local targets=()
  [ $# -eq 0 ] || targets=(--target "$@")
  cmake --build "$build" -j"$jobs" "${targets[@]}"
}

# What a run needs: the simulator and the monitoring plug-ins (the stand-ins are Python: nothing to build).
run_targets=(platform_simulator ombrix_recording_plugin ombrix_recording_plugin_create_only
  ombrix_recording_plugin_no_fifo_get ombrix_recording_plugin_empty)

# The simulator runs in $work/config, a copy of config/, so that the sources stay as they are. A stop file
# left there by an earlier run would end the run as soon as it starts: it is removed only when asked.
check_stop_file() {
  local stop="$work/config/sc_stop"
  [ -e "$stop" ] || return 0
  if [ "${OMBRIX_REMOVE_STOP_FILE:-0}" = "1" ]; then
    echo "Removing the stop file left from an earlier run: $stop"
    rm -f "$stop"
    return 0
  fi
  echo "A stop file is left from an earlier run: $stop" >&2
  echo "It would end this run as soon as it starts. Remove it, or run again with OMBRIX_REMOVE_STOP_FILE=1." >&2
  exit 1
}

# OMBRIX_FRAMES goes into the script's own arithmetic and to both stand-ins: anything but a whole number of at
# least 1 is refused before anything is built.
check_frames() {
  [ "${OMBRIX_STANDINS:-1}" != "0" ] || return 0
  [[ "${OMBRIX_FRAMES:-5}" =~ ^[1-9][0-9]*$ ]] && return 0
  echo "OMBRIX_FRAMES must be a whole number of frames, at least 1, not '${OMBRIX_FRAMES}'" >&2
  exit 64
}

prepare_work_dir() {
  mkdir -p "$work/config"
  rm -rf "$work/pictures"
  rm -f "$work"/{simulator.log,software.log,image_client.log,software_report.json,image_client_report.json} \
    "$work"/{sent_images.raw,filtered_images.raw,software.ready,image_client.ready}
  cp -R "$root/config/." "$work/config/"
  # What a run by hand in config/ may have left there is no configuration.
  rm -f "$work/config"/{sc_stop,log.txt,end_of_simulation,monitoring.log,debug_ready,image_client_report.json}
  # The monitoring record's plug-in path is relative to config/.
  "$python" - "$root/config" "$work/config/monitoring.json" <<'PYTHON'
import json, os, sys
config, path = sys.argv[1:]
with open(path) as f:
    record = json.load(f)
plugin = record.get("plugin_path", "")
if plugin and not os.path.isabs(plugin):
    record["plugin_path"] = os.path.normpath(os.path.join(config, plugin))
    with open(path, "w") as f:
        json.dump(record, f, indent=2)
        f.write("\n")
PYTHON
}

# The run's parties: the simulator, and the stand-ins by role (software, client), each with its process id,
# its exit status once it has ended, whether it ended while the simulator's run was still going on, and the
# signal the script stopped it with.
standins=()
running=()
ended_order=()
simulator_ended=0
declare -A label_of=([software]="pipeline software stand-in" [client]="image client stand-in")
declare -A pid_of=() status_of=() during_run=() stopped_with=() log_of=() report_of=()

# Starts the simulator in the work directory, in the background, so that the script sees the stand-ins that
# end before it; its console output is shown and also saved there.
start_simulator() {
  echo "Running the simulator in $work/config (console output saved in $work/simulator.log)"
  # A Ctrl-C reaches the whole process group. The script goes on: the simulator ends its run on it, and the
  # stand-ins, background jobs that keep SIGINT ignored, are ended after it as after any run. The copy of the
  # console ignores it too and ends with the simulator's output.
  trap : INT
  exec {console}> >(exec tee -i "$work/simulator.log")
  console_copy=$!
  # A background job of a script starts with SIGINT ignored, and the simulator keeps a signal it was started
  # with ignored: it gets SIGINT back, so that a Ctrl-C stops the run.
  (cd "$work/config" && exec env --default-signal=INT "$build/platform/platform_simulator") >&"$console" 2>&1 &
  simulator=$!
  exec {console}>&-
}

# Waits until the simulator has ended; sets sim_status. A stand-in that ends before it is noted.
wait_for_simulator() {
  local pid status
  while :; do
    note_ended_standins
    status=0
    wait -n -p pid "$simulator" "${running[@]}" 2>/dev/null || status=$?
    if [ "${pid-}" = "$simulator" ]; then
      sim_status=$status
      break
    fi
    # No process id: a Ctrl-C interrupted the wait.
    [ -z "${pid-}" ] || standin_ended "$pid" "$status"
  done
  simulator_ended=1
  # The whole console output is shown and saved before the summary.
  wait "$console_copy" || true
}

# Sets `running` to the process ids of the stand-ins still there. Bash may have reaped one that ended during
# another command (a command substitution) already; `wait -n` no longer returns it then, a plain wait does.
note_ended_standins() {
  local role status
  running=()
  for role in "${standins[@]}"; do
    [ -z "${status_of[$role]-}" ] || continue
    if kill -0 "${pid_of[$role]}" 2>/dev/null; then
      running+=("${pid_of[$role]}")
    else
      status=0
      wait "${pid_of[$role]}" 2>/dev/null || status=$?
      standin_ended "${pid_of[$role]}" "$status"
    fi
  done
}

# standin_ended PID STATUS
standin_ended() {
  local role
  for role in "${standins[@]}"; do
    [ "${pid_of[$role]}" = "$1" ] || continue
    status_of[$role]=$2
    ended_order+=("$role")
    # Once the simulator has written end_of_simulation its run is over: a stand-in that ends then ends with it.
    if [ "$simulator_ended" = 0 ] && [ ! -e "$work/config/end_of_simulation" ]; then
      during_run[$role]=1
    fi
  done
}

# The simulator closed both links as it ended. A stand-in still there 10 s later waits for a connection that
# never came (the simulator ended before it connected), or cannot run (stopped by SIGSTOP or a debugger): it is
# sent SIGTERM, and SIGCONT so that a stopped one takes it, then SIGKILL when it is still there 5 s later. A
# debugger holds back the news of its end from the script: 5 s after the SIGKILL it is taken for ended by it.
end_standins() {
  local signal grace timer pid status role
  for signal in TERM KILL ended; do
    note_ended_standins
    [ ${#running[@]} -gt 0 ] || return 0
    grace=5
    [ "$signal" != TERM ] || grace=10
    sleep "$grace" &
    timer=$!
    while note_ended_standins && [ ${#running[@]} -gt 0 ]; do
      status=0
      wait -n -p pid "$timer" "${running[@]}" 2>/dev/null || status=$?
      [ "${pid-}" != "$timer" ] || break
      [ -z "${pid-}" ] || standin_ended "$pid" "$status"
    done
    if [ ${#running[@]} -eq 0 ]; then
      kill "$timer" 2>/dev/null || true
      wait "$timer" 2>/dev/null || true
      return 0
    fi
    for pid in "${running[@]}"; do
      if [ "$signal" = ended ]; then
        standin_ended "$pid" $((128 + 9))
        continue
      fi
      kill -"$signal" "$pid" 2>/dev/null || true
      kill -CONT "$pid" 2>/dev/null || true
      for role in "${standins[@]}"; do
        [ "${pid_of[$role]}" != "$pid" ] || stopped_with[$role]=SIG$signal
      done
    done
  done
}

# report_value FILE KEY: a top-level value of a stand-in's JSON report; empty when there is none.
report_value() {
  "$python" - "$1" "$2" <<'PYTHON'
import json, sys
try:
    with open(sys.argv[1]) as f:
        value = json.load(f).get(sys.argv[2])
except (OSError, ValueError):
    value = None
print("" if value is None else value)
PYTHON
}

# reason ROLE: why the stand-in failed, in its own words where it left any (a killed one left none).
reason() {
  local role=$1 status=${status_of[$1]} error
  if [ -n "${stopped_with[$role]-}" ]; then
    echo "still waiting 10 s after the simulator ended, stopped with ${stopped_with[$role]}"
  elif [ "$status" -gt 128 ]; then
    echo "killed by SIG$(kill -l "$status")"
  else
    error=$(report_value "${report_of[$role]}" error)
    echo "${error:-exit status $status}"
  fi
}

# describe ROLE: the stand-in's summary line, after its name.
describe() {
  local role=$1 files="(${log_of[$1]}, ${report_of[$1]})"
  if [ -n "${stopped_with[$role]-}" ]; then
    echo "$(reason "$role") $files"
  elif [ "${status_of[$role]}" = 0 ]; then
    echo "exit status 0 $files"
  else
    echo "exit status ${status_of[$role]} $files: $(reason "$role")"
  fi
}

describe_simulator() {
  local text="exit status $sim_status (console output: $work/simulator.log)"
  [ "$sim_status" -le 128 ] || text+=": ended by SIG$(kill -l "$sim_status")"
  echo "$text"
}

# Names the party whose failure came first: a stand-in that was killed, or that ended while the run was still
# going on (it lost its link); then the simulator; then a stand-in that was stopped at the end; then one that
# failed as the run ended (a connection lost, results missing); and last a software stand-in that got the end
# of the simulation before its frames were shown (its run was ended: it waited in vain).
name_first_failure() {
  local role
  for role in "${ended_order[@]}"; do
    if [ -z "${stopped_with[$role]-}" ] && { [ "${status_of[$role]}" -gt 128 ] ||
      { [ -n "${during_run[$role]-}" ] && [ "${status_of[$role]}" != 0 ] && ! got_the_end "$role"; }; }; then
      name_failed "$role"
      return 0
    fi
  done
  if [ "$sim_status" -gt 128 ]; then
    echo "The simulator was ended by SIG$(kill -l "$sim_status") (exit status $sim_status):" \
      "see $work/simulator.log" >&2
    return 0
  elif [ "$sim_status" -ne 0 ]; then
    echo "The simulator failed with exit status $sim_status: see $work/simulator.log" >&2
    return 0
  fi
  for role in "${standins[@]}"; do
    [ -z "${stopped_with[$role]-}" ] || { name_failed "$role"; return 0; }
  done
  for role in "${ended_order[@]}"; do
    if [ "${status_of[$role]}" != 0 ] && ! got_the_end "$role"; then
      name_failed "$role"
      return 0
    fi
  done
  for role in "${ended_order[@]}"; do
    [ "${status_of[$role]}" = 0 ] || { name_failed "$role"; return 0; }
  done
}

# got_the_end ROLE: the software stand-in ended on its own after the end of the simulation came.
got_the_end() {
  local ends
  [ "$1" = software ] && [ "${status_of[$1]}" -le 128 ] || return 1
  ends=$(report_value "${report_of[$1]}" end_of_simulation)
  [ "${ends:-0}" != 0 ]
}

name_failed() {
  echo "The ${label_of[$1]} failed: $(reason "$1") (see ${log_of[$1]})" >&2
}

# The stand-ins listen on the loopback ports the platform connects to (1026 for the processor, 5015 and 5016 for
# the image client) and must do so before the simulator starts. OMBRIX_FRAMES (default 5) images go through
# the pipeline; the software stand-in then stops the run. The image client streams images until the simulator
# closes the connection: the pipeline holds several images at once and takes each one when it needs it. With
# OMBRIX_STANDINS=0 only the simulator runs, for a processor simulator and an image client of your own.
run_platform() {
  local frames="${OMBRIX_FRAMES:-5}" role
  prepare_work_dir
  if [ "${OMBRIX_STANDINS:-1}" = "0" ]; then
    start_simulator
    wait_for_simulator
    echo "Simulator: $(describe_simulator)"
    exit "$sim_status"
  fi
  log_of=([software]="$work/software.log" [client]="$work/image_client.log")
  report_of=([software]="$work/software_report.json" [client]="$work/image_client_report.json")
  # -B: no bytecode caches in the sources. A frame takes about a second; the bound leaves ample room.
  local bound=$((120 + 10 * frames))
  "$python" -B "$root/tools/pipeline_software/pipeline_software.py" --frames "$frames" --timeout "$bound" \
    --ready-file "$work/software.ready" --report "$work/software_report.json" \
    --filtered-images "$work/filtered_images.raw" >"$work/software.log" 2>&1 &
  pid_of[software]=$!
  standins+=(software)
  "$python" -B "$root/tools/image_client/image_client.py" --timeout "$bound" \
    --ready-file "$work/image_client.ready" --report "$work/image_client_report.json" \
    --sent-images "$work/sent_images.raw" >"$work/image_client.log" 2>&1 &
  pid_of[client]=$!
  standins+=(client)
  trap stop_standins EXIT
  wait_ready "$work/software.ready" "${pid_of[software]}" "$work/software.log" "pipeline software stand-in"
  wait_ready "$work/image_client.ready" "${pid_of[client]}" "$work/image_client.log" "image client stand-in"

  start_simulator
  wait_for_simulator
  end_standins
  trap - EXIT

  echo
  echo "Simulator: $(describe_simulator)"
  echo "Pipeline software stand-in: $(describe software)"
  echo "Image client stand-in: $(describe client)"
  if [ -e "$work/config/sc_stop" ]; then
    echo "The run was ended by the stop file $work/config/sc_stop; the next run refuses to start while it is" \
      "there (remove it, or set OMBRIX_REMOVE_STOP_FILE=1)."
  fi
  name_first_failure
  if [ -s "$work/image_client_report.json" ]; then
    "$python" -B "$root/tools/image_client/frame_pictures.py" --report "$work/image_client_report.json" \
      --images "$work/sent_images.raw" --filtered "$work/filtered_images.raw" --out "$work/pictures" || true
  fi
  echo "Logs: $work/simulator.log, $work/software.log, $work/image_client.log"
  [ "$sim_status" -eq 0 ] || exit "$sim_status"
  for role in "${standins[@]}"; do
    [ "${status_of[$role]}" = 0 ] || exit 1
  done
}

# wait_ready FILE PID LOG NAME: waits until the stand-in PID has written FILE (it listens then).
wait_ready() {
  for _ in $(seq 300); do
    [ -e "$1" ] && return 0
    if ! kill -0 "$2" 2>/dev/null; then
      echo "The $4 did not start:" >&2
      cat "$3" >&2
      exit 1
    fi
    sleep 0.1
  done
  echo "The $4 was not listening after 30 s (see $3)" >&2
  exit 1
}

# Stops the stand-ins this script started when it ends before they do (SIGCONT: a stopped one takes it too).
stop_standins() {
  kill "${pid_of[@]}" 2>/dev/null || true
  kill -CONT "${pid_of[@]}" 2>/dev/null || true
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
    check_frames
    check_stop_file
    install_missing
    build "${run_targets[@]}"
    run_platform
    ;;
  test)
    packages+=("${test_packages[@]}")
    install_missing
    phase "Building every target in $build"
    build
    phase "Running the test suite"
    (cd "$build" && ctest --output-on-failure -j"$jobs" --timeout 600)
    # Every test once more under AddressSanitizer with UndefinedBehaviorSanitizer, and the threaded
    # transport, the processor co-simulation and the process-wide stop under ThreadSanitizer.
    phase "AddressSanitizer and UndefinedBehaviorSanitizer build and run of every test in $build-address-undefined"
    sanitized address,undefined all
    phase "ThreadSanitizer build and run of the transport, processor and stop tests in $build-thread"
    sanitized thread "transport_tests apu_tests global_stop_test" -L "transport|apu|concurrency"
    # The fuzz corpus once more, through the libFuzzer build under AddressSanitizer and UBSan.
    phase "Replay of the fuzz corpus through the libFuzzer build in $build-fuzz"
    fuzz_replay
    ;;
  *)
    echo "usage: $0 run|test|build" >&2
    exit 64
    ;;
esac
