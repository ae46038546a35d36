/*
 * Explicitly instantiates avro_marshaller for tlm_transport, so its code is emitted here.
 */
#include "include/parvex/avro_marshaller.h"

namespace parvex {

template class avro_marshaller<tlm_transport>;

}  // namespace parvex
