/*
 * Builds the constant table that gives each platform component its byte order and kind, and wraps
 * it with its length in the container that other code reads. Nothing runs here, and a compile-time
 * check ties the table's length to the component ids.
 */
#include "platform/components.h"

#include <iterator>

#include "platform/platform_numbers.h"

namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;  // no byte order given: the host's applies
// Zero is a real setting here, so a row without a byte order must say kNone and not 0.
constexpr uint32_t kLittle = 0;

}  // namespace

// Kind and byte order are independent: task1, task4, task7 and task8 are modules with kLittle,
// while display0, filtering0 and reception0 are modules with kNone.
const component_spec component_specs[] = {
    {component_id::axi4_interconnect0, kNone, COMPONENT_DEVICE},
    {component_id::task4, kLittle, COMPONENT_MODULE},
    {component_id::display0, kNone, COMPONENT_MODULE},
    {component_id::filtering0, kNone, COMPONENT_MODULE},
    {component_id::task7, kLittle, COMPONENT_MODULE},
    {component_id::task8, kLittle, COMPONENT_MODULE},
    {component_id::msa_fifo_read0, kNone, COMPONENT_DEVICE},
    {component_id::msa_fifo_read1, kNone, COMPONENT_DEVICE},
    {component_id::msa_fifo_read2, kNone, COMPONENT_DEVICE},
    {component_id::msa_fifo_read3, kNone, COMPONENT_DEVICE},
    {component_id::msa_fifo_write0, kNone, COMPONENT_DEVICE},
    {component_id::msa_fifo_write1, kNone, COMPONENT_DEVICE},
    {component_id::msa_fifo_write2, kNone, COMPONENT_DEVICE},
    {component_id::msa_fifo_write3, kNone, COMPONENT_DEVICE},
    {component_id::msa_fifo_write4, kNone, COMPONENT_DEVICE},
    {component_id::pic0, kNone, COMPONENT_DEVICE},
    {component_id::processor_fifo2, kNone, COMPONENT_DEVICE},
    {component_id::processor_fifo5, kNone, COMPONENT_DEVICE},
    {component_id::processor_fifo_adapter1, kNone, COMPONENT_PROCESSOR_FIFO_ADAPTER},
    {component_id::reception0, kNone, COMPONENT_MODULE},
    {component_id::register_adapter0, kNone, COMPONENT_DEVICE},
    {component_id::register_file0, kNone, COMPONENT_REGISTER_FILE},
    {component_id::task1, kLittle, COMPONENT_MODULE},
    {component_id::simulation_helper0, kNone, COMPONENT_DEVICE},
    {component_id::soc_ddr, kNone, COMPONENT_DEVICE},
    {component_id::zynq_ultrascale_apu0, kNone, COMPONENT_DEVICE},
    {component_id::zynq_ultrascale_interconnect0, kNone, COMPONENT_DEVICE},
};

// Compares totals only: a new id without a row stops the build, but one id listed twice in place
// of another still passes.
static_assert(std::size(component_specs) == component_id::count, "one row per component id");

// The length comes from the array itself, so an added row needs no change here.
const ombrixlib_global::component_container components = {std::size(component_specs), component_specs};
