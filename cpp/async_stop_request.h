#pragma once

#include <systemc>

// Lets a thread outside the simulation kernel end the run (the stop file, a signal): request() may be called
// from any thread. It records the stop as requested (cpp/run_stop.h), releases at once every thread that
// waits on the processor peer (the global stop), which also wakes the processor's SystemC thread where it
// holds the kernel, and has the kernel's thread call sc_stop in an evaluation phase. The stop is not made in
// the update phase itself: the update phase of the kernel's initialisation runs before the simulation has
// started, and a stop made there makes sc_start return without ending the simulation (no end-of-simulation
// callbacks). Must be created during elaboration, like every primitive channel.
class async_stop_request : public sc_core::sc_prim_channel {
public:
    explicit async_stop_request(const char* name);

    void request();

protected:
    void update() override;

private:
    sc_core::sc_event m_stop_event;
};

