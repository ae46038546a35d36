#pragma once

#include <cstdint>
#include <systemc>
#include <tlm>

#include "cpp/OmbrixDisplayImpl.h"
#include "cpp/fifo_window.h"
#include "cpp/memory_map_if.h"
#include "cpp/ombrix_status.h"
#include "cpp/register_slave.h"
#include "cpp/tlm_helper.h"
#include "cpp/tlm_utility.h"

// The behaviour of a FIFO bus register adapter, one body for both sides (Side: cpp/fifo_adapter_sides.h).
// The register map is cpp/fifo_window.h's: FIFO_DATA pops (read side) or pushes (write side) a word,
// FIFO_USED / FIFO_FREE gives the words waiting or the free room, FIFO_THRESHOLD reads and sets the side's
// threshold, FIFO_IRQ_ENABLE (write-only) takes bit 0 as the side's interrupt enable. Only the low four bits
// of the address count. Refused accesses are reported and answered with an error status; debug accesses are
// served like any other (a debug read of FIFO_DATA pops a word).
//
// Built only through fifo_read_interconnect_adapter_services and fifo_write_interconnect_adapter_services,
// whose sources compile one side each.
template <typename Side>
class fifo_interconnect_adapter_services : public sc_core::sc_module, public memory_map_if {
public:
    using fifo_side_if = typename Side::fifo_side_if;

    // The port is kept by reference and must outlive this object.
    fifo_interconnect_adapter_services(const sc_core::sc_module_name& name,
                                       sc_core::sc_port<fifo_side_if>& fifo_interface, bool verbose);

    void before_end_of_elaboration() override;
    // Adds nothing to the delay; FIFO_DATA may wait in simulated time inside the FIFO.
    void access(tlm::tlm_generic_payload& payload, sc_core::sc_time& delay) override;

    void read(tlm::tlm_generic_payload& payload, sc_core::sc_time& delay, bool debug);
    void write(tlm::tlm_generic_payload& payload, sc_core::sc_time& delay, bool debug);

private:
    static constexpr bool read_side = Side::read_side;

    // FIFO_DATA the way the side serves it: a pop into, or a push from, the payload's word.
    uint8_t transfer(const transaction_parameters& p);
    uint8_t refuse(int line, const char* text, uint32_t offset);

    sc_core::sc_port<fifo_side_if>& m_fifo_interface;
    bool m_verbose;
};

template <typename Side>
fifo_interconnect_adapter_services<Side>::fifo_interconnect_adapter_services(
    const sc_core::sc_module_name& name, sc_core::sc_port<fifo_side_if>& fifo_interface, bool verbose)
    : sc_core::sc_module(name), m_fifo_interface(fifo_interface), m_verbose(verbose) {}

// Runs while ports can still be bound. An empty port gets the side's terminator, so the register
// code can use the port without checking for a missing FIFO.
template <typename Side>
void fifo_interconnect_adapter_services<Side>::before_end_of_elaboration() {
    if (m_fifo_interface.bind_count() == 0) {
        if (m_verbose) {
            OmbrixPrintVerbose(name(), "%s will be connected with a termination connector\n",
                               m_fifo_interface.name());
        }
        m_fifo_interface.bind(Side::terminator());
    }
}

template <typename Side>
void fifo_interconnect_adapter_services<Side>::access(tlm::tlm_generic_payload& payload,
                                                      sc_core::sc_time& delay) {
    register_slave::dispatch(
        payload, register_slave::other_commands::to_read, [&] { read(payload, delay, false); },
        [&] { write(payload, delay, false); });
}

// `text` serves as a printf format and has to hold exactly one conversion, for the offset. The
// line is a fixed number from the side's table rather than __LINE__, so edits to this header do
// not change the reports.
template <typename Side>
uint8_t fifo_interconnect_adapter_services<Side>::refuse(int line, const char* text, uint32_t offset) {
    OmbrixPrintError(Side::source, line, name(), text, offset);
    return OMBRIX_ERROR;
}

