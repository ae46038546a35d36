#pragma once

#include "cpp/FIFOInterface.h"

// Write side: met when at least `threshold` slots are free.
class WriteInterface : public FIFOInterface {
public:
    WriteInterface(sc_core::sc_time period, FIFODefinitions::TriggerType trigger, sc_core::sc_out<bool>* irq);

    bool is_threshold_met(unsigned int used, unsigned int size) const override;
    FIFODefinitions::InterfaceType get_interface_type() const override;
};
