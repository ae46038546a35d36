#pragma once

#include <systemc>

// Lets a thread outside the simulation kernel end the run: request() may be called from any thread, and the
// kernel's thread calls sc_stop at its next update phase (at the start of the run when the request came
// during elaboration). Must be created during elaboration, like every primitive channel.
class async_stop_request : public sc_core::sc_prim_channel {
public:
    explicit async_stop_request(const char* name);

    void request();

protected:
    void update() override;
};
