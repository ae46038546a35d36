// Runs one ISS services operation (argv[1]) for a processor (argv[2]) in the working directory's
// configuration and prints what it returned, so that tests can check results, exit codes and files from
// outside the process.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <systemc>

#include "cpp/OmbrixISSUtility.h"
#include "cpp/iss_services.h"
#include "cpp/ombrixlib.h"
#include "tests/processor/test_memory.h"

namespace {

void print_address(const char* label, const Address& a) {
    printf("%s=%" PRId64 ",%" PRId64 "\n", label, a.low, a.high);
}

void print_binary(const char* label, const BinaryInfo& b) {
    printf("%s.program_file=%s\n", label, b.program_file.c_str());
    if (b.optional_text.is_null()) {
        printf("%s.optional_text=null\n", label);
    } else {
        printf("%s.optional_text=%s\n", label, b.optional_text.get_string().c_str());
    }
    for (const auto& f : b.functions) {
        printf("%s.functions[%s]=%" PRId64 ":", label, f.first.c_str(), f.second.first_long);
        for (int64_t l : f.second.longs) printf(" %" PRId64, l);
        printf("\n");
    }
    for (const auto& v : b.variables) {
        printf("%s.variables[%s]=%" PRId64 ",%" PRId64 "\n", label, v.first.c_str(), v.second.first_long,
               v.second.second_long);
    }
}

unsigned core_argument(int argc, char* argv[]) {
    return argc > 3 ? static_cast<unsigned>(std::stoul(argv[3])) : 0;
}

bool flag_argument(int argc, char* argv[], int index) {
    return argc > index && std::string(argv[index]) == "1";
}

}  // namespace

int sc_main(int argc, char* argv[]) {
    if (argc < 3) return 64;
    const std::string op = argv[1];
    if (op == "flash") {
        // flash <path>: the loader alone, without configuration.
        iss_test::TestMemory memory;
        uint32_t entry = 0, lowest = 0, highest = 0;
        const int result = flashmemory(argv[2], "cpu0", &memory, entry, lowest, highest, false, false);
        printf("result=%d\n", result);
        return 0;
    }

    ombrixlib_initialize();
    const bool verbose = op == "validate" || op == "load" ? flag_argument(argc, argv, 4) : false;
    const iss_services iss(argv[2], verbose);
    if (op == "memories") {
        const ProcessorMemories m = iss.loadProcessorMemories();
        print_address("data_memory", m.data_memory);
        print_address("instruction_memory", m.instruction_memory);
    } else if (op == "ranges") {
        const address_range data = iss.getDataaddress_range();
        const address_range instruction = iss.getInstructionaddress_range();
        printf("data=0x%x-0x%x\n", static_cast<unsigned>(data.base), static_cast<unsigned>(data.high));
        printf("instruction=0x%x-0x%x\n", static_cast<unsigned>(instruction.base),
               static_cast<unsigned>(instruction.high));
    } else if (op == "debug") {
        printf("debug_ready_file=%s\n", iss.getDebugReadyFilename().c_str());
    } else if (op == "notify") {
        iss.notifyDebugReady();
        printf("notified\n");
    } else if (op == "caches") {
        for (const CPUCacheInfo& c : iss.loadCPUCacheInformation().caches) {
            printf("cache=%d,%d,%d,%d,%d,%d,%d,%d,%d,%d\n", c.first_int, static_cast<int>(c.cache_type),
                   static_cast<int>(c.flag), c.second_int, c.third_int, static_cast<int>(c.associativity),
                   static_cast<int>(c.replacement_policy), static_cast<int>(c.write_policy),
                   static_cast<int>(c.write_operation), c.fourth_int);
        }
        printf("end\n");
    } else if (op == "core") {
        const CoreInfo c = iss.loadCoreInformation(core_argument(argc, argv));
        printf("core=%d,%d,%d,%d\n", c.first_int, c.second_int, c.third_int, static_cast<int>(c.flag));
        for (const ModuleInfo& m : c.modules) printf("module=%d,%d\n", m.first_int, m.second_int);
        for (const std::string& n : c.names) printf("name=%s\n", n.c_str());
    } else if (op == "compiled") {
        const CompiledCoreInfo c = iss.loadCompiledCoreInformation(core_argument(argc, argv));
        print_binary("application", c.application);
        if (c.bootloader.is_null()) {
            printf("bootloader=null\n");
        } else {
            print_binary("bootloader", c.bootloader.get_BinaryInfo());
        }
    } else if (op == "app") {
        printf("application=[%s]\n", iss.getApplicationFilename(core_argument(argc, argv)).c_str());
    } else if (op == "boot") {
        printf("bootloader=[%s]\n", iss.getBootloaderFilename(core_argument(argc, argv)).c_str());
    } else if (op == "validate") {
        // validate <processor> <file> [verbose]
        iss.validateFilename(argv[3]);
        printf("valid\n");
    } else if (op == "load") {
        // load <processor> <core> [verbose] [swap] [memory size]: prints every write the memory received.
        iss_test::TestMemory memory(argc > 6 ? std::stoull(argv[6], nullptr, 0) : uint64_t{1} << 32);
        iss.load_program_into_memory(&memory, static_cast<int>(core_argument(argc, argv)),
                                     flag_argument(argc, argv, 5));
        for (const auto& w : memory.writes()) {
            printf("write 0x%x:", static_cast<unsigned>(w.address));
            for (uint8_t b : w.bytes) printf(" %02x", static_cast<unsigned>(b));
            printf("\n");
        }
    } else {
        return 64;
    }
    return 0;
}
