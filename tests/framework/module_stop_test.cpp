// Whole runs of small platforms: modules without their configuration entry, and a module attached to the
// monitor engine with the recording monitoring plug-in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/empty_index.h"
#include "tests/support/plugin_log.h"
#include "tests/support/process_runner.h"
#include "tests/support/temp_dir.h"

namespace {

test_support::ProcessResult run_probe(const test_support::TempDir& dir, const std::string& c) {
    return test_support::run_in(dir.path(), MODULE_PROBE, {c});
}

// An empty index with `modules` and `monitoring_engines` entries spliced in.
void write_index(const test_support::TempDir& dir, const std::string& modules,
                 const std::string& monitoring) {
    test_support::write_index_files(
        dir.path(),
        test_support::index_json_with({{"modules", modules}, {"monitoring_engines", monitoring}}));
}

}  // namespace

// The missing entry is reported while the platform is built, and the run still ends through the normal stop
// path: at 0 s, with the end-of-simulation callbacks and the end report, status 0.
TEST(ModuleConfiguration, MissingEntryEndsRunAtStart) {
    test_support::TempDir dir;
    test_support::write_index_files(dir.path(), test_support::empty_index_json());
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

// attach hands the module's monitor the engine's module communication manager: each call reaches the plug-in
// with the module's ids, the byte count, the type and the end-status flag.
TEST(ModuleMonitoring, AttachedModuleReportsItsCalls) {
    test_support::TempDir dir;
    dir.write("routing.json",
              "{\"module_read_routes\": [{\"destination_id\": 8, \"port_index\": 0, \"data_width\": 4, "
              "\"is_sw\": true}], \"module_write_routes\": [], \"register_write_routes\": [], "
              "\"register_read_routes\": [{\"destination_id\": 3, \"port_index\": 0, \"data_width\": 4, "
              "\"is_sw\": false}], \"device_routes\": []}");
    dir.write("monitoring.json",
              test_support::monitoring_record(
                  OMBRIX_RECORDING_PLUGIN, test_support::recording_plugin_argument(dir.file("plugin.log"))));
    write_index(dir,
                "\"reception0\": {\"file\": \"routing.json\", \"schema\": \"" CONFIG_DIR
                "/schemas/ModuleRoutingInfo.avsc\"}",
                "\"MonitoringEngine\": {\"file\": \"monitoring.json\", \"schema\": \"" CONFIG_DIR
                "/schemas/MonitoringEngineInfo.avsc\"}");
    const test_support::ProcessResult r = run_probe(dir, "attached");
    ASSERT_TRUE(r.exited) << r.out << r.err;
    EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("ModuleRead 2\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("RegisterRead 1\n"), std::string::npos) << r.out;

    const std::vector<test_support::PluginCall> calls = test_support::calls_of(
        test_support::read_plugin_log(dir.file("plugin.log")), "exec_end_communication");
    ASSERT_EQ(calls.size(), 2u) << r.out;
    struct Expected {
        uint64_t destination, type, flags, start, end;
    };
    // Times in picoseconds: the empty read costs one clock period.
    const Expected expected[] = {{8, 0, 0x20, 0, 10000}, {3, 4, 0x10, 10000, 10000}};
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].number("source_id"), 6u) << calls[i].line;
        EXPECT_EQ(calls[i].number("destination_id"), expected[i].destination) << calls[i].line;
        EXPECT_EQ(calls[i].number("size"), 4u) << calls[i].line;
        EXPECT_EQ(calls[i].number("type"), expected[i].type) << calls[i].line;
        EXPECT_EQ(calls[i].number("flags"), expected[i].flags) << calls[i].line;
        EXPECT_EQ(calls[i].number("start_time"), expected[i].start) << calls[i].line;
        EXPECT_EQ(calls[i].number("end_time"), expected[i].end) << calls[i].line;
    }
}
