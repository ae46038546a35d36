#include "cpp/simulation_helper_services.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "cpp/OmbrixDisplayImpl.h"
#include "cpp/display_redirect.h"
#include "cpp/register_slave.h"

namespace {
const char* const kSource = "cpp/simulation_helper_services";
}  // namespace

unsigned int simulation_helper_services::m_print_mutex = 0;

simulation_helper_services::simulation_helper_services(const sc_core::sc_module_name& name, unsigned int id,
                                                       double period, sc_core::sc_time_unit unit,
                                                       bool verbose)
    : abstract_slave(name, sc_core::sc_time(period, unit), id, verbose) {}

void simulation_helper_services::access(tlm::tlm_generic_payload& payload, sc_core::sc_time& delay) {
    register_slave::dispatch(
        payload, register_slave::other_commands::to_write, [&] { read(payload, delay); },
        [&] { write(payload, delay); });
}

const int simulation_helper_services::report_lines::short_lock_read = __LINE__;
void simulation_helper_services::read(tlm::tlm_generic_payload& payload, sc_core::sc_time& /*delay*/) {
    switch (get_offset(payload)) {
        case PRINT_MUTEX: {
            if (!register_slave::check_min_word_length(payload, name(),
                                                       {kSource, report_lines::short_lock_read}))
                return;
            register_slave::store_word(payload, trylock_print_mutex() ? 0u : 1u);
            payload.set_response_status(tlm::TLM_OK_RESPONSE);
            return;
        }
        case STOP:
        case PRINT:
            // Nothing to read, but a response left incomplete would count as a bus error for the processor.
            payload.set_response_status(tlm::TLM_OK_RESPONSE);
            return;
        default:
            payload.set_response_status(tlm::TLM_ADDRESS_ERROR_RESPONSE);
            return;
    }
}

const int simulation_helper_services::report_lines::short_stop = __LINE__;
void simulation_helper_services::write(tlm::tlm_generic_payload& payload, sc_core::sc_time& /*delay*/) {
    switch (get_offset(payload)) {
        case STOP: {
            if (!register_slave::check_min_word_length(payload, name(), {kSource, report_lines::short_stop}))
                return;
            process_sw_stop_request(register_slave::load_word(payload));
            payload.set_response_status(tlm::TLM_OK_RESPONSE);
            return;
        }
        case PRINT: {
            // The software's bytes are text to show, never a format: up to the data length or the first zero.
            const unsigned char* data = payload.get_data_ptr();
            const unsigned int length = payload.get_data_length();
            const void* zero = length == 0 ? nullptr : std::memchr(data, 0, length);
            const unsigned int text_length =
                zero == nullptr ? length
                                : static_cast<unsigned int>(static_cast<const unsigned char*>(zero) - data);
            if (text_length > 0) {
                OmbrixPrint("%.*s", static_cast<int>(std::min<unsigned int>(text_length, INT_MAX)), data);
            }
            payload.set_response_status(tlm::TLM_OK_RESPONSE);
            return;
        }
        case PRINT_MUTEX:
            unlock_print_mutex();
            payload.set_response_status(tlm::TLM_OK_RESPONSE);
            return;
        default:
            payload.set_response_status(tlm::TLM_ADDRESS_ERROR_RESPONSE);
            return;
    }
}

// A plain test and set without atomics: it is indivisible among SystemC processes because there is
// no wait between the two steps.
bool simulation_helper_services::trylock_print_mutex() {
    if (m_print_mutex != 0) return false;
    m_print_mutex = 1;
    return true;
}

void simulation_helper_services::unlock_print_mutex() { m_print_mutex = 0; }

void simulation_helper_services::process_sw_stop_request(unsigned int code) {
    OmbrixPrintWarning(name(), "Processor requested to stop the simulation with exit code %lu",
                       static_cast<unsigned long>(code));
    // Not the slave base's stop, which would add its own warning.
    stop_run(stop_cause::requested);
}
