#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "tests/support/empty_index.h"
#include "tests/support/process_runner.h"
#include "tests/support/temp_dir.h"

using test_support::ProcessOptions;
using test_support::ProcessResult;
using test_support::run_process;
using test_support::TempDir;

namespace {

// The 42 is the number the probe passes to the report call, not a position in the probe's source,
// so edits to the probe do not change this header.
const char* const kErrorHeader = "\nOmbrixLib Error  : [top.comp](cpp/some_component:42)\n";
const char* const kIndexHeader =
    "\nOmbrixLib Error  : [ConfigFileUtils](src/hw/src/json/headers/ConfigFileUtils:34)\n";

ProcessResult run_in(const TempDir& dir, const std::string& program, const std::vector<std::string>& args) {
    ProcessOptions options;
    options.cwd = dir.path();
    options.environment["SYSTEMC_DISABLE_COPYRIGHT_MESSAGE"] = "1";
    options.timeout_seconds = 60;
    return run_process(program, args, options);
}

ProcessResult run_probe(const TempDir& dir, const std::vector<std::string>& args) {
    return run_in(dir, FOUNDATION_PROBE, args);
}

// Needed by cases that get as far as loading the index: with either file absent the loader ends
// the child with status 2, as the two missing-file tests show.
void copy_shipped_index(const TempDir& dir) {
    dir.write("configfiles.json", test_support::read_file(std::string(CONFIG_DIR) + "/configfiles.json"));
    dir.write("configfiles.avsc", test_support::read_file(std::string(CONFIG_DIR) + "/configfiles.avsc"));
}

int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

}  // namespace

// What each report leaves on standard output and in log.txt: the header goes to both, the body only to the
// console.
TEST(Reports, OutputAndLogBytes) {
    struct Case {
        const char* name;
        std::string out;
        std::string log;
        int status;
    };
    // In the log a single newline takes the place of the body, so both error cases leave the same
    // bytes whether or not their message ends in a newline.
    const std::string error_log = std::string(kErrorHeader) + "\n";
    // On the console a report adds one newline to its message, even when the message already ends
    // in one; that is why report_error_nl expects two. The plain trace case gets nothing added and
    // reaches the log in full.
    const Case cases[] = {
        {"report_error", std::string(kErrorHeader) + "value 5\n", error_log, 0},
        {"report_error_nl", std::string(kErrorHeader) + "value 5\n\n", error_log, 0},
        {"report_warning", "\nOmbrixLib Warning: [top.comp]\ncareful now\n",
         "\nOmbrixLib Warning: [top.comp]\n\n", 0},
        {"report_verbose", "\nOmbrixLib Verbose: [top.comp]\nstep 3\n", "\nOmbrixLib Verbose: [top.comp]\n\n",
         0},
        {"trace", "trace 7\n", "trace 7\n", 0},
        {"null_flush", "\nOmbrixLib Error  : [top.comp](cpp/some_component:1)\nstill printed\n",
         "\nOmbrixLib Error  : [top.comp](cpp/some_component:1)\n\n", 0},
        // A closed log is never touched again: everything goes to the console only.
        {"no_log", "trace after close\n\nOmbrixLib Error  : [top.comp](cpp/some_component:2)\nafter close\n",
         "", 0},
        {"open_fail",
         "\nOmbrixLib Error  : [top.loader](cpp/OmbrixIoUtility:19)\nCannot open file named "
         "no_such_dir/program.elf\n",
         "\nOmbrixLib Error  : [top.loader](cpp/OmbrixIoUtility:19)\n\n", 2},
    };
    for (const Case& c : cases) {
        TempDir dir;
        ProcessResult r = run_probe(dir, {c.name});
        // Separates a child that exited from one ended by a signal, for which an exit status has
        // no meaning.
        EXPECT_TRUE(r.exited) << c.name;
        EXPECT_EQ(r.exit_status, c.status) << c.name;
        EXPECT_EQ(r.out, c.out) << c.name;
        EXPECT_EQ(dir.read("log.txt"), c.log) << c.name;
    }
}

TEST(ConfigIndex, MissingSchemaEndsWithExit2) {
    TempDir dir;
    dir.write("configfiles.json", test_support::read_file(std::string(CONFIG_DIR) + "/configfiles.json"));
    ProcessResult r = run_in(dir, PLATFORM_SIMULATOR, {});
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(r.out,
              std::string(kIndexHeader) +
                  "Could not load config info from file 'configfiles.json' with schema 'configfiles.avsc'. "
                  "The operation failed with error: Input stream is not good\n\n");
    EXPECT_EQ(dir.read("log.txt"), std::string(kIndexHeader) + "\n");
}

TEST(ConfigIndex, MissingDataFileEndsWithExit2) {
    TempDir dir;
    dir.write("configfiles.avsc", test_support::read_file(std::string(CONFIG_DIR) + "/configfiles.avsc"));
    ProcessResult r = run_in(dir, PLATFORM_SIMULATOR, {});
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_NE(r.out.find("The operation failed with error: Cannot open file: No such file or directory\n"),
              std::string::npos)
        << r.out;
}

