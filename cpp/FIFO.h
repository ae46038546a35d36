#pragma once

#include <map>
#include <memory>
#include <string>
#include <systemc>

#include "cpp/FIFODefinitions.h"
#include "cpp/FIFOInterface.h"
#include "cpp/fifo_if.h"
#include "cpp/fifo_read_if.h"
#include "cpp/fifo_write_if.h"
#include "cpp/monitorable_component_if.h"
#include "cpp/monitorable_fifo.h"

// The platform's hardware FIFO: a read side and a write side, each with a programmable threshold, an
// interrupt enable and an interrupt output (level, or a pulse of one side period on an edge). Words pass
// through the child monitorable_fifo "FIFO", which adds the access timing and the monitoring, into the
// storage handed in (used, never owned).
//
// Seen through fifo_read_if the threshold operations reach the read side, through fifo_write_if the write
// side. Both outputs must be bound before the simulation starts.
class FIFO : public sc_core::sc_module,
             public fifo_read_if,
             public fifo_write_if,
             public monitorable_component_if {
public:
    sc_core::sc_out<bool> irq_has_data;
    sc_core::sc_out<bool> irq_has_room;

    FIFO(const sc_core::sc_module_name& name, fifo_if* storage, unsigned int id, unsigned int latency,
         sc_core::sc_time t_read, sc_core::sc_time t_write, FIFODefinitions::TriggerType read_trigger,
         FIFODefinitions::TriggerType write_trigger, bool verbose);
    ~FIFO() override;

    int used() const override;
    int size() const override;
    void debug() const override;
    bool nb_peek(unsigned int& word, int n) const override;
    bool nb_poke(const unsigned int& word, int n) override;

    unsigned int get_threshold_from_read_interface() override;
    void set_threshold_from_read_interface(unsigned int threshold) override;
    void set_interruption_enable_from_read_interface(bool enable) override;
    void get(void* word) override;
    bool nb_can_get() const override;
    bool nb_get(void* word) override;
    const sc_core::sc_event& ok_to_get() const override;

    unsigned int get_threshold_from_write_interface() override;
    void set_threshold_from_write_interface(unsigned int threshold) override;
    void set_interruption_enable_from_write_interface(bool enable) override;
    void put(const void* word) override;
    bool nb_can_put() const override;
    bool nb_put(const void* word) override;
    const sc_core::sc_event& ok_to_put() const override;

    unsigned int get_width() const override;
    void attach(monitor_engine* engine) override;

    // The timed, monitored view of the storage (the reset drain of the FIFO modules goes through it).
    monitorable_fifo& get_monitorable_fifo() { return m_fifo; }

private:
    void GenerateInterruptReadInterface();
    void GenerateInterruptWriteInterface();
    void generateEdgeInterrupt(FIFOInterface* itf);
    void generateLevelInterrupt(FIFOInterface* itf);
    void waitForEvent(FIFOInterface* itf);
    bool isEdgeDetected(FIFOInterface* itf, unsigned int previous_used, bool previous_enable);
    void generateInterrupt(FIFOInterface* itf);

    const char* side_text(const FIFOInterface* itf) const;
    const char* interrupt_text(const FIFOInterface* itf) const;

    monitorable_fifo m_fifo;
    std::map<FIFODefinitions::InterfaceType, std::unique_ptr<FIFOInterface>> m_interfaces;
    // What each side's interrupt thread waits for (words written, words read, the side's threshold or
    // enable changed), built once rather than on every wait.
    sc_core::sc_event_or_list m_read_side_events;
    sc_core::sc_event_or_list m_write_side_events;
    std::string m_name;
    bool m_verbose;
};

// The edge test of one side: the condition is met now, the side is enabled, and before (with the previous
// fill level and enable, but the current threshold) it was not met or not enabled. A change of the threshold
// alone therefore never makes an edge.
bool isFIFOEdgeDetected(FIFOInterface* itf, fifo_if* fifo, unsigned int previous_used, bool previous_enable);
