// The two builds of the executables that tests run: with the as-built payload (in the build
// folder) and with the short payload of tests/payload (in build/short/, the same names),
// which most real-time runs stream so that a whole download takes seconds. Header only,
// without GoogleTest.
#pragma once

#include <string>

namespace hostrun {

enum class Payload { AsBuilt, Short };

// The folder of the build that carries `payload`.
inline std::string buildFolder(Payload payload) {
    return payload == Payload::Short ? FWX_SHORT_DIR : FWX_BINARY_DIR;
}

inline std::string fwxPath(Payload payload) {
    return buildFolder(payload) + "/fwx";
}

inline std::string modemPath(Payload payload) {
    return buildFolder(payload) + "/fwx-modem";
}

}  // namespace hostrun
