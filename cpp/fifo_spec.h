#pragma once

// One FIFO window of a processor FIFO adapter: first_id is the source of the accesses through it when
// first_is_source holds, the target otherwise.
struct fifo_spec {
    int first_id;
    int second_id;
    bool first_is_source;
};
