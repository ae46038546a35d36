/*
 * Explicitly instantiates parvex_manager with its TLM-2 arguments and converters.
 */
#include "include/parvex/parvex_manager.h"

namespace parvex {

template class parvex_manager<tlm2_b_transport_arguments, tlm2_request_converter, tlm2_response_converter>;

}  // namespace parvex
