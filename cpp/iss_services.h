#pragma once

#include <string>

#include "cpp/address_range.h"
#include "src/hw/src/json/headers/CPUCachesInfo.h"
#include "src/hw/src/json/headers/CompiledCoreInfo.h"
#include "src/hw/src/json/headers/CoreInfo.h"
#include "src/hw/src/json/headers/ProcessorDebugging.h"
#include "src/hw/src/json/headers/ProcessorMemories.h"

class IDebuggable;

// The configuration key of core `core` of `processor`: the name, ".core", the number in decimal.
std::string buildCoreName(const char* processor, unsigned core);

// A processor model's access to its configuration records. Nothing is kept: every call looks its key up in
// the configuration index and reads the record file again, so the operations belong to start-up and rare
// events. A key missing from the index ends the process (code 2), as does a record that cannot be read.
class iss_services {
public:
    // A processor name holding "_services" is looked up without its first occurrence.
    iss_services(const std::string& processor_name, bool verbose);
    virtual ~iss_services() = default;

    // Refuses an empty program file name (ends the process, code 1).
    virtual void validateFilename(const std::string& file) const;
    // The instruction and data memories, cut to 32 bits.
    virtual address_range getInstructionaddress_range() const;
    virtual address_range getDataaddress_range() const;

    ProcessorMemories loadProcessorMemories() const;
    ProcessorDebugging loadProcessorDebugging() const;
    CPUCachesInfo loadCPUCacheInformation() const;
    CoreInfo loadCoreInformation(unsigned core) const;
    CompiledCoreInfo loadCompiledCoreInformation(unsigned core) const;

    std::string getDebugReadyFilename() const;
    // Creates the debug-ready file empty (truncating it when it exists); its existence is the signal.
    void notifyDebugReady() const;
    std::string getApplicationFilename(unsigned core) const;
    // Empty when the core has no bootloader.
    std::string getBootloaderFilename(unsigned core) const;

    // Loads the core's bootloader, or its application when it has none, into `memory`. A load that fails
    // ends the process.
    void load_program_into_memory(IDebuggable* memory, int core, bool swap) const;

private:
    std::string name;
    bool verbose;
};
