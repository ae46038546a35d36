/*
 * Finds a processor's configuration records by key and loads a core's program into memory. Each
 * loader builds its key from the stored name and ends the process if the record is absent. The
 * object caches no records, so the getters load theirs again on every call.
 * load_program_into_memory chains the steps: pick a file, check its name, flash it.
 */
#include "cpp/iss_services.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "cpp/OmbrixDisplayImpl.h"
#include "cpp/OmbrixISSUtility.h"
#include "cpp/OmbrixIoUtility.h"
#include "cpp/configuration_key.h"
#include "cpp/configuration_lookup.h"

namespace {

const char* const kSource = "cpp/iss_services";

// The record of `key`; without one, the report `missing` at `line` (a "%s" in it names the key) and exit
// code 2.
template <typename T>
T load_or_exit(const configuration_map& map, const std::string& key, const std::string& processor, int line,
               const char* missing) {
    // Checked first, so that a missing record ends in a report naming the processor instead of
    // reaching load_configuration.
    if (!has_configuration(map, key)) {
        // The key is passed even when the message has no "%s"; a printf-style format ignores the
        // surplus argument.
        OmbrixPrintError(kSource, line, processor.c_str(), missing, key.c_str());
        exit(2);
    }
    return load_configuration<T>(map, key);
}

}  // namespace

// For example, "cpu0" and core 1 give "cpu0.core1", the key under which both the core and the
// compiled core records are looked up.
std::string buildCoreName(const char* processor, unsigned core) {
    return std::string(processor) + ".core" + std::to_string(core);
}

// Keys are built from what configuration_key returns, not from the raw processor name, and the
// same string labels the reports.
iss_services::iss_services(const std::string& processor_name, bool verbose)
    : name(configuration_key(processor_name)), verbose(verbose) {}

ProcessorMemories iss_services::loadProcessorMemories() const {
    return load_or_exit<ProcessorMemories>(configFileInfo.processor_memories, name + ".memories", name, 78,
                                           "Cannot find processor memories' configuration file\n");
}

ProcessorDebugging iss_services::loadProcessorDebugging() const {
    return load_or_exit<ProcessorDebugging>(configFileInfo.processor_debugging, name + ".debug", name, 99,
                                            "Cannot find processor debugging's configuration file\n");
}

CompiledCoreInfo iss_services::loadCompiledCoreInformation(unsigned core) const {
    return load_or_exit<CompiledCoreInfo>(configFileInfo.compiled_cores, buildCoreName(name.c_str(), core),
                                          name, 124,
                                          "Could not find configuration file for compiled core %s\n.");
}

CoreInfo iss_services::loadCoreInformation(unsigned core) const {
    return load_or_exit<CoreInfo>(configFileInfo.cores, buildCoreName(name.c_str(), core), name, 155,
                                  "Could not find configuration file for core %s");
}

CPUCachesInfo iss_services::loadCPUCacheInformation() const {
    return load_or_exit<CPUCachesInfo>(configFileInfo.cpu_caches, name + ".cpucache", name, 176,
                                       "Cannot find processor cpucache's configuration file\n");
}

address_range iss_services::getInstructionaddress_range() const {
    // Copied by value, because the record returned by the load is a temporary that is gone after
    // this statement.
    const Address memory = loadProcessorMemories().instruction_memory;
    return address_range{static_cast<uint32_t>(memory.low), static_cast<uint32_t>(memory.high)};
}

address_range iss_services::getDataaddress_range() const {
    const Address memory = loadProcessorMemories().data_memory;
    return address_range{static_cast<uint32_t>(memory.low), static_cast<uint32_t>(memory.high)};
}

std::string iss_services::getDebugReadyFilename() const { return loadProcessorDebugging().debug_ready_file; }

void iss_services::notifyDebugReady() const {
    // Nothing is written: mode "w" creates the file or empties an existing one, and that alone is
    // the notification.
    FILE* file = openFileOrExit(name, getDebugReadyFilename(), "w");
    fclose(file);
}

std::string iss_services::getApplicationFilename(unsigned core) const {
    return loadCompiledCoreInformation(core).application.program_file;
}

std::string iss_services::getBootloaderFilename(unsigned core) const {
    const CompiledCoreInfo info = loadCompiledCoreInformation(core);
    // The bootloader is optional, so the null test has to precede get_BinaryInfo; the empty string
    // tells the caller that there is none.
    if (info.bootloader.is_null()) return std::string();
    return info.bootloader.get_BinaryInfo().program_file;
}

void iss_services::validateFilename(const std::string& file) const {
    // An empty name ends the run with code 1, whereas a missing record ends it with code 2.
    if (file.empty()) {
        OmbrixPrintError(kSource, 28, name.c_str(), "ISS : No file\n");
        exit(1);
    }
    if (verbose) OmbrixPrintVerbose(name.c_str(), "ISS : Using binary file: %s \n", file.c_str());
}

void iss_services::load_program_into_memory(IDebuggable* memory, int core, bool swap) const {
    std::string file = getBootloaderFilename(static_cast<unsigned>(core));
    // A bootloader takes precedence. The application is the fallback both when the record has no
    // bootloader and when the bootloader's program_file is empty.
    if (file.empty()) file = getApplicationFilename(static_cast<unsigned>(core));
    validateFilename(file);
    uint32_t entry = 0;
    uint32_t lowest = 0;
    uint32_t highest = 0;
    // The three addresses are passed to be filled in; here they serve only the verbose report, so
    // the caller does not get the entry point.
    if (!flashmemory(file.c_str(), name.c_str(), memory, entry, lowest, highest, swap, verbose)) {
        OmbrixPrintError(kSource, 194, name.c_str(), "Cannot flash the code in memory\n");
        // A failed load must not look like a clean end to whoever started the simulator.
        exit(1);
    }
    if (verbose) {
        OmbrixPrintVerbose(name.c_str(),
                           "Flashed embedded SW from address %#X to address %#X with entry point at address "
                           "%#X.\n",
                           static_cast<unsigned>(lowest), static_cast<unsigned>(highest),
                           static_cast<unsigned>(entry));
    }
}
