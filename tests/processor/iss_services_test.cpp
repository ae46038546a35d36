#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "cpp/OmbrixISSUtility.h"
#include "tests/processor/elf_fixtures.h"
#include "tests/support/config_index.h"
#include "tests/support/process_runner.h"
#include "tests/support/scenario.h"
#include "tests/support/temp_dir.h"

using test_support::ConfigIndex;
using test_support::ProcessResult;
using test_support::schema_path;
using test_support::TempDir;

namespace {

ProcessResult run_probe(const TempDir& dir, const ConfigIndex& index, const std::vector<std::string>& args) {
    return test_support::run_scenario(dir, index, ISS_PROBE, args);
}

std::string error(const std::string& source, int line, const std::string& body,
                  const std::string& name = "cpu0") {
    return "\nOmbrixLib Error  : [" + name + "](" + source + ":" + std::to_string(line) + ")\n" + body + "\n";
}

std::string iss_error(int line, const std::string& body) { return error("cpp/iss_services", line, body); }

std::string load_error(const TempDir& dir, const std::string& file, const std::string& schema,
                       const std::string& what) {
    return error("src/hw/src/json/headers/ConfigFileUtils", 34,
                 "Could not load config info from file '" + dir.file(file) + "' with schema '" + schema +
                     "'. The operation failed with error: " + what + "\n",
                 "ConfigFileUtils");
}

const char* const kMemories =
    R"({"data_memory": {"low": 4096, "high": 8191},
        "instruction_memory": {"low": 4294967296, "high": 8589934591}})";

const char* const kCaches = R"({"caches": [
    {"first_int": 1, "cache_type": "CACHE_UNIFIED", "flag": true, "second_int": -2, "third_int": 3,
     "associativity": "ASSOCIATIVITY_FULL", "replacement_policy": "REPLACEMENT_PSEUDO_LRU",
     "write_policy": "WRITE_THROUGH", "write_operation": "WRITE_NO_ALLOCATE", "fourth_int": 2147483647},
    {"first_int": 0, "cache_type": "CACHE_INSTRUCTION", "flag": false, "second_int": 0, "third_int": 0,
     "associativity": "ASSOCIATIVITY_DIRECT_MAPPED", "replacement_policy": "REPLACEMENT_LRU",
     "write_policy": "WRITE_BACK", "write_operation": "WRITE_ALLOCATE", "fourth_int": -1}]})";

const char* const kCore = R"({"first_int": 7, "second_int": 8,
    "modules": [{"first_int": 1, "second_int": 2}, {"first_int": 3, "second_int": 4}],
    "names": ["alpha", "beta"], "third_int": 9, "flag": true})";

const char* const kCompiledNoBootloader = R"({"application": {"program_file": "app.bin",
        "optional_text": {"string": "note"},
        "functions": {"main": {"first_long": 4096, "longs": [1, 2, -3]}},
        "variables": {"counter": {"first_long": 8192, "second_long": 4}}},
    "bootloader": null})";

const char* const kCompiledWithBootloader = R"({"application": {"program_file": "app.bin",
        "optional_text": null, "functions": {}, "variables": {}},
    "bootloader": {"BinaryInfo": {"program_file": "boot.bin", "optional_text": null, "functions": {},
        "variables": {}}}})";

std::string compiled(const std::string& application, const std::string& bootloader) {
    const std::string empty = R"("optional_text": null, "functions": {}, "variables": {})";
    return "{\"application\": {\"program_file\": \"" + application + "\", " + empty + "}, \"bootloader\": " +
           (bootloader.empty()
                ? std::string("null")
                : "{\"BinaryInfo\": {\"program_file\": \"" + bootloader + "\", " + empty + "}}") +
           "}";
}

// Every record of one processor "cpu0", core 12, in the directory.
ConfigIndex write_all_records(const TempDir& dir,
                              const std::string& compiled_record = kCompiledNoBootloader) {
    dir.write("memories.json", kMemories);
    dir.write("debug.json", R"({"debug_ready_file": "ready"})");
    dir.write("caches.json", kCaches);
    dir.write("core.json", kCore);
    dir.write("compiled.json", compiled_record);
    ConfigIndex index;
    index.add("processor_memories", "cpu0.memories", "memories.json", schema_path("ProcessorMemories.avsc"))
        .add("processor_debugging", "cpu0.debug", "debug.json", schema_path("ProcessorDebugging.avsc"))
        .add("cpu_caches", "cpu0.cpucache", "caches.json", schema_path("CPUCachesInfo.avsc"))
        .add("cores", "cpu0.core12", "core.json", schema_path("CoreInfo.avsc"))
        .add("compiled_cores", "cpu0.core12", "compiled.json", schema_path("CompiledCoreInfo.avsc"));
    return index;
}

