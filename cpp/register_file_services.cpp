/*
 * Keeps the registers in a map keyed by register number, so space is taken only by those written.
 * No number is out of range.
 */
#include "cpp/register_file_services.h"

#include "cpp/OmbrixDisplayImpl.h"

register_file_services::register_file_services(const std::string& name) : name(name) {}

uint8_t register_file_services::RegisterRead(uint32_t /*source_id*/, uint32_t register_id, uint32_t* value) {
    // Uses find because operator[] would create the register, and has_id() would then report it as
    // written.
    const auto found = registers.find(register_id);
    if (found == registers.end()) {
        OmbrixPrintVerbose(name.c_str(), "Reading from an uninitialized register (register id=%d)\n",
                           static_cast<int>(register_id));
        *value = 0;
        // Still a success status, so the register adapter stores this 0 in the initiator's data.
        return 0;
    }
    *value = found->second;
    return 0;
}

uint8_t register_file_services::RegisterWrite(uint32_t /*source_id*/, uint32_t register_id,
                                              const uint32_t* value) {
    registers[register_id] = *value;
    return 0;
}

bool register_file_services::has_id(uint32_t register_id) const { return registers.count(register_id) != 0; }
