/*
 * Wraps an inner FIFO channel in a SystemC module that adds an interrupt output for each side.
 * Data calls pass straight to m_fifo, while threshold and enable calls go to the read or write
 * interface object. Two processes, one per side, watch the fill level and drive irq_has_data and
 * irq_has_room, either as one-period pulses or as a level, depending on the side's trigger type.
 * Each process sleeps on its side's event list, which the constructor builds from the channel's
 * get and put events and that side's threshold event.
 */
#include "cpp/FIFO.h"

#include "cpp/OmbrixDisplayImpl.h"
#include "cpp/ReadInterface.h"
#include "cpp/SystemCFacade.h"
#include "cpp/WriteInterface.h"

FIFO::FIFO(const sc_core::sc_module_name& name, fifo_if* storage, unsigned int id, unsigned int latency,
           sc_core::sc_time t_read, sc_core::sc_time t_write, FIFODefinitions::TriggerType read_trigger,
           FIFODefinitions::TriggerType write_trigger, bool verbose)
    : sc_core::sc_module(name),
      irq_has_data("irq_has_data"),
      irq_has_room("irq_has_room"),
      m_fifo("FIFO", storage, t_read, t_write, id, latency, verbose),
      m_name(static_cast<const char*>(name)),
      m_verbose(verbose) {
    irq_has_data.initialize(false);
    irq_has_room.initialize(false);
    // The interface objects must exist before the event lists below are built, since each list
    // takes an event from one of them. Each object also receives the address of the port it
    // drives.
    m_interfaces[FIFODefinitions::READ_INTERFACE].reset(
        new ReadInterface(t_read, read_trigger, &irq_has_data));
    m_interfaces[FIFODefinitions::WRITE_INTERFACE].reset(
        new WriteInterface(t_write, write_trigger, &irq_has_room));
    // Both sides listen to gets and puts alike, because either one changes the fill level that
    // both threshold tests use. Only the threshold event belongs to a single side.
    m_read_side_events |= m_fifo.ok_to_get();
    m_read_side_events |= m_fifo.ok_to_put();
    m_read_side_events |= m_interfaces[FIFODefinitions::READ_INTERFACE]->get_threshold_change_event();
    m_write_side_events |= m_fifo.ok_to_get();
    m_write_side_events |= m_fifo.ok_to_put();
    m_write_side_events |= m_interfaces[FIFODefinitions::WRITE_INTERFACE]->get_threshold_change_event();
    SC_HAS_PROCESS(FIFO);
    // One process per side lets each wait for its own period and events without holding up the
    // other.
    SC_THREAD(GenerateInterruptReadInterface);
    SC_THREAD(GenerateInterruptWriteInterface);
}

FIFO::~FIFO() = default;

int FIFO::used() const { return m_fifo.used(); }

int FIFO::size() const { return m_fifo.size(); }

void FIFO::debug() const { m_fifo.debug(); }

bool FIFO::nb_peek(unsigned int& word, int n) const { return m_fifo.nb_peek(word, n); }

bool FIFO::nb_poke(const unsigned int& word, int n) { return m_fifo.nb_poke(word, n); }

unsigned int FIFO::get_threshold_from_read_interface() {
    return m_interfaces[FIFODefinitions::READ_INTERFACE]->get_threshold();
}

void FIFO::set_threshold_from_read_interface(unsigned int threshold) {
    m_interfaces[FIFODefinitions::READ_INTERFACE]->set_threshold(threshold);
}

void FIFO::set_interruption_enable_from_read_interface(bool enable) {
    m_interfaces[FIFODefinitions::READ_INTERFACE]->set_interruption_enable(enable);
}

void FIFO::get(void* word) { m_fifo.get(word); }

bool FIFO::nb_can_get() const { return m_fifo.nb_can_get(); }

bool FIFO::nb_get(void* word) { return m_fifo.nb_get(word); }

const sc_core::sc_event& FIFO::ok_to_get() const { return m_fifo.ok_to_get(); }

unsigned int FIFO::get_threshold_from_write_interface() {
    return m_interfaces[FIFODefinitions::WRITE_INTERFACE]->get_threshold();
}

void FIFO::set_threshold_from_write_interface(unsigned int threshold) {
    m_interfaces[FIFODefinitions::WRITE_INTERFACE]->set_threshold(threshold);
}

void FIFO::set_interruption_enable_from_write_interface(bool enable) {
    m_interfaces[FIFODefinitions::WRITE_INTERFACE]->set_interruption_enable(enable);
}

void FIFO::put(const void* word) { m_fifo.put(word); }

bool FIFO::nb_can_put() const { return m_fifo.nb_can_put(); }

bool FIFO::nb_put(const void* word) { return m_fifo.nb_put(word); }

const sc_core::sc_event& FIFO::ok_to_put() const { return m_fifo.ok_to_put(); }

unsigned int FIFO::get_width() const { return m_fifo.get_width(); }

void FIFO::attach(monitor_engine* engine) { m_fifo.attach(engine); }

