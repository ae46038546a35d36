#pragma once

#include <systemc>

// Lets a thread outside the simulation kernel end the run: request() may be called from any thread, and the
// kernel's thread then calls sc_stop in an evaluation phase. The stop is not made in the update phase itself:
// the update phase of the kernel's initialisation runs before the simulation has started, and a stop made
// there makes sc_start return without ending the simulation (no end-of-simulation callbacks). Must be created
// during elaboration, like every primitive channel.
class async_stop_request : public sc_core::sc_prim_channel {
public:
    explicit async_stop_request(const char* name);

    void request();

protected:
    void update() override;

private:
    sc_core::sc_event m_stop_event;
};

// The stop of a run asked from outside the kernel (the stop file, a signal): wakes every thread that waits
// for the global stop, then has the kernel's thread end the run through `kernel_stop`. Any thread.
void request_outside_stop(async_stop_request& kernel_stop);
