/*
 * Holds the program's one run record; a reset assigns in place, so references to its members stay
 * valid.
 */
#include "runrecords/records.h"

RunRecordsState RunRecords;

void runRecordsReset() {
    RunRecords = RunRecordsState{};
}
