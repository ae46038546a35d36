#pragma once

#include <cstdint>
#include <systemc>
#include <tlm>

#include "cpp/abstract_slave.h"

// Behaviour of the interrupt controller.
//
// Timing: an access first waits out the delay annotated so far, then changes its register and answers with
// one clock period. The output is evaluated one period after the event that asks for it (an access that has
// taken effect, an input change, a reset), so it always reflects the registers as the software left them.
// After an acknowledge the output drops for one period even while other lines stay pending, and the next
// evaluation raises it again.
class pic_services : public abstract_slave {
public:
    enum register_offset : uint32_t {
        ISR = 0x00,  // status: latched inputs
        IPR = 0x04,  // pending: ISR & IER
        IER = 0x08,  // enable mask
        IAR = 0x0C,  // acknowledge
        SIE = 0x10,  // set enable bits
        CIE = 0x14,  // clear enable bits
        IVR = 0x18,  // vector: lowest pending line
        MER = 0x1C   // master enable: bit 0 drives the output, bit 1 always set
    };

    SC_HAS_PROCESS(pic_services);
    pic_services(const sc_core::sc_module_name& name, unsigned int id, double period,
                 sc_core::sc_time_unit unit, sc_core::sc_in<bool>& reset, sc_core::sc_out<bool>& irq_out,
                 sc_core::sc_in<bool>* irq_in, bool verbose);

    // Reads and writes wait in the caller's process: the caller must be a thread process.
    void access(tlm::tlm_generic_payload& payload, sc_core::sc_time& delay) override;

    void reset_registers();
    void probe_input_irqs();

    // Number of inputs served: one more than the highest input bound at the end of elaboration.
    unsigned int get_irq_count() const { return irq_count; }

protected:
    void before_end_of_elaboration() override;

private:
    void read(tlm::tlm_generic_payload& payload, sc_core::sc_time& delay);
    void write(tlm::tlm_generic_payload& payload, sc_core::sc_time& delay);
    // Waits the incoming delay and checks the payload; false when refused (status already set).
    bool begin_access(tlm::tlm_generic_payload& payload, sc_core::sc_time& delay, int length_line,
                      int byte_enable_line);
    void reset_thread();
    void irq_out_thread();
    // True when it drove the acknowledge pulse while lines are still pending.
    bool evaluate_output();

    sc_core::sc_event access_event;
    unsigned int irq_count;
    bool ack_pending;
    sc_core::sc_in<bool>& reset;
    sc_core::sc_out<bool>& irq_out;
    sc_core::sc_in<bool>* irq_in;

    uint32_t isr;
    uint32_t ipr;
    uint32_t ier;
    uint32_t iar;
    uint32_t sie;
    uint32_t cie;
    uint32_t ivr;
    uint32_t mer;
};
