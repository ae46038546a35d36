/*
 * Holds the interrupt settings of one FIFO side and notifies the side's change event from either
 * setter, owning that event until destruction.
 */
#include "cpp/FIFOInterface.h"

FIFOInterface::FIFOInterface(sc_core::sc_time period, FIFODefinitions::TriggerType trigger,
                             sc_core::sc_out<bool>* irq)
    : m_threshold(0xFFFFFFFFu),
      m_change_event(new sc_core::sc_event()),
      m_trigger(trigger),
      m_period(period),
      m_irq(irq),
      m_interruption_enable(false) {}

FIFOInterface::~FIFOInterface() { delete m_change_event; }

void FIFOInterface::set_threshold(unsigned int threshold) {
    // A zero-time notification fires in the next delta cycle, so a waiter already sees the value
    // assigned below.
    if (threshold != m_threshold) m_change_event->notify(sc_core::SC_ZERO_TIME);
    m_threshold = threshold;
}

void FIFOInterface::set_interruption_enable(bool enable) {
    if (enable != m_interruption_enable) m_change_event->notify(sc_core::SC_ZERO_TIME);
    m_interruption_enable = enable;
}
