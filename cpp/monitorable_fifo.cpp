/*
 * Puts time and event reports around the storage's word operations. A get or put that cannot take
 * the inline fast path comes here, and the inline method then moves the used-slots counter and
 * notifies the manager; the non-blocking calls do all of that themselves. Both sides share the
 * counter and the start and duration fields, so the order of waits and assignments matters.
 */
#include "cpp/monitorable_fifo.h"

#include <vector>

#include "cpp/OmbrixDisplayImpl.h"
#include "cpp/monitor_engine.h"

monitorable_fifo::monitorable_fifo(const sc_core::sc_module_name& name, fifo_if* inner,
                                   sc_core::sc_time t_read, sc_core::sc_time t_write, unsigned int id,
                                   unsigned int latency, bool verbose)
    : sc_core::sc_module(name),
      m_t_read(t_read),
      m_t_write(t_write),
      m_latency(latency),
      m_read_cost(t_read * latency),
      m_write_cost(t_write * latency),
      m_id(id),
      m_verbose(verbose),
      m_inner(inner) {}

void monitorable_fifo::attach(monitor_engine* engine) { m_manager = engine->get_fifo_monitor_manager(); }

void monitorable_fifo::get_state(monitor_api::fifo_state& state) {
    state.fifo_id = m_id;
    state.used = m_used_slots;
    state.duration = m_operation_duration;
    state.start_time = m_operation_start;
}

// With the storage empty, the duration runs from `entry` to the word's arrival and leaves out the
// latency paid afterwards: entry 100, arrival 130 and cost 20 give 30, with the return at 150.
// Otherwise the latency comes first and only the storage's get is timed, which gives 0 unless that
// get has to wait after all.
void monitorable_fifo::get_waiting(void* word, uint64_t entry) {
    if (!m_inner->nb_can_get()) {
        m_inner->get(word);  // blocks until a word arrives
        m_operation_duration = now() - entry;
        // A wait of zero time would still cost a delta cycle, hence the test.
        if (m_latency != 0) sc_core::wait(m_read_cost);
    } else {
        sc_core::wait(m_read_cost);
        const uint64_t start = now();
        m_inner->get(word);
        m_operation_duration = now() - start;
    }
}

void monitorable_fifo::put_waiting(const void* word, uint64_t entry) {
    if (!m_inner->nb_can_put()) {
        m_inner->put(word);  // blocks until a slot is free
        m_operation_duration = now() - entry;
        // Also with latency 0: the writer then still waits one delta cycle after a blocked write.
        sc_core::wait(m_write_cost);
    } else {
        sc_core::wait(m_write_cost);
        const uint64_t start = now();
        m_inner->put(word);
        m_operation_duration = now() - start;
    }
}

void monitorable_fifo::trace(const char* format) const {
    OmbrixPrintVerbose(name(), format, static_cast<int>(m_used_slots));
}

bool monitorable_fifo::nb_put(const void* word) {
    const uint64_t entry = now();
    // The access costs its time whatever the outcome.
    if (m_latency != 0) sc_core::wait(m_write_cost);
    const bool done = m_inner->nb_put(word);
    m_operation_duration = 0;  // a non-blocking operation
    if (done) word_put();
    // Set only after the wait, during which the other side may have run and left its own start
    // time here.
    m_operation_start = entry;
    if (m_manager != nullptr) m_manager->put(this);
    if (done && m_verbose) trace("Word write to FIFO ; used slots = %d\n");
    return done;
}

bool monitorable_fifo::nb_get(void* word) {
    const uint64_t entry = now();
    if (m_latency != 0) sc_core::wait(m_read_cost);
    const bool done = m_inner->nb_get(word);
    m_operation_duration = 0;  // a non-blocking operation
    if (done) word_got();
    m_operation_start = entry;
    if (m_manager != nullptr) m_manager->get(this);
    if (done && m_verbose) trace("Word read from FIFO; used slots = %d\n");
    return done;
}

void monitorable_fifo::debug() const { m_inner->debug(); }

bool monitorable_fifo::nb_peek(unsigned int& word, int n) const { return m_inner->nb_peek(word, n); }

bool monitorable_fifo::nb_poke(const unsigned int& word, int n) { return m_inner->nb_poke(word, n); }

void monitorable_fifo::reset() {
    // Scratch space for one word, overwritten by each get; the drained words are dropped.
    std::vector<unsigned char> buffer(m_inner->get_width());
    while (m_inner->nb_can_get()) m_inner->get(buffer.data());
    m_used_slots = 0;
}
