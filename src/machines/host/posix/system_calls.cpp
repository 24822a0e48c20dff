// Alone in its file: an executable that defines systemCalls() itself (a test build of fwx
// with a faulty device) keeps this one from being linked.
#include "machines/host/posix/system_calls.h"

namespace host {

SystemCalls& systemCalls() {
    return realSystemCalls();
}

}  // namespace host
