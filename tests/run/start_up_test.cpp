/*
 * Runs the start-up probe and the platform simulator as child processes, each in a temporary
 * directory, and compares their exit status, standard output and log.txt with exact expected text.
 * The children look for configfiles.json and configfiles.avsc in that directory, so a test sets up
 * its situation by writing, omitting or replacing those two files before the run. Source locations
 * such as ConfigFileUtils:34 are part of the expected text, so a report whose location changes
 * must be changed here as well.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <string>

#include "tests/support/empty_index.h"
#include "tests/support/process_runner.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text.h"

using test_support::count_of;
using test_support::ProcessResult;
using test_support::repeat;
using test_support::run_in;
using test_support::TempDir;

namespace {

// The component, the number 42 and the instance name are the arguments the probe passes in its
// report_error cases.
const char* const kErrorHeader = "\nOmbrixLib Error  : [top.comp](cpp/some_component:42)\n";
const char* const kIndexHeader =
    "\nOmbrixLib Error  : [ConfigFileUtils](src/hw/src/json/headers/ConfigFileUtils:34)\n";

// Runs the probe with the directory as its working directory, so that log.txt and relative file
// names in args resolve there.
ProcessResult run_probe(const TempDir& dir, const std::vector<std::string>& args) {
    return run_in(dir.path(), START_UP_PROBE, args);
}

// Cases that initialise the library need both files, since the index is loaded during
// initialisation and a failure there ends the process with status 2.
void copy_shipped_index(const TempDir& dir) {
    dir.write("configfiles.json", test_support::read_file(std::string(CONFIG_DIR) + "/configfiles.json"));
    dir.write("configfiles.avsc", test_support::read_file(std::string(CONFIG_DIR) + "/configfiles.avsc"));
}

// The report of the index loader for `error`.
std::string index_report(const std::string& error) {
    // The two final newlines are the message's own and the one the report function adds; the
    // large-file test below cuts off exactly these two.
    return std::string(kIndexHeader) +
           "Could not load config info from file 'configfiles.json' with schema 'configfiles.avsc'. The "
           "operation "
           "failed with error: " +
           error + "\n\n";
}

}  // namespace

// What each report leaves on standard output and in log.txt: the header goes to both, the body only to the
// console.
TEST(Reports, OutputAndLogBytes) {
    // The name is also the argument that selects the case in the probe.
    struct Case {
        const char* name;
        std::string out;
        std::string log;
        int status;
    };
    // The log receives the header and the newline that closes the report. A newline at the end of
    // the body reaches the console only, so the first two cases differ in their output but share
    // this log text.
    const std::string error_log = std::string(kErrorHeader) + "\n";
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
        // A new directory for each case keeps one case's log.txt from being read as the result of
        // the next.
        TempDir dir;
        ProcessResult r = run_probe(dir, {c.name});
        EXPECT_TRUE(r.exited) << c.name;
        EXPECT_EQ(r.exit_status, c.status) << c.name;
        EXPECT_EQ(r.out, c.out) << c.name;
        EXPECT_EQ(dir.read("log.txt"), c.log) << c.name;
    }
}

TEST(ConfigIndex, MissingSchemaEndsWithExit2) {
    TempDir dir;
    // Only the data file is written, so the schema is what cannot be opened. Its message differs
    // from the one for a missing data file in the next test.
    dir.write("configfiles.json", test_support::read_file(std::string(CONFIG_DIR) + "/configfiles.json"));
    ProcessResult r = run_in(dir.path(), PLATFORM_SIMULATOR, {});
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(r.out,
              std::string(kIndexHeader) +
                  "Could not load config info from file 'configfiles.json' with schema 'configfiles.avsc'. "
                  "The operation failed with error: Input stream is not good\n\n");
    // The header in the log shows that log.txt is already open when the index is loaded.
    EXPECT_EQ(dir.read("log.txt"), std::string(kIndexHeader) + "\n");
}

TEST(ConfigIndex, MissingDataFileEndsWithExit2) {
    TempDir dir;
    // With the schema in place, loading gets as far as opening the data file.
    dir.write("configfiles.avsc", test_support::read_file(std::string(CONFIG_DIR) + "/configfiles.avsc"));
    ProcessResult r = run_in(dir.path(), PLATFORM_SIMULATOR, {});
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_NE(r.out.find("The operation failed with error: Cannot open file: No such file or directory\n"),
              std::string::npos)
        << r.out;
}

// Files that once crashed the process or read without bound: each ends with the loader's report and exit 2.
TEST(ConfigIndex, HostileFilesEndWithTheLoaderReport) {
    const std::string schema = test_support::read_file(std::string(CONFIG_DIR) + "/configfiles.avsc");
    const std::string data = test_support::read_file(std::string(CONFIG_DIR) + "/configfiles.json");
    // Only a marker: a case whose schema or data equals it gets a link in place of a written file,
    // so no case can use the same text as real content.
    const std::string endless = "";  // the file is a link to /dev/zero
    // Inserts right behind the first occurrence of the anchor, which must be present in the text.
    // The text is taken by value, so the shipped schema stays unchanged for the other cases.
    auto inserted = [](std::string text, const std::string& after, const std::string& what) {
        return text.insert(text.find(after) + after.size(), what);
    };
    struct Case {
        const char* name;
        std::string schema;
        std::string data;
        std::string error;
    };
    // Quoted input is cut after 64 bytes: the excerpt {"doc": has 7 characters, and 57 brackets
    // fill it up. That case nests only 200 deep, which the depth check accepts, so the missing
    // type is what gets reported. The limit of 67108864 bytes is 64 MiB. Deeply nested data fails
    // at its first bracket, because a record must start with an object.
    const Case cases[] = {
        {"schema doc nested 100000 deep",
         inserted(schema, "{", "\"doc\": " + repeat("[", 100000) + repeat("]", 100000) + ", "), data,
         "Schema is nested too deeply"},
        {"unknown attribute of a field nested 100000 deep",
         inserted(schema, "\"name\": \"label\",", repeat("\"m\": {", 100000) + repeat("}", 100000) + ", "),
         data, "Schema is nested too deeply"},
        {"schema object without a type",
         "{\"doc\": " + repeat("[", 200) + repeat("]", 200) + ", \"name\": \"x\"}", data,
         "Schema object {\"doc\":" + repeat("[", 57) + "... has no \"type\""},
        {"long type name", "\"" + std::string(100000, 'a') + "\"", data,
         "Unknown type: " + std::string(64, 'a') + "..."},
        {"schema without end", endless, data, "Schema JSON longer than 67108864 bytes"},
        {"data nested 100000 deep", schema, repeat("[", 100000) + repeat("]", 100000),
         "Expected JSON object for a record, found '['"},
        {"data without end", schema, endless, "JSON data longer than 67108864 bytes"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        // The second pair can be a bare brace list because the element type is deduced from the
        // first, which names std::pair.
        for (const auto& [file, content] :
             {std::pair{"configfiles.avsc", c.schema}, {"configfiles.json", c.data}}) {
            if (content == endless) {
                // Reading /dev/zero never reaches an end of file, so only the loader's own byte
                // limit can finish this read.
                ASSERT_EQ(symlink("/dev/zero", dir.file(file).c_str()), 0);
            } else {
                dir.write(file, content);
            }
        }
        const ProcessResult r = run_in(dir.path(), PLATFORM_SIMULATOR, {});
        // A child killed by a signal, for instance after a stack overflow, has not exited, and the
        // message then gives the signal.
        EXPECT_TRUE(r.exited) << c.name << " signal " << r.signal;
        EXPECT_EQ(r.exit_status, 2) << c.name;
        EXPECT_EQ(r.out, index_report(c.error)) << c.name;
    }
}

// Index files of 60 MiB are reported as soon as their first token does not fit (an unterminated string at
// its end), holding a few times the file in memory, whatever the report quotes.
TEST(ConfigIndex, LargeDataFilesReportedInBoundedMemory) {
    // 60 MiB is 62914560 bytes, just under the loader's 64 MiB limit, so the report concerns the
    // content and not the length.
    const size_t size = 60u << 20;
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer's shadow and the freed blocks it keeps in quarantine come on top.
    const long bound_kb = 10 * static_cast<long>(size >> 10);
#else
    // In KiB, like the measured peak: 60 MiB is 61440 KiB, so the bound is 307200 KiB, or twice
    // that with AddressSanitizer.
    const long bound_kb = 5 * static_cast<long>(size >> 10);
#endif
    // The JSON parser's syntax errors are the parser's words between the reader's own: their start, and the
    // excerpt of the file that ends them, cut after 64 bytes.
    const std::string syntax = "Invalid JSON data: ";
    struct Case {
        const char* name;
        std::string head, unit, tail;  // the file: head, then `unit` up to 60 MiB, then tail
        std::string error;             // the whole error, or with `quoted` its start
        std::string quoted;            // the excerpt that ends the error
    };
    // In the unterminated label the opening quote counts towards the 64 quoted bytes, which leaves
    // room for 63 letters.
    const Case cases[] = {
        {"only '['", "", "[", "", "Expected JSON object for a record, found '['", ""},
        {"'[' in a map value", R"({"label": "x", "cores": {"k": )", "[", "",
         "Expected JSON object for a record, found '['", ""},
        {"array for the label", R"({"label": [)", "0,", "0]}", "Expected JSON string, found '['", ""},
        {"long label before a wrong value", R"({"label": ")", "a", R"(", "cores": []})",
         "Expected JSON map, found '['", ""},
        {"long field name", R"({")", "a", R"(": 1})",
         "Incorrect field: expected \"label\" of ConfigFileInfo, found field \"" + std::string(64, 'a') +
             "...\"",
         ""},
        {"unterminated label", R"({"label": ")", "a", "", syntax, "'\"" + std::string(63, 'a') + "...'"},
        {"long number", R"({"label": )", "1", "}", syntax, "'" + std::string(64, '1') + "...'"},
        // The report quotes the white space before the bad token, each control character as 8 bytes.
        {"newlines before a bad token", "", "\n", "x", syntax, "'" + repeat("<U+000A>", 8) + "...'"},
        {"tabs before a bad token", "", "\t", "x", syntax, "'" + repeat("<U+0009>", 8) + "...'"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        dir.write("configfiles.avsc", test_support::read_file(std::string(CONFIG_DIR) + "/configfiles.avsc"));
        {
            // Written piece by piece: the test's own memory counts in the child's peak until it execs.
            std::ofstream file(dir.file("configfiles.json"), std::ios::binary);
            file << c.head;
            // Counts the whole units that fit between head and tail. For the label array that is
            // (62914560 - 11 - 3) / 2 = 31457273 repetitions of "0,". The division rounds down, so
            // the file never exceeds the intended size.
            const size_t units = (size - c.head.size() - c.tail.size()) / c.unit.size();
            // Up to 64 KiB of whole units, 32768 of them for the two-byte unit, so that a piece
            // never ends inside a unit.
            const std::string piece = repeat(c.unit, 65536 / c.unit.size());
            for (size_t written = 0; written < units; written += 65536 / c.unit.size()) {
                // The last piece is cut to what is left: the label array needs 959 full pieces and
                // then 32761 units, which is 65522 bytes.
                file.write(piece.data(), std::min(piece.size(), (units - written) * c.unit.size()));
            }
            // The stream closes at the end of this block, which flushes the complete file before
            // the child is started.
            file << c.tail;
        }
        const ProcessResult r = run_in(dir.path(), START_UP_PROBE, {"load_index"});
        EXPECT_TRUE(r.exited) << c.name << " signal " << r.signal;
        EXPECT_EQ(r.exit_status, 2) << c.name;
        // Without an excerpt the whole report is known. Otherwise the middle holds the JSON
        // parser's own wording, which may differ between parser releases, so only the two ends are
        // compared.
        if (c.quoted.empty()) {
            EXPECT_EQ(r.out, index_report(c.error)) << c.name;
        } else {
            const std::string whole = index_report(c.error);
            // Dropping the two newlines leaves the report up to "Invalid JSON data: ", where the
            // parser's words begin; the newlines go behind the excerpt instead.
            const std::string start = whole.substr(0, whole.size() - 2), end = c.quoted + "\n\n";
            // Searching backwards from position 0 can match only at the very start, which makes
            // this a prefix test.
            EXPECT_EQ(r.out.rfind(start, 0), 0u) << c.name << "\n" << r.out;
            // The length is checked first because the subtraction is unsigned and would wrap for
            // an output shorter than the ending.
            EXPECT_TRUE(r.out.size() >= end.size() &&
                        r.out.compare(r.out.size() - end.size(), end.size(), end) == 0)
                << c.name << "\n"
                << r.out;
        }
        // The peak covers the child's whole life, so it would also show extra copies of the file
        // made while building the report.
        EXPECT_LT(r.max_rss_kb, bound_kb) << c.name;
    }
}

TEST(ConfigIndex, DriverWithoutPlatformEndsByStarvation) {
    TempDir dir;
    // The driver initialises the library, so a loadable index is needed even though there is no
    // platform to simulate.
    copy_shipped_index(dir);
    ProcessResult r = run_probe(dir, {"driver_without_platform"});
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exit_status, 0);
    // Starvation under the run-to-time policy advances to the end of the requested period; the wall clock may
    // cross one second boundary.
    const std::regex expected(
        "Starting simulation\\.\n\nSimulation has ended @1\\.84467e\\+07 s\nSimulation wall clock time: [01] "
        "seconds\\.\n\nSystemC: simulation stopped by user\\.\n");
    // The whole output must match. The end time corresponds to 2^64 ticks of SystemC's default 1
    // ps resolution, about 1.84467e+07 s.
    EXPECT_TRUE(std::regex_match(r.out, expected)) << r.out;
    EXPECT_TRUE(dir.exists("log.txt"));
}

TEST(ConfigIndex, DuplicateKeysLaterWinsAndEmptyMapsLoad) {
    TempDir dir;
    // The entries are given as raw JSON text so that the key "m" can appear twice, with "n" in
    // between.
    test_support::write_index_files(
        dir.path(),
        test_support::index_json_with({{"modules",
                                        "\"m\": {\"file\": \"a.json\", \"schema\": \"a.avsc\"}, "
                                        "\"n\": {\"file\": \"n.json\", \"schema\": \"n.avsc\"}, "
                                        "\"m\": {\"file\": \"b.json\", \"schema\": \"b.avsc\"}"}}));
    ProcessResult r = run_probe(dir, {"load_index"});
    EXPECT_EQ(r.exit_status, 0) << r.out;
    // The second "m" replaces the first entirely, file and schema alike, and the two remaining
    // modules are listed in key order. The zero counts come from maps that hold no entries.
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
    // The number after the value is the symbol's position in the schema, counted from 0: NS is 2
    // and US is 3. SystemC prints 2.5 us as 2500 ns, in the largest unit that gives a whole
    // number. MIN is 6, one past SEC, and ends the process with status 2 before the probe prints
    // anything.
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
        ProcessResult r = run_probe(dir, {"load_clock", "clock.json", "clock.avsc"});
        EXPECT_EQ(r.exit_status, c.status) << c.data;
        EXPECT_EQ(r.out, c.out) << c.data;
    }
}

// Counts two lines for each way of ending: the exit handler's message and the module's
// end-of-simulation callback. Together they show whether the handler acted and whether a live
// module was still told about the end.
TEST(ExitHandler, Scenarios) {
    const std::string handler_line = "SystemC: simulation stopped by user.\n";
    struct Case {
        const char* name;
        int status;
        unsigned handler_lines;
        unsigned end_callbacks;
    };
    const Case cases[] = {
        {"exit_elaboration", 3, 0, 0},  // not ready to simulate: silent
        {"stop", 0, 0, 1},              // the kernel ended the run itself
        {"starvation", 0, 1, 0},        // modules already gone when the handler runs
        {"exit_during_run", 4, 1, 1},   // the live module's callback still runs
    };
    for (const Case& c : cases) {
        TempDir dir;
        // The probe initialises the library ahead of these cases, and without a loadable index it
        // would end with status 2 instead of the expected one.
        copy_shipped_index(dir);
        ProcessResult r = run_probe(dir, {c.name});
        EXPECT_TRUE(r.exited) << c.name;
        EXPECT_EQ(r.exit_status, c.status) << c.name << "\n" << r.out;
        EXPECT_EQ(count_of(r.out, handler_line), c.handler_lines) << c.name << "\n" << r.out;
        EXPECT_EQ(count_of(r.out, "end_of_simulation of a\n"), c.end_callbacks) << c.name << "\n" << r.out;
        // Only exit_during_run expects both lines. There the handler's message must come first,
        // because it is the handler's stop that leads to the callback.
        if (c.handler_lines == 1 && c.end_callbacks == 1) {
            EXPECT_LT(r.out.find(handler_line), r.out.find("end_of_simulation of a")) << r.out;
        }
    }
}
