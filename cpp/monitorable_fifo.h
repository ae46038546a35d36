#pragma once

#include <cstdint>
#include <systemc>

#include "cpp/fifo_if.h"
#include "cpp/monitorable_component_if.h"
#include "monitoring_engine/fifo_monitor_manager_if.h"
#include "monitoring_engine/fifo_monitorable_if.h"

// A word storage seen as a clocked, monitored FIFO: each word read or written through it costs `latency`
// periods of its side, waited in the caller's thread, and each word operation (a failed non-blocking one
// included) is reported to the FIFO event manager. The storage is used, never owned.
//
// The used-slots counter is what the plug-in sees as the fill level: puts minus gets through this object,
// moved when an operation completes. The storage's own used() follows the TLM update rules instead.
class monitorable_fifo : public sc_core::sc_module,
                         public monitorable_component_if,
                         public ombrix_monitoring_engine::fifo_monitorable_if,
                         public fifo_if {
public:
    monitorable_fifo(const sc_core::sc_module_name& name, fifo_if* inner, sc_core::sc_time t_read,
                     sc_core::sc_time t_write, unsigned int id, unsigned int latency, bool verbose);

    void attach(monitor_engine* engine) override;
    void get_state(monitor_api::fifo_state& state) override;

    // Timed and monitored; call from thread processes only. The clock is read once on the common path, the
    // latency-free word that the storage serves at once (what its blocking operation would have done without
    // waiting), which takes no time and stays inline; a word that waits has its storage operation timed.
    void get(void* word) override {
        const uint64_t entry = now();
        if (m_latency == 0 && m_inner->nb_get(word)) {
            m_operation_duration = 0;
        } else {
            get_waiting(word, entry);
        }
        word_got();
        m_operation_start = entry;
        if (m_manager != nullptr) m_manager->get(this);
        if (m_verbose) trace("Word read from FIFO; used slots = %d\n");
    }
    void put(const void* word) override {
        const uint64_t entry = now();
        if (m_latency == 0 && m_inner->nb_put(word)) {
            m_operation_duration = 0;
        } else {
            put_waiting(word, entry);
        }
        word_put();
        if (m_verbose) trace("Word write to FIFO; used slots = %d\n");
        m_operation_start = entry;
        if (m_manager != nullptr) m_manager->put(this);
    }
    bool nb_put(const void* word) override;
    bool nb_get(void* word) override;

    // The storage's, untimed and unmonitored (inline: the channel and the module API ask them per call).
    bool nb_can_get() const override { return m_inner->nb_can_get(); }
    bool nb_can_put() const override { return m_inner->nb_can_put(); }
    const sc_core::sc_event& ok_to_put() const override { return m_inner->ok_to_put(); }
    const sc_core::sc_event& ok_to_get() const override { return m_inner->ok_to_get(); }
    int used() const override { return m_inner->used(); }
    int size() const override { return m_inner->size(); }
    void debug() const override;
    bool nb_peek(unsigned int& word, int n) const override;
    bool nb_poke(const unsigned int& word, int n) override;
    unsigned int get_width() const override { return m_inner->get_width(); }

    // Drains every readable word straight from the storage (no latency, no report) and clears the counter.
    // Words written in the current delta cycle are not readable yet and survive.
    void reset();

private:
    // sc_time_stamp() without the call into the kernel library.
    static uint64_t now() { return sc_core::sc_get_curr_simcontext()->time_stamp().value(); }
    // The rest of get / put when the word is not served at once; both set the operation duration.
    void get_waiting(void* word, uint64_t entry);
    void put_waiting(const void* word, uint64_t entry);
    // A verbose trace with the used-slots counter.
    void trace(const char* format) const;
    void word_got() {
        // Saturates: a word written in the delta cycle of a reset survives the drain, which cleared the
        // counter.
        if (m_used_slots > 0) --m_used_slots;
    }
    void word_put() { ++m_used_slots; }

    sc_core::sc_time m_t_read;
    sc_core::sc_time m_t_write;
    unsigned int m_latency;
    // The access cost of a word on each side: the side's period times the latency.
    sc_core::sc_time m_read_cost;
    sc_core::sc_time m_write_cost;
    unsigned int m_id;
    bool m_verbose;
    uint32_t m_used_slots = 0;
    uint64_t m_operation_duration = 0;  // raw kernel time
    uint64_t m_operation_start = 0;     // raw kernel time
    fifo_if* m_inner;
    ombrix_monitoring_engine::fifo_monitor_manager_if* m_manager = nullptr;
};
