#include "cpp/WriteInterface.h"

WriteInterface::WriteInterface(sc_core::sc_time period, FIFODefinitions::TriggerType trigger,
                               sc_core::sc_out<bool>* irq)
    : FIFOInterface(period, trigger, irq) {}

// Unsigned like the hardware's comparator: a threshold above the depth is never met.
bool WriteInterface::is_threshold_met(unsigned int used, unsigned int size) const {
    return size - used >= get_threshold();
}

FIFODefinitions::InterfaceType WriteInterface::get_interface_type() const {
    return FIFODefinitions::WRITE_INTERFACE;
}
