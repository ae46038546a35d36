/*
 * Supplies the read-side rule to the FIFO base: the fill level alone decides.
 */
#include "cpp/ReadInterface.h"

ReadInterface::ReadInterface(sc_core::sc_time period, FIFODefinitions::TriggerType trigger,
                             sc_core::sc_out<bool>* irq)
    : FIFOInterface(period, trigger, irq) {}

// With a threshold of 4, 3 used words give false and 4 give true.
bool ReadInterface::is_threshold_met(unsigned int used, unsigned int /*size*/) const {
    return used >= get_threshold();
}

FIFODefinitions::InterfaceType ReadInterface::get_interface_type() const {
    return FIFODefinitions::READ_INTERFACE;
}
