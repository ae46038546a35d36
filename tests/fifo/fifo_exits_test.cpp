// How the FIFO components end a run when their configuration is missing or unusable: each case runs the
// probe in a fresh directory and checks its status and output.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/fifo/fifo_records.h"
#include "tests/support/config_index.h"
#include "tests/support/scenario.h"
#include "tests/support/temp_dir.h"

namespace {

using fifo_records::clock_ns;
using fifo_records::kEdge;
using fifo_records::kLevel;
using test_support::schema_path;

std::string error(const std::string& name, const std::string& source, int line, const std::string& message) {
    return "\nOmbrixLib Error  : [" + name + "](" + source + ":" + std::to_string(line) + ")\n" + message +
           "\n";
}

test_support::ProcessResult run_probe(const test_support::TempDir& dir,
                                      const test_support::ConfigIndex& index, const std::string& component) {
    return test_support::run_scenario(dir, index, FIFO_PROBE, {component});
}

bool starts_with(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

// A FIFO module without its entry reports, the run ends at its start through the ordinary stop, and the
// netlist's bindings of its exports still elaborate.
TEST(FifoExits, ModuleWithoutConfiguration) {
    struct Case {
        const char* component;
        std::string report;
    };
    const Case cases[] = {
        {"msa_fifo_read", error("msa_fifo_read0", "cpp/msa_fifo_read_services", 30,
                                "Cannot find msa fifo read configuration file\n")},
        {"msa_fifo_write", error("msa_fifo_write0", "cpp/msa_fifo_write_services", 30,
                                 "Cannot find msa fifo write configuration file\n")},
        {"processor_fifo", error("processor_fifo2", "cpp/processor_fifo_services", 29,
                                 "Cannot find processor fifo configuration file\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.component);
        test_support::TempDir dir;
        const test_support::ProcessResult r = run_probe(dir, test_support::ConfigIndex(), c.component);
        ASSERT_TRUE(r.exited) << r.err;
        EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
        EXPECT_TRUE(starts_with(r.out, c.report)) << r.out;
        EXPECT_NE(r.out.find("ended at 0 s\n"), std::string::npos) << r.out;
        EXPECT_EQ(r.err.find("Error"), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find("E120"), std::string::npos) << r.out;
    }
}

// Records that cannot drive a FIFO are refused when they are read, like any undecodable record: the report
// names both files and the process ends with code 2 before the simulation starts.
TEST(FifoExits, UnusableRecords) {
    struct Case {
        const char* what;
        const char* component;
        std::string record;
        std::string reason;
        bool custom_schema;  // a schema with a third trigger symbol, to reach index 2
    };
    const Case cases[] = {
        {"negative latency", "msa_fifo_read", fifo_records::msa_fifo(kEdge, clock_ns(10), clock_ns(10), -1),
         "latency is -1; it must be 0 or more", false},
        {"zero read clock", "msa_fifo_write", fifo_records::msa_fifo(kLevel, clock_ns(0), clock_ns(10), 1),
         "read_clock is 0.000000; a clock period must be a positive finite value", false},
        {"negative write clock", "msa_fifo_read",
         fifo_records::msa_fifo(kLevel, clock_ns(10), clock_ns(-5), 1),
         "write_clock is -5.000000; a clock period must be a positive finite value", false},
        {"trigger index 2", "msa_fifo_read", fifo_records::msa_fifo("PULSE", clock_ns(10), clock_ns(10), 1),
         "enum value 2 is out of bound for TriggerType and cannot be decoded", true},
        {"processor FIFO, negative latency", "processor_fifo",
         fifo_records::processor_fifo(kLevel, kEdge, clock_ns(10), clock_ns(10), -3),
         "latency is -3; it must be 0 or more", false},
        {"processor FIFO, zero write clock", "processor_fifo",
         fifo_records::processor_fifo(kLevel, kEdge, clock_ns(10), clock_ns(0), 0),
         "write_clock is 0.000000; a clock period must be a positive finite value", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test_support::TempDir dir;
        const bool processor = std::string(c.component) == "processor_fifo";
        const std::string key = processor ? "processor_fifo2" : std::string(c.component) + "0";
        std::string schema =
            schema_path(processor ? "ProcessorFifo.avsc" : "ModuleSlaveAdapterFIFOInfo.avsc");
        if (c.custom_schema) {
            std::string text = test_support::read_file(schema);
            const std::string symbols = "[\"EDGE_TRIGGER\", \"LEVEL_TRIGGER\"]";
            const size_t at = text.find(symbols);
            ASSERT_NE(at, std::string::npos);
            text.replace(at, symbols.size(), "[\"EDGE_TRIGGER\", \"LEVEL_TRIGGER\", \"PULSE\"]");
            schema = dir.file("three_triggers.avsc");
            dir.write("three_triggers.avsc", text);
        }
        dir.write("fifo.json", c.record);
        test_support::ConfigIndex index;
        index.add(processor ? "processor_fifos" : "msa_fifos", key, dir.file("fifo.json"), schema);
        const test_support::ProcessResult r = run_probe(dir, index, c.component);
        ASSERT_TRUE(r.exited) << r.err;
        EXPECT_EQ(r.exit_status, 2) << r.out << r.err;
        EXPECT_EQ(r.out,
                  error("ConfigFileUtils", "src/hw/src/json/headers/ConfigFileUtils", 34,
                        "Could not load config info from file '" + dir.file("fifo.json") + "' with schema '" +
                            schema + "'. The operation failed with error: " + c.reason + "\n"));
    }
}

// The adapter without its entry ends the process while the platform is built; with an entry but no FIFO it
// ends at the first access. Both with exit code -1 and a plain message without line end.
TEST(FifoExits, ProcessorFifoAdapter) {
    {
        SCOPED_TRACE("no entry");
        test_support::TempDir dir;
        const test_support::ProcessResult r =
            run_probe(dir, test_support::ConfigIndex(), "processor_fifo_adapter");
        ASSERT_TRUE(r.exited) << r.err;
        EXPECT_EQ(r.exit_status, 255);
        EXPECT_EQ(r.out, "Cannot find processor fifo adapter information for processor_fifo_adapter1");
    }
    {
        SCOPED_TRACE("no FIFO window");
        test_support::TempDir dir;
        dir.write("adapter.json", fifo_records::fifo_adapter({}));
        test_support::ConfigIndex index;
        index.add("processor_fifo_adapters", "processor_fifo_adapter1", dir.file("adapter.json"),
                  schema_path("ProcessorFifoAdapter.avsc"));
        index.add_address_range(dir, "processor_fifo_adapter1_range", 0xA4000000, 0xA4000FFF);
        const test_support::ProcessResult r = run_probe(dir, index, "processor_fifo_adapter");
        ASSERT_TRUE(r.exited) << r.err;
        EXPECT_EQ(r.exit_status, 255);
        // The exit handler then ends the simulation that was running.
        EXPECT_EQ(r.out,
                  "Cannot find fifo for processor_fifo_adapter1.processor_fifo_adapter1_services, address: "
                  "[0XA4000040], base: [0XA4000000], offset: [0X40]SystemC: simulation stopped by user.\n");
    }
}
