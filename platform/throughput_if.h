#pragma once

// One reading of a throughput meter.
struct throughput_value {
    double throughput;  // items per second; -1.0 when the window gave no measurement
    double seconds;     // length of the window; 0.0 when it gave no measurement
};

// A meter of items counted per second over a window of time.
class throughput_if {
public:
    virtual ~throughput_if() = default;
    // Reads the meter; the window restarts at this reading when items were counted in it.
    virtual throughput_value get_throughput() = 0;
    // Starts a new window now.
    virtual void reset() = 0;
};
