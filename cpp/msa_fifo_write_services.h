/*
 * Names the write-side FIFO behaviour as a class and leaves compiling its template to one source.
 */
#pragma once

#include "cpp/msa_fifo_services.h"
#include "cpp/msa_fifo_sides.h"

extern template class msa_fifo_services<msa_fifo_write_side>;

// Behaviour of an msa_fifo_write (see msa_fifo_services).
class msa_fifo_write_services : public msa_fifo_services<msa_fifo_write_side> {
public:
    using msa_fifo_services::msa_fifo_services;
};
