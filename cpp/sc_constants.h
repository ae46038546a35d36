#pragma once

#include <systemc>

// Process-wide signals and event for unconnected ports and parked threads. Each is created on the first call
// of its function (named "signal_<n>" by the kernel's name generator, in the hierarchy current at that call)
// and never destroyed, so end-of-simulation work run from the exit handler never meets a destroyed channel.

// Held low: written false on every call. For unconnected boolean inputs.
sc_core::sc_signal<bool>& alwaysLow();
// Held high: written true on every call (reads true from the next update phase).
sc_core::sc_signal<bool>& alwaysHigh();
// Sink for unconnected boolean outputs: any number of processes may write it, several in one delta cycle,
// without the kernel's writer checks. Nothing reads it.
sc_core::sc_signal<bool, sc_core::SC_UNCHECKED_WRITERS>& boolSink();
// Never notified: a thread waiting on it is parked for good.
sc_core::sc_event& forever();
