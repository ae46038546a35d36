/*
 * Hands out process-wide channels and an event, each built on first use and then shared by later
 * callers.
 */
#include "cpp/sc_constants.h"

// Deliberately leaked: see the header.

sc_core::sc_signal<bool>& alwaysLow() {
    static sc_core::sc_signal<bool>* const signal =
        new sc_core::sc_signal<bool>(sc_core::sc_gen_unique_name("signal"));
    // A new bool signal already reads false, so this write matters only if something else has
    // driven the shared signal high.
    signal->write(false);
    return *signal;
}

sc_core::sc_signal<bool>& alwaysHigh() {
    static sc_core::sc_signal<bool>* const signal =
        new sc_core::sc_signal<bool>(sc_core::sc_gen_unique_name("signal"));
    signal->write(true);
    return *signal;
}

sc_core::sc_signal<bool, sc_core::SC_UNCHECKED_WRITERS>& boolSink() {
    static auto* const signal =
        new sc_core::sc_signal<bool, sc_core::SC_UNCHECKED_WRITERS>(sc_core::sc_gen_unique_name("signal"));
    return *signal;
}

sc_core::sc_event& forever() {
    static sc_core::sc_event* const event = new sc_core::sc_event();
    return *event;
}
