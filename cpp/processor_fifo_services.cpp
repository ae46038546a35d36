/*
 * Builds the working parts of a processor FIFO from its configuration record. The constructor
 * looks up the record, creates the channel with its clocks, latency and triggers, connects one
 * register adapter to each side and finally starts the reset thread.
 */
#include "cpp/processor_fifo_services.h"

#include "cpp/clock_helper.h"
#include "cpp/configuration_key.h"
#include "cpp/configuration_lookup.h"

processor_fifo_services::processor_fifo_services(const sc_core::sc_module_name& name, fifo_if* storage,
                                                 unsigned int id, sc_core::sc_in<bool>& reset, bool verbose)
    : fifo_module_services(name, reset, verbose) {
    const std::string key = configuration_key(static_cast<const char*>(name));
    if (!has_information(key)) {
        stop_for_missing_configuration("cpp/processor_fifo_services", 29, key.c_str(),
                                       "Cannot find processor fifo configuration file\n");
        // Leaves the channel and both adapters null, which processor_fifo tests for before it
        // binds anything. The reset thread is not started either.
        return;
    }
    const ProcessorFifo info = load_information(key);
    // Both outputs go to the structural module's outputs.
    m_fifo.reset(new FIFO(key.c_str(), storage, id, static_cast<unsigned int>(info.latency),
                          clock_helper::to_sc_time(&info.read_clock),
                          clock_helper::to_sc_time(&info.write_clock), convertTrigger(info.read_trigger_type),
                          convertTrigger(info.write_trigger_type), verbose));
    // Same name as the FIFO: the kernel gives the adapters generated ones.
    m_read_adapter.reset(new fifo_read_interconnect_adapter(key.c_str(), verbose));
    m_write_adapter.reset(new fifo_write_interconnect_adapter(key.c_str(), verbose));
    // The channel implements both interfaces; each adapter is given only the half for its own
    // side.
    m_read_adapter->fifo_interface.bind(static_cast<fifo_read_if&>(*m_fifo));
    m_write_adapter->fifo_interface.bind(static_cast<fifo_write_if&>(*m_fifo));
    // Comes last, so the thread that drains the storage on reset exists only together with a
    // complete channel.
    start_reset_thread();
}

processor_fifo_services::~processor_fifo_services() {
    // The channel goes first, while the adapters bound to it still exist. Left to the default
    // order, the adapters, members of this class, would go before the channel, which the base
    // class holds. After a missing record the pointers are null and the resets do nothing.
    m_fifo.reset();
    m_read_adapter.reset();
    m_write_adapter.reset();
}

bool processor_fifo_services::has_information(std::string key) {
    return has_configuration(configFileInfo.processor_fifos, key);
}

ProcessorFifo processor_fifo_services::load_information(std::string key) {
    return load_configuration<ProcessorFifo>(configFileInfo.processor_fifos, key);
}