// A union of null, BinaryInfo and `count` records, each but the first with one field of the record before.
std::string record_chain_union(size_t count) {
    std::string schema = R"(["null", "BinaryInfo", {"type": "record", "name": "R0", "fields": []})";
    for (size_t i = 1; i < count; ++i) {
        schema += ", {\"type\": \"record\", \"name\": \"R" + std::to_string(i) +
                  "\", \"fields\": [{\"name\": \"f\", \"type\": \"R" + std::to_string(i - 1) + "\"}]}";
    }
    return schema + "]";
}

}  // namespace

TEST(IssServices, RecordsAndGetters) {
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    const Case cases[] = {
        {{"memories", "cpu0"}, "data_memory=4096,8191\ninstruction_memory=4294967296,8589934591\n"},
        // Cut to the low 32 bits: 0x100000000..0x1FFFFFFFF becomes 0..0xFFFFFFFF.
        {{"ranges", "cpu0"}, "data=0x1000-0x1fff\ninstruction=0x0-0xffffffff\n"},
        {{"debug", "cpu0"}, "debug_ready_file=ready\n"},
        {{"caches", "cpu0"}, "cache=1,2,1,-2,3,3,3,1,1,2147483647\ncache=0,0,0,0,0,0,0,0,0,-1\nend\n"},
        {{"core", "cpu0", "12"}, "core=7,8,9,1\nmodule=1,2\nmodule=3,4\nname=alpha\nname=beta\n"},
        {{"compiled", "cpu0", "12"},
         "application.program_file=app.bin\napplication.optional_text=note\n"
         "application.functions[main]=4096: 1 2 "
         "-3\napplication.variables[counter]=8192,4\nbootloader=null\n"},
        {{"app", "cpu0", "12"}, "application=[app.bin]\n"},
        {{"boot", "cpu0", "12"}, "bootloader=[]\n"},
        // The first "_services" of the name is dropped; the second one stays.
        {{"debug", "cpu_services0"}, "debug_ready_file=ready\n"},
        {{"validate", "cpu0", "prog.elf"}, "valid\n"},
        {{"validate", "cpu0", "prog.elf", "1"},
         "\nOmbrixLib Verbose: [cpu0]\nISS : Using binary file: prog.elf \n\nvalid\n"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const ConfigIndex index = write_all_records(dir);
        const ProcessResult r = run_probe(dir, index, c.args);
        EXPECT_EQ(r.exit_status, 0) << c.args[0] << "\n" << r.out;
        EXPECT_EQ(r.out, c.out) << c.args[0];
    }

    TempDir dir;
    const ConfigIndex index = write_all_records(dir, kCompiledWithBootloader);
    ProcessResult r = run_probe(dir, index, {"compiled", "cpu0", "12"});
    EXPECT_EQ(r.out,
              "application.program_file=app.bin\napplication.optional_text=null\n"
              "bootloader.program_file=boot.bin\nbootloader.optional_text=null\n");
    r = run_probe(dir, index, {"boot", "cpu0", "12"});
    EXPECT_EQ(r.out, "bootloader=[boot.bin]\n");

    dir.write("caches.json", R"({"caches": []})");
    r = run_probe(dir, index, {"caches", "cpu0"});
    EXPECT_EQ(r.out, "end\n");
}

TEST(IssServices, ServicesNameLosesOnlyItsFirstServices) {
    TempDir dir;
    ConfigIndex index;
    index.add("processor_debugging", "cpu_services0.debug", "debug.json",
              schema_path("ProcessorDebugging.avsc"));
    dir.write("debug.json", R"({"debug_ready_file": "twice"})");
    ProcessResult r = run_probe(dir, index, {"debug", "cpu_services_services0"});
    EXPECT_EQ(r.exit_status, 0) << r.out;
    EXPECT_EQ(r.out, "debug_ready_file=twice\n");
    // Without "_services" the name is used as it is: "cpu_services0.debug" is not "cpu0.debug".
    r = run_probe(dir, index, {"debug", "cpu0"});
    EXPECT_EQ(r.exit_status, 2);
}

// A key missing from the index ends the process with exit code 2 and the operation's own report.
TEST(IssServices, MissingKeys) {
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    const std::string memories = iss_error(78, "Cannot find processor memories' configuration file\n");
    const std::string debugging = iss_error(99, "Cannot find processor debugging's configuration file\n");
    const std::string compiled_core =
        iss_error(124, "Could not find configuration file for compiled core cpu0.core12\n.");
    const Case cases[] = {
        {{"memories", "cpu0"}, memories},
        {{"ranges", "cpu0"}, memories},
        {{"debug", "cpu0"}, debugging},
        {{"notify", "cpu0"}, debugging},
        {{"caches", "cpu0"}, iss_error(176, "Cannot find processor cpucache's configuration file\n")},
        {{"core", "cpu0", "12"}, iss_error(155, "Could not find configuration file for core cpu0.core12")},
        {{"compiled", "cpu0", "12"}, compiled_core},
        {{"app", "cpu0", "12"}, compiled_core},
        {{"boot", "cpu0", "12"}, compiled_core},
        {{"load", "cpu0", "12"}, compiled_core},
        // Another core of a configured processor.
        {{"core", "cpu0", "1"}, iss_error(155, "Could not find configuration file for core cpu0.core1")},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const ProcessResult r = run_probe(dir, ConfigIndex(), c.args);
        EXPECT_TRUE(r.exited) << c.args[0];
        EXPECT_EQ(r.exit_status, 2) << c.args[0];
        EXPECT_EQ(r.out, c.out) << c.args[0];
    }

    // The two core maps are separate: a key in `cores` alone serves only the core record.
    TempDir dir;
    ConfigIndex index;
    index.add("cores", "cpu0.core12", "core.json", schema_path("CoreInfo.avsc"));
    dir.write("core.json", kCore);
    ProcessResult r = run_probe(dir, index, {"core", "cpu0", "12"});
    EXPECT_EQ(r.exit_status, 0) << r.out;
    r = run_probe(dir, index, {"compiled", "cpu0", "12"});
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(r.out, compiled_core);
}

TEST(IssServices, DebugReadyFile) {
    TempDir dir;
    const ConfigIndex index = write_all_records(dir);
    ProcessResult r = run_probe(dir, index, {"notify", "cpu0"});
    EXPECT_EQ(r.exit_status, 0) << r.out;
    ASSERT_TRUE(dir.exists("ready"));
    EXPECT_EQ(dir.read("ready"), "");

    // An existing file is truncated; twice leaves one empty file.
    dir.write("ready", "left over from an earlier run");
    r = run_probe(dir, index, {"notify", "cpu0"});
    EXPECT_EQ(r.exit_status, 0) << r.out;
    r = run_probe(dir, index, {"notify", "cpu0"});
    EXPECT_EQ(r.exit_status, 0) << r.out;
    EXPECT_EQ(dir.read("ready"), "");

    dir.write("debug.json", R"({"debug_ready_file": "no_such_dir/ready"})");
    r = run_probe(dir, index, {"notify", "cpu0"});
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(r.out, error("cpp/OmbrixIoUtility", 19, "Cannot open file named no_such_dir/ready"));
}

// Records whose data the readers refuse: the schema knows one enumeration symbol or union branch more than
// the reader, or a value has the wrong type.
TEST(IssServices, DecodeErrors) {
    struct Case {
        const char* label;
        const char* schema;    // shipped schema to alter
        std::string from, to;  // the alteration
        std::vector<std::string> args;
        const char* map;
        const char* key;
        std::string data;
        std::string what;
    };
    auto cache_with = [](const std::string& field, const std::string& symbol) {
        std::string data = kCaches;
        const std::string key = "\"" + field + "\": \"";
        const auto at = data.find(key) + key.size();
        data.replace(at, data.find('"', at) - at, symbol);
        return data;
    };
    const Case cases[] = {
        {"CacheType",
         "CPUCachesInfo.avsc",
         "\"CACHE_UNIFIED\"",
         "\"CACHE_UNIFIED\", \"EXTRA\"",
         {"caches", "cpu0"},
         "cpu_caches",
         "cpu0.cpucache",
         cache_with("cache_type", "EXTRA"),
         "enum value 3 is out of bound for CacheType and cannot be decoded"},
        {"Associativity",
         "CPUCachesInfo.avsc",
         "\"ASSOCIATIVITY_FULL\"",
         "\"ASSOCIATIVITY_FULL\", \"EXTRA\"",
         {"caches", "cpu0"},
         "cpu_caches",
         "cpu0.cpucache",
         cache_with("associativity", "EXTRA"),
         "enum value 4 is out of bound for Associativity and cannot be decoded"},
        {"ReplacementPolicy",
         "CPUCachesInfo.avsc",
         "\"REPLACEMENT_PSEUDO_LRU\"",
         "\"REPLACEMENT_PSEUDO_LRU\", \"EXTRA\"",
         {"caches", "cpu0"},
         "cpu_caches",
         "cpu0.cpucache",
         cache_with("replacement_policy", "EXTRA"),
         "enum value 4 is out of bound for ReplacementPolicy and cannot be decoded"},
        {"WritePolicy",
         "CPUCachesInfo.avsc",
         "\"WRITE_THROUGH\"",
         "\"WRITE_THROUGH\", \"EXTRA\"",
         {"caches", "cpu0"},
         "cpu_caches",
         "cpu0.cpucache",
         cache_with("write_policy", "EXTRA"),
         "enum value 2 is out of bound for WritePolicy and cannot be decoded"},
        {"WriteOperation",
         "CPUCachesInfo.avsc",
         "\"WRITE_NO_ALLOCATE\"",
         "\"WRITE_NO_ALLOCATE\", \"EXTRA\"",
         {"caches", "cpu0"},
         "cpu_caches",
         "cpu0.cpucache",
         cache_with("write_operation", "EXTRA"),
         "enum value 2 is out of bound for WriteOperation and cannot be decoded"},
        {"bootloader union",
         "CompiledCoreInfo.avsc",
         "[\"null\", \"BinaryInfo\"]",
         "[\"null\", \"BinaryInfo\", \"string\"]",
         {"compiled", "cpu0", "12"},
         "compiled_cores",
         "cpu0.core12",
         R"({"application": {"program_file": "a.bin", "optional_text": null, "functions": {}, "variables": {}},
             "bootloader": {"string": "boot.bin"}})",
         "Union index too big"},
        // 100000 records in the union, each with a field of the one before: the decoder once followed the
        // chain by recursion and overflowed the stack.
        {"bootloader union of a chain of records",
         "CompiledCoreInfo.avsc",
         "[\"null\", \"BinaryInfo\"]",
         record_chain_union(100000),
         {"compiled", "cpu0", "12"},
         "compiled_cores",
         "cpu0.core12",
         R"({"application": {"program_file": "a.bin", "optional_text": null, "functions": {}, "variables": {}},
             "bootloader": {"R99999": 5}})",
         "Expected JSON object for a record, found 5"},
        {"optional_text union",
         "CompiledCoreInfo.avsc",
         "[\"null\", \"string\"]",
         "[\"null\", \"string\", \"int\"]",
         {"compiled", "cpu0", "12"},
         "compiled_cores",
         "cpu0.core12",
         R"({"application": {"program_file": "a.bin", "optional_text": {"int": 3}, "functions": {},
             "variables": {}}, "bootloader": null})",
         "Union index too big"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        std::string schema = test_support::read_file(schema_path(c.schema));
        const auto at = schema.find(c.from);
        ASSERT_NE(at, std::string::npos) << c.label;
        schema.replace(at, c.from.size(), c.to);
        dir.write("altered.avsc", schema);
        ConfigIndex index;
        index.add(c.map, c.key, dir.file("record.json"), dir.file("altered.avsc"));
        dir.write("record.json", c.data);
        const ProcessResult r = run_probe(dir, index, c.args);
        EXPECT_EQ(r.exit_status, 2) << c.label << "\n" << r.out;
        EXPECT_EQ(r.out, load_error(dir, "record.json", dir.file("altered.avsc"), c.what)) << c.label;
    }

    // A value of the wrong type in the shipped schema's record.
    TempDir dir;
    ConfigIndex index;
    index.add("processor_memories", "cpu0.memories", dir.file("memories.json"),
              schema_path("ProcessorMemories.avsc"));
    dir.write("memories.json",
              R"({"data_memory": {"low": "zero", "high": 1}, "instruction_memory": {"low": 0, "high": 1}})");
    const ProcessResult r = run_probe(dir, index, {"memories", "cpu0"});
    EXPECT_EQ(r.exit_status, 2);
    const std::string report =
        "\nOmbrixLib Error  : [ConfigFileUtils](src/hw/src/json/headers/ConfigFileUtils:34)\n"
        "Could not load config info from file '" +
        dir.file("memories.json") + "'";
    EXPECT_EQ(r.out.rfind(report, 0), 0u) << r.out;
}

