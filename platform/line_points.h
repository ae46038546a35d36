#pragma once

// One line record as the embedded software lays it out in DDR. Its inner layout belongs to the software and
// to the image client: the simulator moves the 16 bytes unchanged and never looks inside.
struct line_points {
    unsigned char bytes[16];
};

static_assert(sizeof(line_points) == 16, "a line record is 16 bytes on the wire and in DDR");
