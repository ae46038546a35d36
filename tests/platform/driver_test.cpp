// How each way of ending a run shows in the simulator's driver: the end report after a stop, a fatal report
// or an error report of a process, the last two with exit status 1; the process ending with status 1 and no
// end report for an error report while the platform is built or elaborated; a name already in use renamed
// without a report.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/support/empty_index.h"
#include "tests/support/process_runner.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text.h"

namespace {

const char* const kEndReport = "\nSimulation has ended @5e-09 s\nSimulation wall clock time: ";
const char* const kExitHandler = "SystemC: simulation stopped by user.";

TEST(Driver, WaysARunEnds) {
    struct Case {
        const char* name;
        int exit_status;
        const char* report;                // text of the kernel's report; null: none
        unsigned report_shown;             // times it is displayed
        std::vector<std::string> ordered;  // appear on standard output in this order
        std::vector<std::string> absent;
    };
    const std::string both_ended = "end_of_simulation of actor\nend_of_simulation of actor_";
    // In reverse order of creation, also when an exception leaves sc_main.
    const std::string destroyed = " destroyed\nactor destroyed\n";
    const Case cases[] = {
        {"stop_in_process",
         0,
         nullptr,
         0,
         {"Starting simulation.\n", both_ended, kEndReport, destroyed},
         {"went on after its action", kExitHandler}},
        {"fatal_in_process",
         1,
         "fatal report of a process",
         1,
         {"Starting simulation.\n", "fatal report of a process", both_ended, kEndReport, destroyed},
         {"went on after its action", kExitHandler}},
        // Thrown from the process and caught by the kernel: the run ends as after any stop.
        {"error_in_process",
         1,
         "error raised by a process",
         1,
         {"Starting simulation.\n", "error raised by a process", both_ended, kEndReport, destroyed},
         {"went on after its action", kExitHandler}},
        // Thrown outside every process: it leaves sc_main, destroying the platform on its way; the kernel's
        // entry displays it once more.
        {"error_while_building",
         1,
         "error raised while building",
         2,
         {"error raised while building", destroyed},
         {"Starting simulation.", "Simulation has ended", "end_of_simulation of", kExitHandler}},
        {"error_in_elaboration",
         1,
         "error raised in elaboration",
         2,
         {"Starting simulation.\n", "error raised in elaboration", destroyed},
         {"Simulation has ended", "end_of_simulation of", kExitHandler}},
    };
    for (const Case& c : cases) {
        test_support::TempDir dir;
        test_support::write_index_files(dir.path(), test_support::empty_index_json());
        const test_support::ProcessResult r = test_support::run_in(dir.path(), DRIVER_PROBE, {c.name});
        const std::string all = r.out + r.err;
        EXPECT_TRUE(r.exited) << c.name;
        EXPECT_EQ(r.exit_status, c.exit_status) << c.name << ":\n" << all;
        if (c.report != nullptr) {
            EXPECT_EQ(test_support::count_of(all, c.report), c.report_shown) << c.name << ":\n" << all;
        }
        size_t at = 0;
        for (const std::string& part : c.ordered) {
            const size_t found = r.out.find(part, at);
            EXPECT_NE(found, std::string::npos) << c.name << ": \"" << part << "\" in order in:\n" << r.out;
            if (found != std::string::npos) at = found + part.size();
        }
        for (const std::string& part : c.absent) {
            EXPECT_EQ(all.find(part), std::string::npos) << c.name << ": \"" << part << "\" in:\n" << all;
        }

        // The second module took a name already in use: renamed, and no report about it.
        std::smatch names;
        ASSERT_TRUE(std::regex_search(r.out, names, std::regex("modules actor (\\S+)\n"))) << c.name;
        EXPECT_NE(names[1].str(), "actor") << c.name;
        EXPECT_EQ(names[1].str().rfind("actor", 0), 0u) << c.name;
        EXPECT_EQ(all.find("already exists"), std::string::npos) << c.name;
    }
}

// log.txt receives the traces of the run; when it cannot be opened the run goes on with the console alone.
TEST(Driver, LogFile) {
    for (const bool writable : {true, false}) {
        test_support::TempDir dir;
        test_support::write_index_files(dir.path(), test_support::empty_index_json());
        if (!writable) {
            ASSERT_EQ(mkdir(dir.file("log.txt").c_str(), 0700), 0);
        }
        const test_support::ProcessResult r =
            test_support::run_in(dir.path(), DRIVER_PROBE, {"stop_in_process"});
        EXPECT_TRUE(r.exited) << writable;
        EXPECT_EQ(r.exit_status, 0) << writable << ":\n" << r.out << r.err;
        EXPECT_NE(r.out.find("actor acts\n"), std::string::npos) << writable << ":\n" << r.out;
        EXPECT_NE(r.out.find(kEndReport), std::string::npos) << writable << ":\n" << r.out;
        if (writable) {
            EXPECT_EQ(dir.read("log.txt"), "actor acts\n");
        }
    }
}

}  // namespace
