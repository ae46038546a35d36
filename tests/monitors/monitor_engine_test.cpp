/*
 * Checks the monitor engine from outside, by running monitor_engine_probe as a child process in a
 * temporary directory and comparing what it leaves behind: its output, its exit status, the
 * end_of_simulation file and the log of a recording plug-in. Each test first writes the
 * configuration index, with or without a monitoring record, and then names the probe case to run.
 * The record carries the plug-in's path and, as its argument, where to log, so the log shows the
 * engine's calls in the order they crossed the boundary. A separate process for each run gives
 * every case a fresh simulation kernel, which cannot be started again once stopped.
 */
#include "cpp/monitor_engine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/empty_index.h"
#include "tests/support/plugin_log.h"
#include "tests/support/process_runner.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text.h"

using test_support::calls_of;
using test_support::entry_names;
using test_support::PluginCall;
using test_support::ProcessResult;
using test_support::read_plugin_log;
using test_support::recording_plugin_argument;
using test_support::TempDir;
using Names = std::vector<std::string>;

namespace {

// What the kernel prints when sc_stop ends a run.
const char* const kernel_stop_info = "\nInfo: /OSCI/SystemC: Simulation stopped by user.\n";

// Compared word for word, including the number after the colon, so this text has to follow what
// the engine prints.
const char* const critical_error_report =
    "\nOmbrixLib Error  : [Monitor Engine](cpp/monitor_engine:32)\n"
    "Critical error has been reported: the simulation will end\n\n";

// A configuration index in `dir`, with the monitoring record `record` under "MonitoringEngine" when given.
void write_configuration(const TempDir& dir, const std::string& record) {
    // An empty record leaves out the entry but still writes the index. That keeps "monitoring is
    // not configured" apart from "there is no index".
    std::map<std::string, std::string> entries;
    if (!record.empty()) {
        dir.write("monitoring.json", record);
        // The file name is relative and is found because the probe runs with `dir` as its working
        // directory.
        entries["monitoring_engines"] =
            "\"MonitoringEngine\": {\"file\": \"monitoring.json\", "
            "\"schema\": \"" CONFIG_DIR "/schemas/MonitoringEngineInfo.avsc\"}";
    }
    test_support::write_index_files(dir.path(), test_support::index_json_with(entries));
}

// Builds the JSON by plain joining. The argument is not escaped, so it must not contain quotes or
// backslashes, and `lists` has to bring the three list members complete with their keys.
std::string record(bool enabled, const std::string& argument, const std::string& lists) {
    return std::string("{\"enabled\": ") + (enabled ? "true" : "false") + ", \"plugin_path\": \"" +
           OMBRIX_RECORDING_PLUGIN + "\", \"plugin_argument\": \"" + argument +
           "\", \"extra_text\": \"unused\", " + lists + "}";
}

// The lists are present but empty, so the record can still be decoded and yields no configuration
// calls.
const char* const no_lists = "\"component_names\": [], \"memory_sizes\": [], \"fifo_connectivities\": []";

// The working directory matters twice: the probe reads its configuration from there and leaves
// end_of_simulation there.
ProcessResult run_probe(const TempDir& dir, const std::string& which) {
    return test_support::run_in(dir.path(), MONITOR_ENGINE_PROBE, {which});
}

TEST(MonitorEngine, WithoutMonitoringEntry) {
    TempDir dir;
    write_configuration(dir, "");
    const ProcessResult r = run_probe(dir, "stop_at_1500us");
    ASSERT_TRUE(r.exited) << r.err;
    EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
    // The missing entry is reported once and is not an error: the run goes on to its normal stop
    // and exits with 0.
    EXPECT_EQ(r.out, std::string("There is no monitoring configuration information available\n") +
                         kernel_stop_info + "ended at 1500 us\n");
    // The file holds the end time as a bare number of picoseconds, without unit or line break:
    // 1500 us is 1500000000 ps. It is written even when there is no monitoring.
    EXPECT_EQ(dir.read("end_of_simulation"), "1500000000");
}

TEST(MonitorEngine, DisabledOpensNoPlugin) {
    TempDir dir;
    const std::string log = dir.file("plugin.log");
    // The lists are filled and the plug-in path is valid, so the flag alone can be the reason for
    // the missing log.
    write_configuration(dir, record(false, recording_plugin_argument(log),
                                    "\"component_names\": [{\"name\": \"reception0\", \"id\": 4}], "
                                    "\"memory_sizes\": [{\"memory_id\": 1, \"size\": 16}], "
                                    "\"fifo_connectivities\": [{\"value1\": 1, \"value2\": 2, \"value3\": 3, "
                                    "\"value4\": 4, \"value5\": 5}]"));
    const ProcessResult r = run_probe(dir, "stop_at_1500us");
    ASSERT_TRUE(r.exited) << r.err;
    EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
    // Unlike a missing entry, a disabled record is passed over without a message.
    EXPECT_EQ(r.out, std::string(kernel_stop_info) + "ended at 1500 us\n");
    EXPECT_FALSE(dir.exists("plugin.log"));
    EXPECT_EQ(dir.read("end_of_simulation"), "1500000000");
}

// The configuration records reach the plug-in in configuration order, memory ids and sizes reduced.
TEST(MonitorEngine, ConfigurationRecords) {
    struct Case {
        const char* name;
        std::string lists;
        Names calls;
        std::vector<std::string> fields;  // the decoded fields of those calls, in order
    };
    // The odd values show the reduction. Memory id 300 is cut to eight bits, 300 - 256 = 44, and
    // size 4294967301 to 32 bits, which leaves 5. The connectivity value -1 arrives as the
    // unsigned 4294967295. Id 9 and size 1073741824 fit and pass unchanged.
    const Case cases[] = {
        {"all three lists",
         "\"component_names\": [{\"name\": \"reception0\", \"id\": 4}, {\"name\": \"display0\", \"id\": "
         "12}], "
         "\"memory_sizes\": [{\"memory_id\": 300, \"size\": 4294967301}, {\"memory_id\": 9, \"size\": "
         "1073741824}], "
         "\"fifo_connectivities\": [{\"value1\": 1, \"value2\": -1, \"value3\": 3, \"value4\": 4, "
         "\"value5\": 5}]",
         {"exec_add_component_name", "exec_add_component_name", "exec_add_memory_size",
          "exec_add_memory_size", "exec_add_fifo_connectivity"},
         {"4 reception0", "12 display0", "44 5", "9 1073741824", "1,4294967295,3,4,5"}},
        {"no component names",
         "\"component_names\": [], \"memory_sizes\": [{\"memory_id\": 2, \"size\": 8}], "
         "\"fifo_connectivities\": [{\"value1\": 0, \"value2\": 0, \"value3\": 0, \"value4\": 0, \"value5\": "
         "7}]",
         {"exec_add_memory_size", "exec_add_fifo_connectivity"},
         {"2 8", "0,0,0,0,7"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string log = dir.file("plugin.log");
        write_configuration(dir, record(true, recording_plugin_argument(log), c.lists));
        const ProcessResult r = run_probe(dir, "stop_at_1500us");
        ASSERT_TRUE(r.exited) << r.err;
        EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
        const auto calls = read_plugin_log(log);
        // The first two calls open the plug-in and fetch its managers, and the configuration
        // follows them. Without this check a short log would send the iterators below past its
        // end.
        ASSERT_GE(calls.size(), 2u + c.calls.size());
        std::vector<PluginCall> configuration(calls.begin() + 2, calls.begin() + 2 + c.calls.size());
        EXPECT_EQ(entry_names(configuration), c.calls);
        for (size_t i = 0; i < configuration.size(); ++i) {
            const PluginCall& call = configuration[i];
            EXPECT_EQ(call.number("slot"), 7u);
            std::string decoded;
            // A call of any other kind leaves the decoded text empty, and that matches no expected
            // field.
            if (call.entry == "exec_add_component_name") decoded = call.text("id") + " " + call.text("name");
            if (call.entry == "exec_add_memory_size")
                decoded = call.text("memory_id") + " " + call.text("size");
            if (call.entry == "exec_add_fifo_connectivity") decoded = call.text("values");
            EXPECT_EQ(decoded, c.fields[i]);
        }
    }
}

// Runs with nothing open at their end: exec_end_of_simulation (when asked for) is followed at once by
// exec_end, an end file that cannot be created is reported and changes nothing else, and categories the
// plug-in did not ask for, configuration included, make no call.
TEST(MonitorEngine, WholeSequenceOfQuietRuns) {
    // All lists are filled, so a missing configuration call in the second case can only come from
    // the mask.
    const std::string lists =
        "\"component_names\": [{\"name\": \"reception0\", \"id\": 4}], "
        "\"memory_sizes\": [{\"memory_id\": 1, \"size\": 16}], "
        "\"fifo_connectivities\": [{\"value1\": 1, \"value2\": 2, \"value3\": 3, \"value4\": 4, "
        "\"value5\": 5}]";
    struct Case {
        const char* name;
        // Tells the recording plug-in which categories to ask for: 0xFF covers all that appear
        // here, 0x10 only the module communications. The opening calls, exec_end and
        // exec_destroy_context come whatever the mask.
        unsigned mask;
        bool end_file_blocked;  // a directory stands where the end file goes
        Names calls;
    };
    const Case cases[] = {
        {"end file cannot be created",
         0xFF,
         true,
         {"exec_create_context", "exec_get_event_managers", "exec_add_component_name", "exec_add_memory_size",
          "exec_add_fifo_connectivity", "exec_end_of_simulation", "exec_end", "exec_destroy_context"}},
        {"only module communications asked for",
         0x10,
         false,
         {"exec_create_context", "exec_get_event_managers", "exec_end", "exec_destroy_context"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string log = dir.file("plugin.log");
        write_configuration(dir, record(true, recording_plugin_argument(log, c.mask), lists));
        // A directory under the file's name makes the creation fail whatever rights the user has,
        // which a read-only directory would not do for a privileged one.
        if (c.end_file_blocked) std::filesystem::create_directory(dir.file("end_of_simulation"));
        const ProcessResult r = run_probe(dir, "stop_at_1500us");
        ASSERT_TRUE(r.exited) << r.err;
        EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
        // The number in the header comes from the engine's own constant, so this text follows the
        // engine when its lines move.
        const std::string not_created =
            c.end_file_blocked
                ? test_support::error_header("Monitor Engine", "cpp/monitor_engine",
                                             monitor_engine::report_lines::end_file_not_created) +
                      "Could not create the file end_of_simulation: Is a directory\n\n"
                : "";
        // The failure is reported after the kernel's stop message, because the end file is written
        // once the simulation has stopped. The exit status stays 0.
        EXPECT_EQ(r.out, std::string(kernel_stop_info) + not_created + "ended at 1500 us\n");
        if (c.end_file_blocked) {
            EXPECT_TRUE(std::filesystem::is_directory(dir.file("end_of_simulation")));
        } else {
            // The end file does not depend on the mask: it is written even when the plug-in does
            // not ask for the end of the simulation.
            EXPECT_EQ(dir.read("end_of_simulation"), "1500000000");
        }
        const auto calls = read_plugin_log(log);
        EXPECT_EQ(entry_names(calls), c.calls);
        const auto end = calls_of(calls, "exec_end_of_simulation");
        // Empty in the second case by design; the comparison of names above already decides
        // whether the call had to be there.
        if (!end.empty()) {
            EXPECT_EQ(end[0].number("time"), 1500000000u);
        }
    }
}

// One run, as the plug-in sees it: the order of the boundary from opening to destruction.
TEST(MonitorEngine, CallSequenceOfOneRun) {
    TempDir dir;
    const std::string log = dir.file("plugin.log");
    const std::string argument = recording_plugin_argument(log);
    write_configuration(dir, record(true, argument,
                                    "\"component_names\": [{\"name\": \"reception0\", \"id\": 4}], "
                                    "\"memory_sizes\": [{\"memory_id\": 1, \"size\": 16}], "
                                    "\"fifo_connectivities\": [{\"value1\": 1, \"value2\": 2, \"value3\": 3, "
                                    "\"value4\": 4, \"value5\": 5}]"));
    const ProcessResult r = run_probe(dir, "sequence");
    ASSERT_TRUE(r.exited) << r.err;
    EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
    // The driver reaches 70 ns and then waits 1500 us, which gives 1500070 ns, or 1500070000 ps in
    // the end file.
    EXPECT_EQ(r.out, std::string(kernel_stop_info) + "ended at 1500070 ns\n");
    EXPECT_EQ(dir.read("end_of_simulation"), "1500070000");

    const auto calls = read_plugin_log(log);
    // Everything below relies on these positions, so a different sequence has to stop the test.
    // Calls 0 and 1 open the plug-in, 2 to 4 configure it, 5 to 7 come from events during the run,
    // 8 marks its end, 9 to 12 close what was still open, and 13 and 14 shut the plug-in down.
    ASSERT_EQ(entry_names(calls),
              (Names{"exec_create_context", "exec_get_event_managers", "exec_add_component_name",
                     "exec_add_memory_size", "exec_add_fifo_connectivity", "exec_fifo_put_event",
                     "exec_end_communication", "exec_sw_event", "exec_end_of_simulation",
                     "exec_end_communication", "exec_end_communication", "exec_sw_event", "exec_sw_event",
                     "exec_end", "exec_destroy_context"}));
    EXPECT_EQ(calls[0].text("argument"), argument);
    EXPECT_EQ(calls[5].number("time"), 5000u);

    const auto regular = calls[6];
    EXPECT_EQ(regular.number("source_id"), 4u);
    EXPECT_EQ(regular.number("destination_id"), 9u);
    EXPECT_EQ(regular.number("size"), 16u);
    EXPECT_EQ(regular.number("type"), 1u);
    // The flags follow the last argument of the start call: 0xFFFFFFFF gives 0xC0 and 0 gives
    // 0x40. Whether the communication was ended makes no difference, as the other runs show.
    EXPECT_EQ(regular.text("flags"), "0xC0");
    EXPECT_EQ(regular.number("start_time"), 10000u);
    EXPECT_EQ(regular.number("end_time"), 20000u);
    // The field reads against its name: it is 0 for a communication its module ended, and 1 for
    // one closed by the end of the run.
    EXPECT_EQ(regular.number("completed"), 0u);

    EXPECT_EQ(calls[7].number("processor"), 0u);
    EXPECT_EQ(calls[7].number("core"), 1u);
    // The event was started at 50 ns and stopped at 60 ns, and it makes a single call with both
    // times rather than one for each report.
    EXPECT_EQ(calls[7].number("start_time"), 50000u);
    EXPECT_EQ(calls[7].number("end_time"), 60000u);
    EXPECT_EQ(calls[7].number("completed"), 0u);

    // The end of the simulation is announced before the open items are handed over, so the plug-in
    // knows the final time when it receives them.
    EXPECT_EQ(calls[8].number("time"), 1500070000u);

    // Still open at the end: module 2 before module 4, then (0, 0) before (1, 0).
    const struct {
        // Both started at 30 ns, module 4 first, so the order here is not the order of the start
        // calls.
        uint64_t source, type, start;
        const char* flags;
    } open_communications[] = {{2, 4, 30000, "0x40"}, {4, 2, 30000, "0x40"}};
    for (size_t i = 0; i < 2; ++i) {
        const PluginCall& call = calls[9 + i];
        EXPECT_EQ(call.number("source_id"), open_communications[i].source);
        EXPECT_EQ(call.number("type"), open_communications[i].type);
        EXPECT_EQ(call.number("start_time"), open_communications[i].start);
        EXPECT_EQ(call.text("flags"), open_communications[i].flags);
        // Having no end of their own, the open communications take the time at which the run
        // stopped.
        EXPECT_EQ(call.number("end_time"), 1500070000u);
        EXPECT_EQ(call.number("completed"), 1u);
    }
    // Processor 0 is handed over first although the driver started processor 1 before it. Both
    // events began at 70 ns on core 0.
    const struct { uint64_t processor, number, type; } open_events[] = {{0, 7, 5}, {1, 3, 1}};
    for (size_t i = 0; i < 2; ++i) {
        const PluginCall& call = calls[11 + i];
        EXPECT_EQ(call.number("processor"), open_events[i].processor);
        EXPECT_EQ(call.number("core"), 0u);
        EXPECT_EQ(call.number("number"), open_events[i].number);
        EXPECT_EQ(call.number("type"), open_events[i].type);
        EXPECT_EQ(call.number("start_time"), 70000u);
        EXPECT_EQ(call.number("end_time"), 1500070000u);
        EXPECT_EQ(call.number("completed"), 1u);
    }
    // The argument text outlived the configuration record that carried it.
    EXPECT_EQ(calls[14].text("argument"), argument);
}

// A critical error stops the run at the end of its delta cycle; the end-of-run calls follow in order.
TEST(MonitorEngine, CriticalErrorStopsTheRun) {
    TempDir dir;
    const std::string log = dir.file("plugin.log");
    // With empty lists and the lowest configuration effort, the calls go straight from the opening
    // pair to the end of the run.
    write_configuration(dir, record(true, recording_plugin_argument(log), no_lists));
    const ProcessResult r = run_probe(dir, "double_start");
    ASSERT_TRUE(r.exited) << r.err;
    // A critical error ends the simulation early but in the regular way, so the process still
    // exits with 0.
    EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
    // The order shows when the stop takes effect. The report comes first, then the driver goes on
    // after the offending call, and only then does the kernel stop at 20 ns. The driver's last
    // text is absent because its wait until 30 ns never ends.
    EXPECT_EQ(
        r.out,
        std::string("MODULE COMMUNICATION MONITOR : Invalid communication from module 4 at 20000 ps.\n") +
            critical_error_report + "operation went on\n" + kernel_stop_info + "ended at 20 ns\n");
    EXPECT_EQ(dir.read("end_of_simulation"), "20000");
    const auto calls = read_plugin_log(log);
    // There is one exec_end_communication for two starts: the communication begun at 10 ns is
    // replaced by the second and never reaches the plug-in.
    ASSERT_EQ(entry_names(calls),
              (Names{"exec_create_context", "exec_get_event_managers", "exec_end_of_simulation",
                     "exec_end_communication", "exec_end", "exec_destroy_context"}));
    EXPECT_EQ(calls[2].number("time"), 20000u);
    // Only the second communication is handed over, closed by the end of the run.
    EXPECT_EQ(calls[3].number("destination_id"), 7u);
    EXPECT_EQ(calls[3].number("size"), 32u);
    EXPECT_EQ(calls[3].text("flags"), "0xC0");
    EXPECT_EQ(calls[3].number("start_time"), 20000u);
    EXPECT_EQ(calls[3].number("completed"), 1u);
}

TEST(MonitorEngine, UndecodableRecordEndsWithExitCode2) {
    TempDir dir;
    // The file exists and is valid JSON, but "enabled" is a string where a boolean is needed. A
    // record that cannot be decoded is fatal, while a missing one is accepted.
    write_configuration(dir, "{\"enabled\": \"yes\"}");
    const ProcessResult r = run_probe(dir, "stop_at_1500us");
    ASSERT_TRUE(r.exited) << r.err;
    EXPECT_EQ(r.exit_status, 2);
    // Searching backwards from position 0 can only match at the very start, so this tests a
    // prefix. The text after it is the decoder's own message and is left out of the comparison.
    EXPECT_EQ(
        r.out.rfind("\nOmbrixLib Error  : [ConfigFileUtils](src/hw/src/json/headers/ConfigFileUtils:34)\n"
                    "Could not load config info from file 'monitoring.json' with schema '" CONFIG_DIR
                    "/schemas/MonitoringEngineInfo.avsc'. The operation failed with error: ",
                    0),
        0u)
        << r.out;
    // The process ends before the simulation starts, so no end time is ever written.
    EXPECT_FALSE(dir.exists("end_of_simulation"));
}

}  // namespace
