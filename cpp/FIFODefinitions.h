#pragma once

namespace FIFODefinitions {

enum TriggerType {
    // A pulse of one side period when the threshold condition becomes true.
    EDGE_TRIGGER = 0,
    // The output follows "threshold met and enabled".
    LEVEL_TRIGGER = 1
};

// The two sides of a FIFO channel.
enum InterfaceType { READ_INTERFACE = 0, WRITE_INTERFACE = 1 };

}  // namespace FIFODefinitions
