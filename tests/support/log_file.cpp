#include <cstdio>

// Test programs stand in for the application, which owns the print hook's log.
FILE* log_file = nullptr;
