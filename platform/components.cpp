#include "platform/components.h"

namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;  // no byte order given: the host's applies
constexpr uint32_t kLittle = 0;

}  // namespace

const component_spec component_specs[27] = {
    {17, kNone, COMPONENT_DEVICE},                  // axi4_interconnect0
    {4, kLittle, COMPONENT_MODULE},                 // software task
    {2, kNone, COMPONENT_MODULE},                   // display0
    {5, kNone, COMPONENT_MODULE},                   // filtering0
    {7, kLittle, COMPONENT_MODULE},                 // software task
    {8, kLittle, COMPONENT_MODULE},                 // software task
    {14, kNone, COMPONENT_DEVICE},                  // msa_fifo_read0
    {25, kNone, COMPONENT_DEVICE},                  // msa_fifo_read1
    {18, kNone, COMPONENT_DEVICE},                  // msa_fifo_read2
    {26, kNone, COMPONENT_DEVICE},                  // msa_fifo_read3
    {20, kNone, COMPONENT_DEVICE},                  // msa_fifo_write0
    {27, kNone, COMPONENT_DEVICE},                  // msa_fifo_write1
    {21, kNone, COMPONENT_DEVICE},                  // msa_fifo_write2
    {13, kNone, COMPONENT_DEVICE},                  // msa_fifo_write3
    {24, kNone, COMPONENT_DEVICE},                  // msa_fifo_write4
    {19, kNone, COMPONENT_DEVICE},                  // pic0
    {23, kNone, COMPONENT_DEVICE},                  // processor_fifo2
    {12, kNone, COMPONENT_DEVICE},                  // processor_fifo5
    {15, kNone, COMPONENT_PROCESSOR_FIFO_ADAPTER},  // processor_fifo_adapter1
    {6, kNone, COMPONENT_MODULE},                   // reception0
    {16, kNone, COMPONENT_DEVICE},                  // register_adapter0
    {3, kNone, COMPONENT_REGISTER_FILE},            // register_file0
    {1, kLittle, COMPONENT_MODULE},                 // software task
    {22, kNone, COMPONENT_DEVICE},                  // simulation_helper0
    {9, kNone, COMPONENT_DEVICE},                   // soc_ddr
    {10, kNone, COMPONENT_DEVICE},                  // zynq_ultrascale_apu0
    {11, kNone, COMPONENT_DEVICE},                  // zynq_ultrascale_interconnect0
};

const ombrixlib_global::component_container components = {27, component_specs};
