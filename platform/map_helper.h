#pragma once

// Mapping of device memory for the timer driver on a target that has one; nothing to map in the simulator.
void map_helper();
void unmap_helper();
