/*
 * Models an interrupt controller in which bus accesses and input lines act on registers, while one
 * thread turns those registers into the output level. An access reads or changes its register and
 * then notifies access_event; that event, a reset or a change on a served input wakes
 * irq_out_thread, which latches the inputs, waits one period, latches again and calls
 * evaluate_output. The processes share the registers and ack_pending without a lock, relying on
 * SystemC running a process undisturbed between two waits. before_end_of_elaboration has to settle
 * irq_count before the thread builds its event list.
 */
#include "cpp/pic_services.h"

#include "cpp/OmbrixDisplayImpl.h"
#include "cpp/register_slave.h"
#include "cpp/sc_constants.h"

namespace {

const char* const kSource = "cpp/pic_services";
// IVR holds this while no line is signalled; it lies outside the line numbers 0 to 31, so it
// cannot be mistaken for a vector.
constexpr uint32_t kNoVector = 0xFFFFFFFFu;
constexpr unsigned int kInputs = 32;

// The lines of the length and byte-enable checks' reports, by the half that makes them.
enum check_line : int {
    read_length_line = 192,
    read_byte_enables_line = 197,
    write_length_line = 267,
    write_byte_enables_line = 272,
};

}  // namespace

pic_services::pic_services(const sc_core::sc_module_name& name, unsigned int id, double period,
                           sc_core::sc_time_unit unit, sc_core::sc_in<bool>& reset,
                           sc_core::sc_out<bool>& irq_out, sc_core::sc_in<bool>* irq_in, bool verbose)
    : abstract_slave(name, sc_core::sc_time(period, unit), id, verbose),
      irq_count(0),
      ack_pending(false),
      reset(reset),
      irq_out(irq_out),
      irq_in(irq_in) {
    reset_registers();
    SC_METHOD(reset_thread);
    sensitive << reset;
    SC_THREAD(irq_out_thread);
    // initialize is usable before the port is bound, whereas a write needs the signal to be there
    // already.
    irq_out.initialize(false);
}

// Leaves every line enabled and the output unmasked, so interrupts work without any software
// setup. ack_pending is not a register and is left to the caller.
void pic_services::reset_registers() {
    isr = 0;
    ipr = 0;
    ier = 0xFFFFFFFFu;
    iar = 0;
    sie = 0;
    cie = 0;
    ivr = kNoVector;
    mer = 3;
}

void pic_services::before_end_of_elaboration() {
    for (unsigned int i = 0; i < kInputs; ++i) {
        if (irq_in[i].bind_count() == 0) {
            irq_in[i].bind(alwaysLow());
        } else {
            // The last bound index wins, so gaps count as served: with inputs 0 and 5 bound,
            // irq_count is 6 and inputs 1 to 4 are polled through their alwaysLow() binding.
            irq_count = i + 1;
        }
    }
    if (irq_out.bind_count() == 0) {
        if (verbose) {
            OmbrixPrintVerbose(name(), "%s will be connected with a termination connector\n", irq_out.name());
        }
        irq_out.bind(boolSink());
    }
    if (reset.bind_count() == 0) {
        if (verbose) {
            OmbrixPrintVerbose(name(), "%s will be connected with a termination connector\n", reset.name());
        }
        reset.bind(alwaysLow());
    }
}

void pic_services::access(tlm::tlm_generic_payload& payload, sc_core::sc_time& delay) {
    register_slave::dispatch(
        payload, register_slave::other_commands::to_write, [&] { read(payload, delay); },
        [&] { write(payload, delay); });
    // Only now has the access taken effect: an evaluation asked for earlier would miss it.
    access_event.notify(sc_core::SC_ZERO_TIME);
}

bool pic_services::begin_access(tlm::tlm_generic_payload& payload, sc_core::sc_time& delay, int length_line,
                                int byte_enable_line) {
    // The caller's delay is spent here as simulated time and must then be cleared, or it would be
    // counted twice. With a 10 ns period and 30 ns annotated, the call waits 30 ns and returns a
    // delay of 10 ns; a refused access returns zero.
    wait(delay);
    delay = sc_core::SC_ZERO_TIME;
    if (!register_slave::check_word_length(payload, name(), {kSource, length_line}, false) ||
        !register_slave::check_no_byte_enables(payload, name(), {kSource, byte_enable_line})) {
        return false;
    }
    delay = latency;
    return true;
}

