/*
 * Neither call does anything, so they need no pairing or order.
 */
#include "platform/map_helper.h"

void map_helper() {}

void unmap_helper() {}
