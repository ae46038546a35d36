// Whole runs of a platform whose modules lack their configuration entry.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/process_runner.h"
#include "tests/support/temp_dir.h"

namespace {

test_support::ProcessResult run_probe(const test_support::TempDir& dir, const std::string& c) {
    test_support::ProcessOptions options;
    options.cwd = dir.path();
    options.environment["SYSTEMC_DISABLE_COPYRIGHT_MESSAGE"] = "1";
    options.timeout_seconds = 60;
    return test_support::run_process(MODULE_PROBE, {c}, options);
}

}  // namespace

// The missing entry is reported while the platform is built, and the run still ends through the normal stop
// path: at 0 s, with the end-of-simulation callbacks and the end report, status 0.
TEST(ModuleConfiguration, MissingEntryEndsRunAtStart) {
    test_support::TempDir dir;
    dir.write("configfiles.json", test_support::read_file(std::string(CONFIG_DIR) + "/configfiles.json"));
    dir.write("configfiles.avsc", test_support::read_file(std::string(CONFIG_DIR) + "/configfiles.avsc"));
    const test_support::ProcessResult r = run_probe(dir, "missing_entry");
    ASSERT_TRUE(r.exited) << r.out << r.err;
    EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
    const std::string report_r =
        "\nOmbrixLib Error  : [reception0](cpp/abstract_module_service:21)\nCannot find Module's "
        "configuration "
        "file\n\n";
    const std::string report_f =
        "\nOmbrixLib Error  : [filtering0](cpp/abstract_module_service:21)\nCannot find Module's "
        "configuration "
        "file\n\n";
    EXPECT_EQ(r.out.find(report_r + report_f), 0u) << r.out;
    EXPECT_NE(r.out.find("end_of_simulation of reception0\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("end_of_simulation of filtering0\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Simulation has ended @0 s\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("ran past 0 s"), std::string::npos) << r.out;
    // No kernel error, and the exit handler has nothing left to end.
    EXPECT_EQ(r.out.find("Error: "), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find("Error"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("SystemC: simulation stopped by user."), std::string::npos) << r.out;
    EXPECT_EQ(dir.read("log.txt"),
              "\nOmbrixLib Error  : [reception0](cpp/abstract_module_service:21)\n\n"
              "\nOmbrixLib Error  : [filtering0](cpp/abstract_module_service:21)\n\n");
}
