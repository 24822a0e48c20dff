// Alone in its file: an executable that defines comCalls() itself (a test build of fwx.exe
// with a faulty port) keeps this one from being linked.
#include "machines/host/windows/com_calls.h"

namespace host {

ComCalls& comCalls() {
    return realComCalls();
}

}  // namespace host
