#pragma once

#include "cpp/FIFOInterface.h"

// Read side: met when at least `threshold` words are readable.
class ReadInterface : public FIFOInterface {
public:
    ReadInterface(sc_core::sc_time period, FIFODefinitions::TriggerType trigger, sc_core::sc_out<bool>* irq);

    bool is_threshold_met(unsigned int used, unsigned int size) const override;
    FIFODefinitions::InterfaceType get_interface_type() const override;
};
