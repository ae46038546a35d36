#pragma once

#include <cstdint>
#include <systemc>
#include <vector>

namespace test_support {

// Records every value change of the signal bound to `in`: simulated time, delta count and new value.
//   SignalRecorder<bool> irq("irq_rec"); irq.in(irq_signal);
template <typename T>
class SignalRecorder : public sc_core::sc_module {
public:
    struct Change {
        sc_core::sc_time time;
        uint64_t delta;  // sc_delta_count() when the change was seen
        T value;
    };

    sc_core::sc_in<T> in;

    explicit SignalRecorder(const sc_core::sc_module_name& name) : sc_core::sc_module(name), in("in") {
        SC_HAS_PROCESS(SignalRecorder);
        SC_METHOD(record);
        sensitive << in;
        dont_initialize();
    }

    const std::vector<Change>& changes() const { return m_changes; }
    void clear() { m_changes.clear(); }

private:
    void record() {
        m_changes.push_back(Change{sc_core::sc_time_stamp(), sc_core::sc_delta_count(), in.read()});
    }

    std::vector<Change> m_changes;
};

}  // namespace test_support
