#include "cpp/fifo_write_interconnect_adapter_services.h"

#include <cstdint>

#include "cpp/OmbrixDisplayImpl.h"
#include "cpp/ombrix_status.h"
#include "cpp/systemc_terminators.h"
#include "cpp/tlm_helper.h"
#include "cpp/tlm_utility.h"

namespace {

const char* const kSource = "cpp/fifo_write_interconnect_adapter_services";

enum : uint32_t { FIFO_DATA = 0x0, FIFO_FREE = 0x4, FIFO_THRESHOLD = 0x8, FIFO_IRQ_ENABLE = 0xC };
}  // namespace

fifo_write_interconnect_adapter_services::fifo_write_interconnect_adapter_services(
    const sc_core::sc_module_name& name, sc_core::sc_port<fifo_write_if>& fifo_interface, bool verbose)
    : sc_core::sc_module(name), m_fifo_interface(fifo_interface), m_verbose(verbose) {}

void fifo_write_interconnect_adapter_services::before_end_of_elaboration() {
    if (m_fifo_interface.bind_count() == 0) {
        if (m_verbose) {
            OmbrixPrintVerbose(name(), "%s will be connected with a termination connector\n",
                               m_fifo_interface.name());
        }
        m_fifo_interface.bind(fifo_write_terminator());
    }
}

void fifo_write_interconnect_adapter_services::access(tlm::tlm_generic_payload& payload,
                                                      sc_core::sc_time& delay) {
    if (payload.get_command() == tlm::TLM_WRITE_COMMAND) {
        write(payload, delay, false);
    } else {
        read(payload, delay, false);
    }
}

void fifo_write_interconnect_adapter_services::read(tlm::tlm_generic_payload& payload, sc_core::sc_time&,
                                                    bool) {
    if (!tlm_helper::isTransactionValid(payload, name())) return;
    const transaction_parameters p =
        tlm_helper::getTransactionParameters(payload, static_cast<uint32_t>(payload.get_address()) & 0xFu);
    uint8_t status = OMBRIX_OK;
    switch (p.offset) {
        case FIFO_DATA:
            OmbrixPrintError(kSource, 44, name(), "Trying to read into a write-only register %#X\n",
                             p.offset);
            status = OMBRIX_ERROR;
            break;
        case FIFO_FREE:
            tlm_helper::store_word(
                payload, static_cast<uint32_t>(m_fifo_interface->size() - m_fifo_interface->used()));
            break;
        case FIFO_THRESHOLD:
            tlm_helper::store_word(payload, m_fifo_interface->get_threshold());
            break;
        case FIFO_IRQ_ENABLE:
            OmbrixPrintError(kSource, 56, name(), "Trying to read into a write-only register %#X\n",
                             p.offset);
            status = OMBRIX_ERROR;
            break;
        default:
            OmbrixPrintError(kSource, 60, name(), "Invalid read request to register address %#X\n", p.offset);
            status = OMBRIX_ERROR;
            break;
    }
    payload.set_response_status(tlm_utility::Ombrix2TLMStatus(status));
}

void fifo_write_interconnect_adapter_services::write(tlm::tlm_generic_payload& payload, sc_core::sc_time&,
                                                     bool) {
    if (!tlm_helper::isTransactionValid(payload, name())) return;
    const transaction_parameters p =
        tlm_helper::getTransactionParameters(payload, static_cast<uint32_t>(payload.get_address()) & 0xFu);
    uint8_t status = OMBRIX_OK;
    switch (p.offset) {
        case FIFO_DATA: {
            const unsigned int width = m_fifo_interface->get_width();
            if (width != 4) {
                OmbrixPrintError(kSource, 77, name(),
                                 "The data word size (%d) and fifo width (%d) doesn't match\n", 4,
                                 static_cast<int>(width));
                status = OMBRIX_ERROR;
            } else if (!m_fifo_interface->nb_put(p.data)) {
                OmbrixPrintError(kSource, 82, name(),
                                 "Received an invalid write request to address %#X: FIFO is full\n",
                                 p.offset);
                status = OMBRIX_FIFO_FULL;
            }
            break;
        }
        case FIFO_FREE:
            OmbrixPrintError(kSource, 87, name(), "Trying to write into a read-only register %#X\n",
                             p.offset);
            status = OMBRIX_ERROR;
            break;
        case FIFO_THRESHOLD:
            m_fifo_interface->set_threshold(tlm_helper::load_word(payload));
            break;
        case FIFO_IRQ_ENABLE:
            m_fifo_interface->set_interruption_enable((tlm_helper::load_word(payload) & 1u) != 0);
            break;
        default:
            OmbrixPrintError(kSource, 99, name(), "Invalid write request to register address %#X\n",
                             p.offset);
            status = OMBRIX_ERROR;
            break;
    }
    payload.set_response_status(tlm_utility::Ombrix2TLMStatus(status));
}
