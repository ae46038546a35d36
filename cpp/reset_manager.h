#pragma once

#include <memory>
#include <systemc>

class reset_manager_service;

// Drives the platform's reset line: high for the configured number of clock periods at the start of the run,
// low afterwards. Also watches for a file "sc_stop" in the working directory, whose appearance ends the run.
class reset_manager : public sc_core::sc_module {
public:
    sc_core::sc_out<bool> reset;

    reset_manager(const sc_core::sc_module_name& name, double period, sc_core::sc_time_unit unit,
                  bool verbose);
    ~reset_manager() override;

private:
    std::unique_ptr<reset_manager_service> services;
};