template <typename Side>
uint8_t fifo_interconnect_adapter_services<Side>::transfer(const transaction_parameters& p) {
    const unsigned int width = m_fifo_interface->get_width();
    if (width != 4) {
        OmbrixPrintError(Side::source, Side::lines::width_mismatch, name(),
                         "The data word size (%d) and fifo width (%d) doesn't match\n", 4,
                         static_cast<int>(width));
        return OMBRIX_ERROR;
    }
    if constexpr (read_side) {
        if (m_fifo_interface->nb_get(p.data)) return OMBRIX_OK;
        OmbrixPrintError(Side::source, Side::lines::data_refused, name(),
                         "Received an invalid read request to address %#X: FIFO is empty\n", p.offset);
        return OMBRIX_FIFO_EMPTY;
    } else {
        if (m_fifo_interface->nb_put(p.data)) return OMBRIX_OK;
        OmbrixPrintError(Side::source, Side::lines::data_refused, name(),
                         "Received an invalid write request to address %#X: FIFO is full\n", p.offset);
        return OMBRIX_FIFO_FULL;
    }
}

template <typename Side>
void fifo_interconnect_adapter_services<Side>::read(tlm::tlm_generic_payload& payload, sc_core::sc_time&,
                                                    bool) {
    if (!tlm_helper::isTransactionValid(payload, name())) return;
    const transaction_parameters p = tlm_helper::getTransactionParameters(
        payload, static_cast<uint32_t>(payload.get_address()) & fifo_window::offset_mask);
    const char* const write_only = "Trying to read into a write-only register %#X\n";
    uint8_t status = OMBRIX_OK;
    switch (p.offset) {
        case fifo_window::FIFO_DATA:
            status = read_side ? transfer(p) : refuse(Side::lines::data_wrong_way, write_only, p.offset);
            break;
        case Side::count_register:
            if constexpr (read_side) {
                register_slave::store_word(payload, static_cast<uint32_t>(m_fifo_interface->used()));
            } else {
                register_slave::store_word(
                    payload, static_cast<uint32_t>(m_fifo_interface->size() - m_fifo_interface->used()));
            }
            break;
        case fifo_window::FIFO_THRESHOLD:
            register_slave::store_word(payload, m_fifo_interface->get_threshold());
            break;
        case fifo_window::FIFO_IRQ_ENABLE:
            status = refuse(Side::lines::enable_read, write_only, p.offset);
            break;
        default:
            status =
                refuse(Side::lines::bad_read, "Invalid read request to register address %#X\n", p.offset);
            break;
    }
    payload.set_response_status(tlm_utility::Ombrix2TLMStatus(status));
}

template <typename Side>
void fifo_interconnect_adapter_services<Side>::write(tlm::tlm_generic_payload& payload, sc_core::sc_time&,
                                                     bool) {
    if (!tlm_helper::isTransactionValid(payload, name())) return;
    const transaction_parameters p = tlm_helper::getTransactionParameters(
        payload, static_cast<uint32_t>(payload.get_address()) & fifo_window::offset_mask);
    const char* const read_only = "Trying to write into a read-only register %#X\n";
    uint8_t status = OMBRIX_OK;
    switch (p.offset) {
        case fifo_window::FIFO_DATA:
            status = read_side ? refuse(Side::lines::data_wrong_way, read_only, p.offset) : transfer(p);
            break;
        case Side::count_register:
            status = refuse(Side::lines::count_written, read_only, p.offset);
            break;
        case fifo_window::FIFO_THRESHOLD: {
            const uint32_t threshold = register_slave::load_word(payload);
            if (Side::traces_settings && m_verbose) {
                OmbrixPrintVerbose(name(), "%s interrupt threshold set to %d\n", m_fifo_interface.name(),
                                   static_cast<int>(threshold));
            }
            m_fifo_interface->set_threshold(threshold);
            break;
        }
        case fifo_window::FIFO_IRQ_ENABLE: {
            const bool enable = (register_slave::load_word(payload) & 1u) != 0;
            if (Side::traces_settings && enable && m_verbose) {
                OmbrixPrintVerbose(name(), "%s interrupt enabled\n", m_fifo_interface.name());
            }
            m_fifo_interface->set_interruption_enable(enable);
            break;
        }
        default:
            status =
                refuse(Side::lines::bad_write, "Invalid write request to register address %#X\n", p.offset);
            break;
    }
    payload.set_response_status(tlm_utility::Ombrix2TLMStatus(status));
}
