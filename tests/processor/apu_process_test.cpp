// Runs of the APU that end the process, checked from outside on apu_probe in a fresh working directory.
#include <gtest/gtest.h>

#include <string>

#include "include/parvex/TLMuTag.h"
#include "tests/support/config_index.h"
#include "tests/support/process_runner.h"
#include "tests/support/processor_peer.h"
#include "tests/support/temp_dir.h"

namespace {

using parvexu::TLMU_END_OF_SIMULATION;

}  // namespace

// A wait-for-connection request without the processor's debug configuration ends the process with exit code
// 2 from inside the run; the exit handler still ends the simulation, so the peer gets the end request.
TEST(ApuProcess, MissingDebugConfigurationEndsTheProcess) {
    test_support::TempDir dir;
    processor_peer::peer_process peer(dir, R"([
        {"op": "wait_for_connection", "no_answer": true},
        {"op": "wait", "tag": 5}])");
    test_support::ConfigIndex().write(dir.path());
    test_support::ProcessOptions options;
    options.cwd = dir.path();
    options.environment["SYSTEMC_DISABLE_COPYRIGHT_MESSAGE"] = "1";
    // The exit leaves sc_main's objects in place by design, with their (ended) threads not joined; under a
    // sanitizer that is no leak to report.
    options.environment["ASAN_OPTIONS"] = "detect_leaks=0";
    options.environment["TSAN_OPTIONS"] = "report_thread_leaks=0";
    options.timeout_seconds = 30;
    const test_support::ProcessResult r = test_support::run_process(APU_PROBE, {peer.port()}, options);
    EXPECT_TRUE(r.exited) << r.out << r.err;
    EXPECT_EQ(r.exit_status, 2) << r.out << r.err;
    EXPECT_EQ(r.out,
              "\nOmbrixLib Error  : [zynq_ultrascale_apu0](cpp/iss_services:99)\n"
              "Cannot find processor debugging's configuration file\n\n"
              "SystemC: simulation stopped by user.\n");
    const auto& p = peer.wait();
    EXPECT_TRUE(p.exited) << processor_peer::describe(p);
    EXPECT_EQ(processor_peer::messages(peer.log(), "in", "request", TLMU_END_OF_SIMULATION).size(), 1u);
}
