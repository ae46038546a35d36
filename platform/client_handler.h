#pragma once

#include <string>

#include "platform/client_socket_helper.h"

// Host of the image client: it runs beside the simulator.
constexpr const char* image_client_host = "127.0.0.1";

// One TCP client connection to the image client, opened in the constructor. The simulator is always the
// client and the image client must already listen: there is no retry. Failures are printed to standard output
// and left in `error`; nothing here throws or stops the simulation.
class client_handler {
public:
    client_handler(const char* name, const char* host, const char* service);
    // Shuts the connection down both ways and closes it, when a socket is open.
    ~client_handler();

    client_handler(const client_handler&) = delete;
    client_handler& operator=(const client_handler&) = delete;

    // The connection; invalid_socket until connected and once a send or receive error has closed it.
    socket_handle sock = invalid_socket;
    // The owning module's name, not copied: the module outlives its link.
    const char* name;
    // The image client's port, as the warnings of a long wait name it.
    const std::string service;
    // 0 once connected; otherwise the resolver's code, -1 when no socket could be opened, or connect's
    // result. It stays 0 after a later send or receive error has closed the socket.
    int error = 0;
};
