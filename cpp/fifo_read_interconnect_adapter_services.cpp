#include "cpp/fifo_read_interconnect_adapter_services.h"

#include <cstdint>

#include "cpp/OmbrixDisplayImpl.h"
#include "cpp/ombrix_status.h"
#include "cpp/systemc_terminators.h"
#include "cpp/tlm_helper.h"
#include "cpp/tlm_utility.h"

namespace {

const char* const kSource = "cpp/fifo_read_interconnect_adapter_services";

enum : uint32_t { FIFO_DATA = 0x0, FIFO_USED = 0x4, FIFO_THRESHOLD = 0x8, FIFO_IRQ_ENABLE = 0xC };
}  // namespace

fifo_read_interconnect_adapter_services::fifo_read_interconnect_adapter_services(
    const sc_core::sc_module_name& name, sc_core::sc_port<fifo_read_if>& fifo_interface, bool verbose)
    : sc_core::sc_module(name), m_fifo_interface(fifo_interface), m_verbose(verbose) {}

void fifo_read_interconnect_adapter_services::before_end_of_elaboration() {
    if (m_fifo_interface.bind_count() == 0) {
        if (m_verbose) {
            OmbrixPrintVerbose(name(), "%s will be connected with a termination connector\n",
                               m_fifo_interface.name());
        }
        m_fifo_interface.bind(fifo_read_terminator());
    }
}

void fifo_read_interconnect_adapter_services::access(tlm::tlm_generic_payload& payload,
                                                     sc_core::sc_time& delay) {
    if (payload.get_command() == tlm::TLM_WRITE_COMMAND) {
        write(payload, delay, false);
    } else {
        read(payload, delay, false);
    }
}

void fifo_read_interconnect_adapter_services::read(tlm::tlm_generic_payload& payload, sc_core::sc_time&,
                                                   bool) {
    if (!tlm_helper::isTransactionValid(payload, name())) return;
    const transaction_parameters p =
        tlm_helper::getTransactionParameters(payload, static_cast<uint32_t>(payload.get_address()) & 0xFu);
    uint8_t status = OMBRIX_OK;
    switch (p.offset) {
        case FIFO_DATA: {
            const unsigned int width = m_fifo_interface->get_width();
            if (width != 4) {
                OmbrixPrintError(kSource, 45, name(),
                                 "The data word size (%d) and fifo width (%d) doesn't match\n", 4,
                                 static_cast<int>(width));
                status = OMBRIX_ERROR;
            } else if (!m_fifo_interface->nb_get(p.data)) {
                OmbrixPrintError(kSource, 50, name(),
                                 "Received an invalid read request to address %#X: FIFO is empty\n",
                                 p.offset);
                status = OMBRIX_FIFO_EMPTY;
            }
            break;
        }
        case FIFO_USED:
            tlm_helper::store_word(payload, static_cast<uint32_t>(m_fifo_interface->used()));
            break;
        case FIFO_THRESHOLD:
            tlm_helper::store_word(payload, m_fifo_interface->get_threshold());
            break;
        case FIFO_IRQ_ENABLE:
            OmbrixPrintError(kSource, 63, name(), "Trying to read into a write-only register %#X\n",
                             p.offset);
            status = OMBRIX_ERROR;
            break;
        default:
            OmbrixPrintError(kSource, 67, name(), "Invalid read request to register address %#X\n", p.offset);
            status = OMBRIX_ERROR;
            break;
    }
    payload.set_response_status(tlm_utility::Ombrix2TLMStatus(status));
}

void fifo_read_interconnect_adapter_services::write(tlm::tlm_generic_payload& payload, sc_core::sc_time&,
                                                    bool) {
    if (!tlm_helper::isTransactionValid(payload, name())) return;
    const transaction_parameters p =
        tlm_helper::getTransactionParameters(payload, static_cast<uint32_t>(payload.get_address()) & 0xFu);
    uint8_t status = OMBRIX_OK;
    switch (p.offset) {
        case FIFO_DATA:
            OmbrixPrintError(kSource, 83, name(), "Trying to write into a read-only register %#X\n",
                             p.offset);
            status = OMBRIX_ERROR;
            break;
        case FIFO_USED:
            OmbrixPrintError(kSource, 87, name(), "Trying to write into a read-only register %#X\n",
                             p.offset);
            status = OMBRIX_ERROR;
            break;
        case FIFO_THRESHOLD: {
            const uint32_t threshold = tlm_helper::load_word(payload);
            if (m_verbose) {
                OmbrixPrintVerbose(name(), "%s interrupt threshold set to %d\n", m_fifo_interface.name(),
                                   static_cast<int>(threshold));
            }
            m_fifo_interface->set_threshold(threshold);
            break;
        }
        case FIFO_IRQ_ENABLE: {
            const bool enable = (tlm_helper::load_word(payload) & 1u) != 0;
            if (enable && m_verbose)
                OmbrixPrintVerbose(name(), "%s interrupt enabled\n", m_fifo_interface.name());
            m_fifo_interface->set_interruption_enable(enable);
            break;
        }
        default:
            OmbrixPrintError(kSource, 104, name(), "Invalid write request to register address %#X\n",
                             p.offset);
            status = OMBRIX_ERROR;
            break;
    }
    payload.set_response_status(tlm_utility::Ombrix2TLMStatus(status));
}
