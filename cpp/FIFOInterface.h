#pragma once

#include <systemc>

#include "cpp/FIFODefinitions.h"

// Interrupt state of one side of a FIFO channel: threshold, enable, trigger kind, clock period and the side's
// interrupt output. A change of threshold or enable notifies the change event, so the channel's interrupt
// thread re-evaluates.
class FIFOInterface {
public:
    FIFOInterface(sc_core::sc_time period, FIFODefinitions::TriggerType trigger, sc_core::sc_out<bool>* irq);
    virtual ~FIFOInterface();
    FIFOInterface(const FIFOInterface&) = delete;
    FIFOInterface& operator=(const FIFOInterface&) = delete;

    virtual bool is_threshold_met(unsigned int used, unsigned int size) const = 0;
    virtual FIFODefinitions::InterfaceType get_interface_type() const = 0;

    // Both notify the change event (zero delay) only when the value actually changes.
    void set_threshold(unsigned int threshold);
    void set_interruption_enable(bool enable);

    unsigned int get_threshold() const { return m_threshold; }
    bool get_interruption_enable() const { return m_interruption_enable; }
    const sc_core::sc_event& get_threshold_change_event() const { return *m_change_event; }
    FIFODefinitions::TriggerType get_trigger_type() const { return m_trigger; }
    const sc_core::sc_time& get_period() const { return m_period; }
    sc_core::sc_out<bool>* get_irq() const { return m_irq; }

private:
    unsigned int m_threshold;
    sc_core::sc_event* m_change_event;
    FIFODefinitions::TriggerType m_trigger;
    sc_core::sc_time m_period;
    sc_core::sc_out<bool>* m_irq;
    bool m_interruption_enable;
};