void pic_services::read(tlm::tlm_generic_payload& payload, sc_core::sc_time& delay) {
    const uint32_t offset = get_offset(payload);
    // A refused access already carries its error status, so returning here keeps the OK status
    // below from overwriting it.
    if (!begin_access(payload, delay, read_length_line, read_byte_enables_line)) return;
    tlm::tlm_response_status status = tlm::TLM_OK_RESPONSE;
    switch (offset) {
        case ISR:
            register_slave::store_word(payload, isr);
            if (verbose) OmbrixPrintVerbose(name(), "Received a READ request for ISR register (%#x)\n", isr);
            break;
        case IPR:
            register_slave::store_word(payload, ipr);
            break;
        case IER:
            register_slave::store_word(payload, ier);
            if (verbose) OmbrixPrintVerbose(name(), "Received a READ request for IER register (%#x)\n", ier);
            break;
        case IAR:
            // The write-only registers answer an error and leave the initiator's data buffer as it
            // was.
            status = tlm::TLM_COMMAND_ERROR_RESPONSE;
            OmbrixPrintWarning(name(), "Address %#x (interrupt acknowledge register) is write only\n ", IAR);
            break;
        case SIE:
            status = tlm::TLM_COMMAND_ERROR_RESPONSE;
            OmbrixPrintWarning(name(), "Address %#x (set interrupt enable register) is write only\n ", SIE);
            break;
        case CIE:
            status = tlm::TLM_COMMAND_ERROR_RESPONSE;
            OmbrixPrintWarning(name(), "Address %#x (clear interrupt enable register) is write only\n ", CIE);
            break;
        case IVR:
            register_slave::store_word(payload, ivr);
            break;
        case MER:
            register_slave::store_word(payload, mer);
            break;
        default:
            status = tlm::TLM_ADDRESS_ERROR_RESPONSE;
            OmbrixPrintWarning(name(), "Trying to read to an invalid address offset\n");
            break;
    }
    payload.set_response_status(status);
}

// Changes registers only; irq_out moves later, when irq_out_thread evaluates them. Writes to the
// read-only registers and to unknown offsets change nothing and answer an error.
void pic_services::write(tlm::tlm_generic_payload& payload, sc_core::sc_time& delay) {
    const uint32_t offset = get_offset(payload);
    if (!begin_access(payload, delay, write_length_line, write_byte_enables_line)) return;
    const uint32_t value = register_slave::load_word(payload);
    tlm::tlm_response_status status = tlm::TLM_OK_RESPONSE;
    switch (offset) {
        case ISR:
            status = tlm::TLM_COMMAND_ERROR_RESPONSE;
            OmbrixPrintError(kSource, 292, name(), "Address %#x (interrupt status register) is read only \n",
                             ISR);
            break;
        case IPR:
            status = tlm::TLM_COMMAND_ERROR_RESPONSE;
            OmbrixPrintError(kSource, 298, name(), "Address %#x (interrupt pending register) is read only \n",
                             IPR);
            break;
        case IER:
            if (verbose) {
                OmbrixPrintVerbose(name(), "Received a WRITE request for IER register (%lx)\n",
                                   static_cast<unsigned long>(value));
            }
            ier = value;
            break;
        case IAR:
            // Each served bit is consumed by the loop below. Writing 0x5 with ISR at 0x7 and at
            // least three lines served leaves ISR at 0x2 and IAR without those two bits.
            iar |= value;
            // Bits of lines not served stay in IAR without effect.
            for (unsigned int i = 0; i < irq_count; ++i) {
                const uint32_t bit = 1u << i;
                if ((iar & bit) == 0) continue;
                if (verbose) OmbrixPrintVerbose(name(), "Received an ACK request for interrupt %d", i);
                // One flag covers the whole controller, so acknowledging several lines in one
                // write gives a single low pulse.
                ack_pending = true;
                // Clearing the latch does not silence the source: if the input is still high, the
                // next probe latches it again, so a device should drop its line before the
                // acknowledge.
                isr &= ~bit;
                ipr = isr & ier;
                iar &= ~bit;
            }
            break;
        case SIE:
            if (verbose) {
                OmbrixPrintVerbose(name(), "Received a WRITE request for SIE register (%lx)",
                                   static_cast<unsigned long>(value));
            }
            // Adds to the mask without a read-modify-write by software: IER 0x1 and a value of 0x4
            // give 0x5. CIE is the reverse and takes 0x5 back to 0x1 for the same value.
            ier |= value;
            sie = value;
            break;
        case CIE:
            if (verbose) {
                OmbrixPrintVerbose(name(), "Received a WRITE request for CIE register (%lx)",
                                   static_cast<unsigned long>(value));
            }
            cie = value;
            ier &= ~value;
            break;
        case IVR:
            status = tlm::TLM_COMMAND_ERROR_RESPONSE;
            OmbrixPrintError(kSource, 352, name(), "Address %#x (interrupt vector register) is read only \n",
                             IVR);
            break;
        case MER:
            if (verbose) {
                OmbrixPrintVerbose(name(), "Received a WRITE request for MER register (%lx)\n",
                                   static_cast<unsigned long>(value));
            }
            // Keeps only bit 0 and forces bit 1, so MER is 2 (output masked) or 3 (output driven),
            // the two values evaluate_output tells apart.
            mer = (value & 1u) + 2u;
            break;
        default:
            status = tlm::TLM_ADDRESS_ERROR_RESPONSE;
            OmbrixPrintError(kSource, 369, name(), "Trying to write to an invalid address offset\n");
            break;
    }
    payload.set_response_status(status);
}

