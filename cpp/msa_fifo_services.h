#pragma once

#include <memory>
#include <string>
#include <systemc>

#include "cpp/FIFO.h"
#include "cpp/FIFODefinitions.h"
#include "cpp/clock_helper.h"
#include "cpp/configuration_key.h"
#include "cpp/configuration_lookup.h"
#include "cpp/fifo_if.h"
#include "cpp/fifo_module_services.h"
#include "cpp/sc_constants.h"
#include "src/hw/src/json/headers/ModuleSlaveAdapterFIFOInfo.h"

// The behaviour of a module-side FIFO, one body for both (Side: cpp/msa_fifo_sides.h): reads the FIFO's
// record (the "msa_fifos" entry named after the structural module), builds the FIFO channel on the given
// storage with the bus register adapter of the processor's side, and drains the storage on reset. Without its
// record it reports, asks for the end of the run at simulation start and builds nothing.
//
// Built only through msa_fifo_read_services and msa_fifo_write_services, whose sources compile one side each.
template <typename Side>
class msa_fifo_services : public fifo_module_services {
public:
    msa_fifo_services(const sc_core::sc_module_name& name, fifo_if* storage, unsigned int id,
                      sc_core::sc_in<bool>& reset, bool verbose);
    ~msa_fifo_services() override;

    // Empty when the record was missing.
    typename Side::adapter* adapter() const { return m_adapter.get(); }

    bool has_information(std::string key);
    ModuleSlaveAdapterFIFOInfo load_information(std::string key);

private:
    std::unique_ptr<typename Side::adapter> m_adapter;
};

template <typename Side>
msa_fifo_services<Side>::msa_fifo_services(const sc_core::sc_module_name& name, fifo_if* storage,
                                           unsigned int id, sc_core::sc_in<bool>& reset, bool verbose)
    : fifo_module_services(name, reset, verbose) {
    const std::string key = configuration_key(static_cast<const char*>(name));
    if (!has_information(key)) {
        stop_for_missing_configuration(Side::missing::source, Side::missing::line, key.c_str(),
                                       Side::missing::text);
        return;
    }
    const ModuleSlaveAdapterFIFOInfo info = load_information(key);
    // The record's trigger is that of the processor's side; the module's side is level-triggered and sunk.
    constexpr bool processor_reads = Side::processor_reads;
    const FIFODefinitions::TriggerType configured = convertTrigger(info.trigger_type);
    m_fifo.reset(new FIFO(key.c_str(), storage, id, static_cast<unsigned int>(info.latency),
                          clock_helper::to_sc_time(&info.read_clock),
                          clock_helper::to_sc_time(&info.write_clock),
                          processor_reads ? configured : FIFODefinitions::LEVEL_TRIGGER,
                          processor_reads ? FIFODefinitions::LEVEL_TRIGGER : configured, verbose));
    (m_fifo.get()->*Side::module_irq).bind(boolSink());
    // Same name as the FIFO: the kernel gives the adapter a generated one.
    m_adapter.reset(new typename Side::adapter(key.c_str(), verbose));
    m_adapter->fifo_interface.bind(static_cast<typename Side::processor_if&>(*m_fifo));
    start_reset_thread();
}

template <typename Side>
msa_fifo_services<Side>::~msa_fifo_services() {
    m_fifo.reset();
    m_adapter.reset();
}

template <typename Side>
bool msa_fifo_services<Side>::has_information(std::string key) {
    return has_configuration(configFileInfo.msa_fifos, key);
}

template <typename Side>
ModuleSlaveAdapterFIFOInfo msa_fifo_services<Side>::load_information(std::string key) {
    return load_configuration<ModuleSlaveAdapterFIFOInfo>(configFileInfo.msa_fifos, key);
}