TEST(IssServices, LoadProgramIntoMemory) {
    struct Case {
        const char* label;
        std::string application, bootloader;
        std::vector<std::string> extra;  // verbose, swap, memory size
        int status;
        std::string out;
    };
    const auto refused_at = [](int line, const char* address) {
        return error("cpp/OmbrixISSUtility", line,
                     std::string("Cannot access memory @ 0x") + address +
                         ". Check that DebugModule is bound to this memory.\n") +
               iss_error(194, "Cannot flash the code in memory\n");
    };
    const std::string app_writes = "write 0x0: 01 02 03 04\n";
    const std::string flashed = "ISS: Code flashed in LMB BRAM from 0x0 to 0x";
    const Case cases[] = {
        {"application without bootloader", "app.bin", "", {}, 0, flashed + "4\n" + app_writes},
        {"bootloader instead of the application",
         "app.bin",
         "boot.bin",
         {},
         0,
         flashed + "8\nwrite 0x0: 0a 0b 0c 0d\nwrite 0x4: 0e 0f 00 00\n"},
        {"swapped", "app.bin", "", {"0", "1"}, 0, flashed + "4\nwrite 0x0: 04 03 02 01\n"},
        {"verbose",
         "app.bin",
         "",
         {"1"},
         0,
         "\nOmbrixLib Verbose: [cpu0]\nISS : Using binary file: app.bin \n\n" + flashed +
             "4\n\nOmbrixLib Verbose: [cpu0]\nFlashed embedded SW from address 0 to address 0X4 with entry "
             "point "
             "at address 0.\n\n" +
             app_writes},
        {"empty program name", "", "", {}, 1, iss_error(28, "ISS : No file\n")},
        // A failed load must not end the process as a success.
        {"invalid extension",
         "app.hex",
         "",
         {},
         1,
         error("cpp/OmbrixISSUtility", 70, "The file app.hex has an invalid binary extension\n") +
             iss_error(194, "Cannot flash the code in memory\n")},
        {"missing program file",
         "gone.bin",
         "",
         {},
         2,
         error("cpp/OmbrixIoUtility", 19, "Cannot open file named gone.bin")},
        // Programs partly outside a memory of 0x1002 bytes: refused before anything is written, at the first
        // address outside it.
        {"segment past the memory's end",
         "app.elf",
         "",
         {"0", "0", "0x1002"},
         1,
         refused_at(397, "00001002")},
        {"raw image past the memory's end",
         "app.bin",
         "",
         {"0", "0", "2"},
         1,
         refused_at(program_loader_report_lines::raw_write_refused, "00000002")},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const ConfigIndex index = write_all_records(dir, compiled(c.application, c.bootloader));
        dir.write("app.bin", "\x01\x02\x03\x04");
        dir.write("boot.bin", std::string("\x0a\x0b\x0c\x0d\x0e\x0f", 6));
        // Seven bytes at 0x1000.
        iss_test::build_program(
            dir, "app.elf", iss_test::ElfClass::elf32,
            "    .section .data,\"aw\"\n    .globl start\nstart:\n    .byte 1,2,3,4,5,6,7\n",
            "ENTRY(start)\nPHDRS { image PT_LOAD; }\n"
            "SECTIONS {\n  . = 0x1000;\n  .data : { *(.data) } :image\n}\n");
        std::vector<std::string> args = {"load", "cpu0", "12"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const ProcessResult r = run_probe(dir, index, args);
        EXPECT_TRUE(r.exited) << c.label;
        EXPECT_EQ(r.exit_status, c.status) << c.label << "\n" << r.out;
        EXPECT_EQ(r.out, c.out) << c.label;
    }
}

TEST(IssServices, UnopenableProgramFileEndsWithExit2) {
    TempDir dir;
    const ProcessResult r = run_probe(dir, ConfigIndex(), {"flash", "no_such_dir/prog.elf"});
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(r.out, error("cpp/OmbrixIoUtility", 19, "Cannot open file named no_such_dir/prog.elf"));
}