TEST(ConfigIndex, DriverWithoutPlatformEndsByStarvation) {
    TempDir dir;
    copy_shipped_index(dir);
    ProcessResult r = run_probe(dir, {"driver_without_platform"});
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exit_status, 0);
    // Starvation under the run-to-time policy advances to the end of the requested period; the wall clock may
    // cross one second boundary.
    const std::regex expected(
        "Starting simulation\\.\n\nSimulation has ended @1\\.84467e\\+07 s\nSimulation wall clock time: [01] "
        "seconds\\.\n\nSystemC: simulation stopped by user\\.\n");
    // regex_match() has to cover the whole output, so an extra line before or after the expected
    // text fails the test.
    EXPECT_TRUE(std::regex_match(r.out, expected)) << r.out;
    EXPECT_TRUE(dir.exists("log.txt"));
}

TEST(ConfigIndex, DuplicateKeysLaterWinsAndEmptyMapsLoad) {
    TempDir dir;
    copy_shipped_index(dir);
    dir.write("configfiles.json", test_support::empty_index_json());
    std::string index = dir.read("configfiles.json");
    const std::string empty_modules = "\"modules\": {}";
    ASSERT_NE(index.find(empty_modules), std::string::npos);
    index.replace(index.find(empty_modules), empty_modules.size(),
                  "\"modules\": {\"m\": {\"file\": \"a.json\", \"schema\": \"a.avsc\"}, "
                  "\"n\": {\"file\": \"n.json\", \"schema\": \"n.avsc\"}, "
                  "\"m\": {\"file\": \"b.json\", \"schema\": \"b.avsc\"}}");
    dir.write("configfiles.json", index);
    ProcessResult r = run_probe(dir, {"load_index"});
    EXPECT_EQ(r.exit_status, 0) << r.out;
    EXPECT_EQ(r.out,
              "label=empty index\n"
              "modules[m]=b.json,b.avsc\nmodules[n]=n.json,n.avsc\n"
              "monitoring_engines=0 reserved_map_22=0\n");
}

TEST(Records, ClockPeriodDecodingTable) {
    // The schema lists one symbol more than the reader knows, so index 6 can reach the reader.
    const std::string schema = R"({"type": "record", "name": "ClockPeriod", "fields": [
        {"name": "value", "type": "double"},
        {"name": "unit", "type": {"type": "enum", "name": "TimeUnit",
                                  "symbols": ["FS", "PS", "NS", "US", "MS", "SEC", "MIN"]}}]})";
    struct Case {
        const char* data;
        int status;
        std::string out;
    };
    const std::string prefix = std::string(kIndexHeader) +
                               "Could not load config info from file 'clock.json' with schema 'clock.avsc'. "
                               "The operation failed with "
                               "error: ";
    // The second number printed is the symbol's index in the schema: NS is 2 and US is 3, and 2.5
    // US becomes 2500 ns. MIN passes the schema as index 6 and must then be refused by the reader,
    // which ends the child with status 2.
    const Case cases[] = {
        {R"({"value": 10, "unit": "NS"})", 0, "10 2 10 ns\n"},
        {R"({"value": 2.5, "unit": "US"})", 0, "2.5 3 2500 ns\n"},
        {R"({"value": 10, "unit": "MIN"})", 2,
         prefix + "enum value 6 is out of bound for TimeUnit and cannot be decoded\n\n"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        dir.write("clock.avsc", schema);
        dir.write("clock.json", c.data);
        // The file names are relative to the child's directory and come back unchanged in the
        // error text, which is why the prefix can name them literally.
        ProcessResult r = run_probe(dir, {"load_clock", "clock.json", "clock.avsc"});
        EXPECT_EQ(r.exit_status, c.status) << c.data;
        EXPECT_EQ(r.out, c.out) << c.data;
    }
}

TEST(ExitHandler, Scenarios) {
    const std::string handler_line = "SystemC: simulation stopped by user.\n";
    struct Case {
        const char* name;
        int status;
        int handler_lines;
        int end_callbacks;
    };
    const Case cases[] = {
        {"exit_elaboration", 3, 0, 0},  // not ready to simulate: silent
        {"stop", 0, 0, 1},              // the kernel ended the run itself
        {"starvation", 0, 1, 0},        // modules already gone when the handler runs
        {"exit_during_run", 4, 1, 1},   // the live module's callback still runs
    };
    for (const Case& c : cases) {
        TempDir dir;
        copy_shipped_index(dir);
        ProcessResult r = run_probe(dir, {c.name});
        EXPECT_TRUE(r.exited) << c.name;
        EXPECT_EQ(r.exit_status, c.status) << c.name << "\n" << r.out;
        EXPECT_EQ(count_of(r.out, handler_line), c.handler_lines) << c.name << "\n" << r.out;
        EXPECT_EQ(count_of(r.out, "end_of_simulation of a\n"), c.end_callbacks) << c.name << "\n" << r.out;
        if (c.handler_lines == 1 && c.end_callbacks == 1) {
            EXPECT_LT(r.out.find(handler_line), r.out.find("end_of_simulation of a")) << r.out;
        }
    }
}
