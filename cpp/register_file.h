#pragma once

#include <memory>
#include <systemc>

#include "cpp/register_read_if.h"
#include "cpp/register_write_if.h"

class register_file_services;

// A store of 32-bit registers, reached by the hardware modules directly and by the software through the
// register adapter.
class register_file : public sc_core::sc_module {
public:
    sc_core::sc_export<register_write_if> register_write_export;
    sc_core::sc_export<register_read_if> register_read_export;

    explicit register_file(const sc_core::sc_module_name& name);
    ~register_file() override;

private:
    std::unique_ptr<register_file_services> store;
};
