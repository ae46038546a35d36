#pragma once

#include <cstdint>
#include <systemc>
#include <tlm>

#include "cpp/fifo_read_if.h"
#include "cpp/fifo_write_if.h"
#include "cpp/generic_get_if.h"
#include "cpp/generic_put_if.h"
#include "cpp/memory_map_if.h"
#include "cpp/register_read_if.h"
#include "cpp/register_write_if.h"

// Terminators for ports that were left unconnected: components bind such ports to the single shared instance
// before the end of elaboration. Every call reports "terminator access" as an error and answers a neutral
// value (0, false, status 6, the TLM generic error) without touching the caller's data. ok_to_get/ok_to_put
// answer an event that is never notified. The instances are created on first use and never destroyed.

class mm_if_terminator : public memory_map_if {
public:
    void access(tlm::tlm_generic_payload& payload, sc_core::sc_time& delay) override;
};

class generic_get_terminator : public generic_get_if {
public:
    void get(void* word) override;
    bool nb_can_get() const override;
    bool nb_get(void* word) override;
    const sc_core::sc_event& ok_to_get() const override;
    unsigned int get_width() const override;
};

class generic_put_terminator : public generic_put_if {
public:
    void put(const void* word) override;
    bool nb_can_put() const override;
    bool nb_put(const void* word) override;
    const sc_core::sc_event& ok_to_put() const override;
    unsigned int get_width() const override;
};

class fifo_read_if_terminator : public fifo_read_if {
public:
    int used() const override;
    int size() const override;
    void debug() const override;
    bool nb_peek(unsigned int& word, int n) const override;
    bool nb_poke(const unsigned int& word, int n) override;
    unsigned int get_threshold_from_read_interface() override;
    void set_threshold_from_read_interface(unsigned int threshold) override;
    void set_interruption_enable_from_read_interface(bool enable) override;
    void get(void* word) override;
    bool nb_can_get() const override;
    bool nb_get(void* word) override;
    const sc_core::sc_event& ok_to_get() const override;
    unsigned int get_width() const override;
};

class fifo_write_if_terminator : public fifo_write_if {
public:
    int used() const override;
    int size() const override;
    void debug() const override;
    bool nb_peek(unsigned int& word, int n) const override;
    bool nb_poke(const unsigned int& word, int n) override;
    unsigned int get_threshold_from_write_interface() override;
    void set_threshold_from_write_interface(unsigned int threshold) override;
    void set_interruption_enable_from_write_interface(bool enable) override;
    void put(const void* word) override;
    bool nb_can_put() const override;
    bool nb_put(const void* word) override;
    const sc_core::sc_event& ok_to_put() const override;
    unsigned int get_width() const override;
};

class register_read_if_terminator : public register_read_if {
public:
    uint8_t RegisterRead(uint32_t source_id, uint32_t register_id, uint32_t* value) override;
};

class register_write_if_terminator : public register_write_if {
public:
    uint8_t RegisterWrite(uint32_t source_id, uint32_t register_id, const uint32_t* value) override;
};

memory_map_if& mm_terminator();
register_read_if& register_read_terminator();
register_write_if& register_write_terminator();
// For ports that read words.
generic_get_if& stream_slave_terminator();
// For ports that write words.
generic_put_if& stream_master_terminator();
fifo_read_if& fifo_read_terminator();
fifo_write_if& fifo_write_terminator();
