/*
 * Carries the reset handling and trigger conversion that FIFO modules share. The reset thread and
 * attach both work on m_fifo, but only attach tests it, so the FIFO has to exist before
 * start_reset_thread is called.
 */
#include "cpp/fifo_module_services.h"

#include "cpp/OmbrixDisplayImpl.h"

fifo_module_services::fifo_module_services(const sc_core::sc_module_name& name, sc_core::sc_in<bool>& reset,
                                           bool verbose)
    : sc_core::sc_module(name), m_verbose(verbose), m_reset(&reset) {}

fifo_module_services::~fifo_module_services() = default;

void fifo_module_services::attach(monitor_engine* engine) {
    if (m_fifo) m_fifo->attach(engine);
}

FIFODefinitions::TriggerType fifo_module_services::convertTrigger(TriggerType trigger) {
    return trigger == TRIGGER_EDGE ? FIFODefinitions::EDGE_TRIGGER : FIFODefinitions::LEVEL_TRIGGER;
}

void fifo_module_services::start_reset_thread() {
    // SC_THREAD needs the typedef that this macro declares.
    SC_HAS_PROCESS(fifo_module_services);
    SC_THREAD(reset_thread);
}

void fifo_module_services::reset_thread() {
    for (;;) {
        if (m_reset->read()) {
            if (m_verbose) OmbrixPrintVerbose(name(), "Received a RESET signal\n");
            m_fifo->get_monitorable_fifo().reset();
        }
        // Wakes on both edges; the falling one reads low and drains nothing.
        wait(m_reset->value_changed_event());
    }
}
