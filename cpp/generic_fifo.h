#pragma once

#include <cstring>
#include <systemc>
#include <tlm>

#include "cpp/data_type.h"
#include "cpp/fifo_if.h"

// Word storage of one FIFO: a TLM FIFO of N-byte words. Every operation is the TLM FIFO's, so words written
// in a delta cycle become readable after its update phase, and the data-read / data-written events fire one
// delta later. Built during elaboration (it is a primitive channel); the platform uses N = 4.
template <unsigned int N>
class generic_fifo : public fifo_if {
public:
    explicit generic_fifo(int size) : m_fifo(size) {}

    int used() const override { return m_fifo.used(); }
    int size() const override { return m_fifo.size(); }
    void debug() const override { m_fifo.debug(); }

    bool nb_peek(unsigned int& word, int n) const override {
        // The TLM FIFO takes -1 on an empty storage as the slot before its read position: a stale word, or
        // one before its buffer. There is no newest word then.
        if (n == -1 && m_fifo.used() == 0) return false;
        data_type<N> value;
        if (!m_fifo.nb_peek(value, n)) return false;
        word = to_debug_word(value);
        return true;
    }

    bool nb_poke(const unsigned int& word, int n) override {
        data_type<N> value{};
        std::memcpy(value.bytes, &word, N < sizeof word ? N : sizeof word);
        return m_fifo.nb_poke(value, n);
    }

    void get(void* word) override {
        const data_type<N> value = m_fifo.get();
        std::memcpy(word, value.bytes, N);
    }

    void put(const void* word) override { m_fifo.put(from_bytes(word)); }

    bool nb_can_get() const override { return m_fifo.nb_can_get(); }
    bool nb_can_put() const override { return m_fifo.nb_can_put(); }

    bool nb_put(const void* word) override { return m_fifo.nb_put(from_bytes(word)); }

    bool nb_get(void* word) override {
        data_type<N> value;
        if (!m_fifo.nb_get(value)) return false;
        std::memcpy(word, value.bytes, N);
        return true;
    }

    const sc_core::sc_event& ok_to_put() const override { return m_fifo.ok_to_put(); }
    const sc_core::sc_event& ok_to_get() const override { return m_fifo.ok_to_get(); }
    unsigned int get_width() const override { return N; }

private:
    static data_type<N> from_bytes(const void* word) {
        data_type<N> value;
        std::memcpy(value.bytes, word, N);
        return value;
    }

    static unsigned int to_debug_word(const data_type<N>& value) {
        unsigned int word = 0;
        std::memcpy(&word, value.bytes, N < sizeof word ? N : sizeof word);
        return word;
    }

    tlm::tlm_fifo<data_type<N>> m_fifo;
};