const char* FIFO::side_text(const FIFOInterface* itf) const {
    return itf->get_interface_type() == FIFODefinitions::READ_INTERFACE ? "read interface"
                                                                        : "write interface";
}

const char* FIFO::interrupt_text(const FIFOInterface* itf) const {
    return itf->get_interface_type() == FIFODefinitions::READ_INTERFACE ? "HasData" : "HasRoom";
}

void FIFO::GenerateInterruptReadInterface() {
    generateInterrupt(m_interfaces[FIFODefinitions::READ_INTERFACE].get());
}

void FIFO::GenerateInterruptWriteInterface() {
    generateInterrupt(m_interfaces[FIFODefinitions::WRITE_INTERFACE].get());
}

// The trigger type is read once, when the process starts, and neither loop returns, so a later
// change of type would not be noticed here.
void FIFO::generateInterrupt(FIFOInterface* itf) {
    if (itf->get_trigger_type() == FIFODefinitions::EDGE_TRIGGER) {
        generateEdgeInterrupt(itf);
    } else {
        generateLevelInterrupt(itf);
    }
}

// An edge needs the threshold met and the interrupt enabled now, with at least one of the two
// false before. If the test is met from 4 words up, going from 3 to 4 while enabled is an edge and
// going from 4 to 5 is not. Enabling the interrupt at an unchanged 5 is also an edge, because
// previous_enable was false.
bool isFIFOEdgeDetected(FIFOInterface* itf, fifo_if* fifo, unsigned int previous_used, bool previous_enable) {
    const unsigned int size = static_cast<unsigned int>(fifo->size());
    // The earlier fill is judged by the interface's present threshold, not the one in force at
    // that time. With the fill unchanged both tests therefore agree, and only a switch from
    // disabled to enabled can give an edge.
    const bool met_before = itf->is_threshold_met(previous_used, size);
    const bool met_now = itf->is_threshold_met(static_cast<unsigned int>(fifo->used()), size);
    return met_now && itf->get_interruption_enable() && (!met_before || !previous_enable);
}

bool FIFO::isEdgeDetected(FIFOInterface* itf, unsigned int previous_used, bool previous_enable) {
    return isFIFOEdgeDetected(itf, &m_fifo, previous_used, previous_enable);
}

void FIFO::generateEdgeInterrupt(FIFOInterface* itf) {
    // The starting state serves as its own predecessor, so the first pass writes false even if the
    // threshold is already met and the interrupt enabled.
    unsigned int previous_used = static_cast<unsigned int>(used());
    bool previous_enable = itf->get_interruption_enable();
    if (m_verbose) {
        OmbrixPrintVerbose(m_name.c_str(), "Fifo %s configured to generate edge interrupt\n", side_text(itf));
    }
    for (;;) {
        const bool edge = isEdgeDetected(itf, previous_used, previous_enable);
        // Written on every pass, not just on an edge, because this same write also ends the
        // previous pulse.
        itf->get_irq()->write(edge);
        if (edge && m_verbose) {
            OmbrixPrintVerbose(m_name.c_str(), "Sending out edge %s interrupt", interrupt_text(itf));
        }
        // After a pulse the next test compares against the state at the pulse (met and enabled), so the
        // output falls one period later and changes during the pulse are judged against that state.
        previous_used = static_cast<unsigned int>(used());
        previous_enable = itf->get_interruption_enable();
        if (edge) {
            // After a pulse the wait is for time alone. Waiting for an event here would leave the
            // output high until the FIFO next changed.
            sc_core::wait(itf->get_period());
        } else {
            waitForEvent(itf);
        }
    }
}

// Keeps the output equal to "threshold met and enabled" as of the latest evaluation. Unlike the
// edge loop it holds no earlier state, so a condition already true at the start raises the line on
// the first pass.
void FIFO::generateLevelInterrupt(FIFOInterface* itf) {
    if (m_verbose) {
        OmbrixPrintVerbose(m_name.c_str(), "Fifo %s configured to generate level interrupt\n",
                           side_text(itf));
    }
    sc_core::sc_out<bool>* irq = itf->get_irq();
    for (;;) {
        const bool level =
            itf->is_threshold_met(static_cast<unsigned int>(used()), static_cast<unsigned int>(size())) &&
            itf->get_interruption_enable();
        // irq->read() still gives the value from the previous evaluation, so the message appears
        // once per rise and not on each pass while the line stays high.
        if (level && !irq->read() && m_verbose) {
            OmbrixPrintVerbose(m_name.c_str(), "Sending out level %s interrupt", interrupt_text(itf));
        }
        irq->write(level);
        waitForEvent(itf);
    }
}

// With a period of 10 ns and an evaluation at 0, changes at 3 and 7 ns lead to one evaluation at
// 10 ns, while a first change at 25 ns is handled at 25 ns.
void FIFO::waitForEvent(FIFOInterface* itf) {
    // Re-evaluate only after something changed, and never sooner than one period after the previous
    // evaluation: changes within that period merge into one evaluation at its end.
    waitBoth(itf->get_period(), itf->get_interface_type() == FIFODefinitions::READ_INTERFACE
                                    ? m_read_side_events
                                    : m_write_side_events);
}
