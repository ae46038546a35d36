#include "cpp/iss_services.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "cpp/OmbrixDisplayImpl.h"
#include "cpp/OmbrixISSUtility.h"
#include "cpp/OmbrixIoUtility.h"
#include "src/hw/src/json/headers/ConfigFileUtils.h"

namespace {

const char* const kSource = "cpp/iss_services";

// The index entry of `key`, or null.
const ConfigFile* find_entry(const std::map<std::string, ConfigFile>& map, const std::string& key) {
    auto entry = map.find(key);
    return entry == map.end() ? nullptr : &entry->second;
}

}  // namespace

std::string buildCoreName(const char* processor, unsigned core) {
    return std::string(processor) + ".core" + std::to_string(core);
}

iss_services::iss_services(const std::string& processor_name, bool verbose)
    : name(processor_name), verbose(verbose) {
    const std::string::size_type at = name.find("_services");
    if (at != std::string::npos) name.erase(at, 9);
}

ProcessorMemories iss_services::loadProcessorMemories() const {
    const std::string key = name + ".memories";
    const ConfigFile* entry = find_entry(configFileInfo.processor_memories, key);
    if (entry == nullptr) {
        OmbrixPrintError(kSource, 78, name.c_str(), "Cannot find processor memories' configuration file\n");
        exit(2);
    }
    return loadFromJsonFile<ProcessorMemories>(entry->file, entry->schema);
}

ProcessorDebugging iss_services::loadProcessorDebugging() const {
    const std::string key = name + ".debug";
    const ConfigFile* entry = find_entry(configFileInfo.processor_debugging, key);
    if (entry == nullptr) {
        OmbrixPrintError(kSource, 99, name.c_str(), "Cannot find processor debugging's configuration file\n");
        exit(2);
    }
    return loadFromJsonFile<ProcessorDebugging>(entry->file, entry->schema);
}

CompiledCoreInfo iss_services::loadCompiledCoreInformation(unsigned core) const {
    const std::string key = buildCoreName(name.c_str(), core);
    const ConfigFile* entry = find_entry(configFileInfo.compiled_cores, key);
    if (entry == nullptr) {
        OmbrixPrintError(kSource, 124, name.c_str(),
                         "Could not find configuration file for compiled core %s\n.", key.c_str());
        exit(2);
    }
    return loadFromJsonFile<CompiledCoreInfo>(entry->file, entry->schema);
}

CoreInfo iss_services::loadCoreInformation(unsigned core) const {
    const std::string key = buildCoreName(name.c_str(), core);
    const ConfigFile* entry = find_entry(configFileInfo.cores, key);
    if (entry == nullptr) {
        OmbrixPrintError(kSource, 155, name.c_str(), "Could not find configuration file for core %s",
                         key.c_str());
        exit(2);
    }
    return loadFromJsonFile<CoreInfo>(entry->file, entry->schema);
}

CPUCachesInfo iss_services::loadCPUCacheInformation() const {
    const std::string key = name + ".cpucache";
    const ConfigFile* entry = find_entry(configFileInfo.cpu_caches, key);
    if (entry == nullptr) {
        OmbrixPrintError(kSource, 176, name.c_str(), "Cannot find processor cpucache's configuration file\n");
        exit(2);
    }
    return loadFromJsonFile<CPUCachesInfo>(entry->file, entry->schema);
}

address_range iss_services::getInstructionaddress_range() const {
    const Address memory = loadProcessorMemories().instruction_memory;
    return address_range{static_cast<uint32_t>(memory.low), static_cast<uint32_t>(memory.high)};
}

address_range iss_services::getDataaddress_range() const {
    const Address memory = loadProcessorMemories().data_memory;
    return address_range{static_cast<uint32_t>(memory.low), static_cast<uint32_t>(memory.high)};
}

std::string iss_services::getDebugReadyFilename() const { return loadProcessorDebugging().debug_ready_file; }

void iss_services::notifyDebugReady() const {
    FILE* file = openFileOrExit(name, getDebugReadyFilename(), "w");
    fclose(file);
}

std::string iss_services::getApplicationFilename(unsigned core) const {
    return loadCompiledCoreInformation(core).application.program_file;
}

std::string iss_services::getBootloaderFilename(unsigned core) const {
    const CompiledCoreInfo info = loadCompiledCoreInformation(core);
    if (info.bootloader.is_null()) return std::string();
    return info.bootloader.get_BinaryInfo().program_file;
}

void iss_services::validateFilename(const std::string& file) const {
    if (file.empty()) {
        OmbrixPrintError(kSource, 28, name.c_str(), "ISS : No file\n");
        exit(1);
    }
    if (verbose) OmbrixPrintVerbose(name.c_str(), "ISS : Using binary file: %s \n", file.c_str());
}

void iss_services::load_program_into_memory(IDebuggable* memory, int core, bool swap) const {
    std::string file = getBootloaderFilename(static_cast<unsigned>(core));
    if (file.empty()) file = getApplicationFilename(static_cast<unsigned>(core));
    validateFilename(file);
    uint32_t entry = 0;
    uint32_t lowest = 0;
    uint32_t highest = 0;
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
