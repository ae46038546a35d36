#include "platform/bus_addresses.h"

#include <iterator>

#include "platform/platform_numbers.h"

namespace {

using addr = ombrixlib_global::addr;

// The windows of the logic side's slaves and of the DDR, each in both the registry and an interconnect map.
constexpr addr processor_fifo_adapter1_window = {component_id::processor_fifo_adapter1, 0xA4000000u,
                                                 0xA4000FFFu};
constexpr addr register_adapter0_window = {component_id::register_adapter0, 0xA4001000u, 0xA4001FFFu};
constexpr addr simulation_helper0_window = {component_id::simulation_helper0, 0xA4002000u, 0xA4002FFFu};
constexpr addr pic0_window = {component_id::pic0, 0xA4003000u, 0xA4003FFFu};
constexpr addr soc_ddr_window = {component_id::soc_ddr, 0x00000000u, 0x3FFFFFFFu};

}  // namespace

const ombrixlib_global::addr addressable_component[] = {
    processor_fifo_adapter1_window, register_adapter0_window, pic0_window,
    simulation_helper0_window,      soc_ddr_window,
};

const ombrixlib_global::addr_container addressable_component_container = {std::size(addressable_component),
                                                                          addressable_component};

// Hardware modules reach the DDR through this range: their device offset n goes to 0x10000000 + n, while the
// offset check uses the DDR's own window above.
const ombrixlib_global::addr reserved_address_range[] = {
    {component_id::soc_ddr, 0x10000000u, 0x7FFFFFFFu},
};

const ombrixlib_global::addr_container reserved_address_range_container = {std::size(reserved_address_range),
                                                                           reserved_address_range};

// The logic side's row is the bridge to axi4_interconnect0 through the SoC shell: it carries the unknown id
// and no nested map, so an id lookup for a logic-side address through this map gives 0xFFFFFFFF.
const ombrixlib_global::bus_connection zynq_ultrascale_interconnect0_connections[] = {
    {zynq_ultrascale_interconnect0_port::soc_ddr, soc_ddr_window, nullptr},
    {zynq_ultrascale_interconnect0_port::logic_side,
     {ombrixlib_global::unknown_id(), 0xA4000000u, 0xAFFFFFFFu},
     nullptr},
};

const ombrixlib_global::bus_container zynq_ultrascale_interconnect0_container = {
    std::size(zynq_ultrascale_interconnect0_connections), zynq_ultrascale_interconnect0_connections};

const ombrixlib_global::bus_connection axi4_interconnect0_connections[] = {
    {axi4_interconnect0_port::processor_fifo_adapter1, processor_fifo_adapter1_window, nullptr},
    {axi4_interconnect0_port::register_adapter0, register_adapter0_window, nullptr},
    {axi4_interconnect0_port::simulation_helper0, simulation_helper0_window, nullptr},
    {axi4_interconnect0_port::pic0, pic0_window, nullptr},
};

const ombrixlib_global::bus_container axi4_interconnect0_container = {
    std::size(axi4_interconnect0_connections), axi4_interconnect0_connections};
