#include "cpp/async_stop_request.h"

async_stop_request::async_stop_request(const char* name) : sc_core::sc_prim_channel(name) {}

void async_stop_request::request() { async_request_update(); }

void async_stop_request::update() { sc_core::sc_stop(); }
