// The usage text: printed for the help switch, and after the report of ST_USER_ABORT.
#pragma once

#include "runrecords/records.h"

// Prints the usage text on standard output. Returns ST_OK.
StatusNumber printUsage();
