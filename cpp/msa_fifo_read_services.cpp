#include "cpp/msa_fifo_read_services.h"

#include "cpp/OmbrixDisplayImpl.h"
#include "cpp/clock_helper.h"
#include "cpp/configuration_key.h"
#include "cpp/sc_constants.h"
#include "cpp/stop_at_start.h"
#include "src/hw/src/json/headers/ConfigFileUtils.h"

msa_fifo_read_services::msa_fifo_read_services(const sc_core::sc_module_name& name, fifo_if* storage,
                                               unsigned int id, sc_core::sc_in<bool>& reset, bool verbose)
    : sc_core::sc_module(name), m_reset(&reset), m_verbose(verbose) {
    const std::string key = configuration_key(static_cast<const char*>(name));
    if (!has_information(key)) {
        OmbrixPrintError("cpp/msa_fifo_read_services", 30, key.c_str(),
                         "Cannot find msa fifo read configuration file\n");
        // A stop requested while the platform is built would make sc_start fail; this one ends the run at
        // its start, with the usual end-of-run steps.
        request_stop_at_start();
        return;
    }
    const ModuleSlaveAdapterFIFOInfo info = load_information(key);
    // The module writes into this FIFO: its write side is level-triggered and sunk, never programmed.
    m_fifo.reset(new FIFO(key.c_str(), storage, id, static_cast<unsigned int>(info.latency),
                          clock_helper::to_sc_time(&info.read_clock),
                          clock_helper::to_sc_time(&info.write_clock), convertTrigger(info.trigger_type),
                          FIFODefinitions::LEVEL_TRIGGER, verbose));
    m_fifo->irq_has_room.bind(boolSink());
    // Same name as the FIFO: the kernel gives the adapter a generated one.
    m_adapter.reset(new fifo_read_interconnect_adapter(key.c_str(), verbose));
    m_adapter->fifo_interface.bind(static_cast<fifo_read_if&>(*m_fifo));
    SC_HAS_PROCESS(msa_fifo_read_services);
    SC_THREAD(reset_thread);
}

msa_fifo_read_services::~msa_fifo_read_services() {
    m_fifo.reset();
    m_adapter.reset();
}

void msa_fifo_read_services::attach(monitor_engine* engine) {
    if (m_fifo) m_fifo->attach(engine);
}

bool msa_fifo_read_services::has_information(std::string key) {
    return configFileInfo.msa_fifos.find(key) != configFileInfo.msa_fifos.end();
}

ModuleSlaveAdapterFIFOInfo msa_fifo_read_services::load_information(std::string key) {
    const ConfigFile& entry = configFileInfo.msa_fifos.find(key)->second;
    return loadFromJsonFile<ModuleSlaveAdapterFIFOInfo>(entry.file, entry.schema);
}

FIFODefinitions::TriggerType msa_fifo_read_services::convertTrigger(TriggerType trigger) {
    return trigger == TRIGGER_EDGE ? FIFODefinitions::EDGE_TRIGGER : FIFODefinitions::LEVEL_TRIGGER;
}

void msa_fifo_read_services::reset_thread() {
    for (;;) {
        if (m_reset->read()) {
            if (m_verbose) OmbrixPrintVerbose(name(), "Received a RESET signal\n");
            m_fifo->get_monitorable_fifo().reset();
        }
        wait(m_reset->value_changed_event());
    }
}
