#pragma once

#include <memory>
#include <systemc>

#include "cpp/FIFO.h"
#include "cpp/FIFODefinitions.h"
#include "cpp/monitorable_component_if.h"
#include "src/hw/src/json/headers/TriggerType.h"

// What the behaviours of the three FIFO wrapper modules (msa_fifo_read, msa_fifo_write, processor_fifo)
// share: the FIFO channel they build on the storage handed in, its attachment to the monitor engine, the
// trigger of their records, and the reset thread, which drains the storage whenever the reset input reads
// high at its changes (and at start). Without its record a behaviour builds no FIFO and no thread.
class fifo_module_services : public sc_core::sc_module, public monitorable_component_if {
public:
    ~fifo_module_services() override;

    // The FIFO's attach; nothing without a FIFO.
    void attach(monitor_engine* engine) override;

    // Empty when the record was missing.
    FIFO* fifo() const { return m_fifo.get(); }

    // 0 (edge) to EDGE_TRIGGER, any other value to LEVEL_TRIGGER.
    FIFODefinitions::TriggerType convertTrigger(TriggerType trigger);

protected:
    fifo_module_services(const sc_core::sc_module_name& name, sc_core::sc_in<bool>& reset, bool verbose);

    // Registers the thread process "reset_thread"; call once the FIFO is built.
    void start_reset_thread();

    std::unique_ptr<FIFO> m_fifo;
    bool m_verbose;

private:
    void reset_thread();

    sc_core::sc_in<bool>* m_reset;
};
