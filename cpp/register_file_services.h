#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "cpp/register_read_if.h"
#include "cpp/register_write_if.h"

// The register store shared by the software (through the register adapter) and the hardware modules.
// Registers come into being when first written and are never removed.
class register_file_services : public register_read_if, public register_write_if {
public:
    explicit register_file_services(const std::string& name);

    // A register never written reads 0 and is reported (whatever the verbose settings); it is not created.
    // Both operations accept the source id without using it and answer 0.
    uint8_t RegisterRead(uint32_t source_id, uint32_t register_id, uint32_t* value) override;
    uint8_t RegisterWrite(uint32_t source_id, uint32_t register_id, const uint32_t* value) override;

    bool has_id(uint32_t register_id) const;

private:
    std::string name;
    std::map<uint32_t, uint32_t> registers;
};
