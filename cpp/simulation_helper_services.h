#pragma once

#include <cstdint>
#include <systemc>
#include <tlm>

#include "cpp/abstract_slave.h"
#include "cpp/run_stop.h"

// Behaviour of the simulation helper. No access adds to the delay or waits.
class simulation_helper_services : public abstract_slave {
public:
    enum register_offset : uint32_t {
        STOP = 0x0,        // write: stop the simulation, the data word is the exit code
        PRINT = 0x4,       // write: print the data bytes as text
        PRINT_MUTEX = 0x8  // read: try to take the print lock (0 taken now, 1 already taken); write: release
    };

    simulation_helper_services(const sc_core::sc_module_name& name, unsigned int id, double period,
                               sc_core::sc_time_unit unit, bool verbose);

    void access(tlm::tlm_generic_payload& payload, sc_core::sc_time& delay) override;
    virtual void read(tlm::tlm_generic_payload& payload, sc_core::sc_time& delay);
    virtual void write(tlm::tlm_generic_payload& payload, sc_core::sc_time& delay);

    static bool trylock_print_mutex();
    static void unlock_print_mutex();
    // Reports the code and ends the run as requested: the code does not become the process's exit status.
    void process_sw_stop_request(unsigned int code);

    // The lines of the helper's own reports of a lock read or a stop with fewer than 4 data bytes: each is
    // the line of its definition, just above the function that makes the report.
    struct report_lines {
        static const int short_lock_read;
        static const int short_stop;
    };

private:
    // One lock for every simulation helper of the process: it exists for the simulated software and guards
    // nothing in the simulator. 0 free, 1 taken.
    static unsigned int m_print_mutex;
};