void pic_services::probe_input_irqs() {
    for (unsigned int i = 0; i < irq_count; ++i) {
        const uint32_t bit = 1u << i;
        if (!irq_in[i].read() || (isr & bit) != 0) continue;
        isr |= bit;
        ipr = ier & isr;
        if (verbose) {
            OmbrixPrintVerbose(name(), "Input interrupt #%d is detected (ISR= %#x/ IPR= %#x)", i, isr, ipr);
        }
    }
}

void pic_services::reset_thread() {
    // The method runs on both edges of the signal and once at simulation start, but acts only when
    // the level is high. The registers are cleared once per rise, not held while reset stays high.
    if (!reset.read()) return;
    if (verbose) OmbrixPrintVerbose(name(), "RESET signal received");
    ack_pending = false;
    reset_registers();
    // The output follows the cleared registers (or the lines still high) at the next evaluation.
    access_event.notify(sc_core::SC_ZERO_TIME);
}

void pic_services::irq_out_thread() {
    // Built once, when the thread first runs, so inputs outside irq_count never wake it.
    sc_core::sc_event_or_list wake_up;
    wake_up |= access_event;
    for (unsigned int i = 0; i < irq_count; ++i) wake_up |= irq_in[i].value_changed_event();
    bool again = false;
    for (;;) {
        if (!again) wait(wake_up);
        probe_input_irqs();
        // Probing on both sides of this wait catches a line that drops during it as well as one
        // that rises during it. An access_event notified meanwhile wakes nobody, but its register
        // change is still seen by the evaluation that follows.
        wait(latency);
        probe_input_irqs();
        // After the acknowledge pulse a line still pending is signalled again one period later, without
        // waiting for some other event.
        again = evaluate_output();
    }
}

bool pic_services::evaluate_output() {
    // Masking drops the output but keeps ISR, so lines latched in the meantime are signalled once
    // MER is back to 3.
    if (mer == 2) {
        if (irq_out.read() && verbose) OmbrixPrintVerbose(name(), "Deactivated interrupt signal\n");
        irq_out.write(false);
        ivr = kNoVector;
        if (verbose) OmbrixPrintVerbose(name(), "All interrupts are masked");
        return false;
    }
    if (mer != 3) return false;
    ipr = isr & ier;
    if (ipr == 0) {
        // The output goes low here anyway, which serves as the acknowledge pulse; a flag left set
        // would hold back the next interrupt by one period.
        ack_pending = false;
        if (irq_out.read() && verbose) {
            OmbrixPrintVerbose(name(), "irq_out: Interrupt #%d Deactivated", static_cast<int>(ivr));
        }
        irq_out.write(false);
        ivr = kNoVector;
        return false;
    }
    ivr = kNoVector;
    // The lowest number has priority: IPR 0xC gives vector 2. A match is certain here, because ISR
    // bits are set only for lines below irq_count.
    for (unsigned int i = 0; i < irq_count; ++i) {
        if ((ipr & (1u << i)) != 0) {
            ivr = i;
            break;
        }
    }
    if (ack_pending) {
        irq_out.write(false);
        ack_pending = false;
        return true;
    }
    if (!irq_out.read() && verbose) {
        OmbrixPrintVerbose(name(), "irq_out: Interrupt #%d Activated", static_cast<int>(ivr));
    }
    // Writing true to an output already high makes no edge, so a lower-numbered line arriving now
    // changes IVR without a new edge on irq_out.
    irq_out.write(true);
    return false;
}
