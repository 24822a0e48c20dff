// The case-name functor lives in support/case_name.h; this name of it is kept for tests that
// still include it from here.
#pragma once

#include "support/case_name.h"
