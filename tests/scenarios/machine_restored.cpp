// The check of the machine after a run, apart from the rig, which the soak tool builds without
// GoogleTest.
#include <gtest/gtest.h>

#include "machines/pc/dos.h"
#include "scenario_rig.h"

namespace scenario {

void expectMachineRestored(ScenarioRig& rig, uint8_t irq) {
    for (const uint8_t v : {uint8_t{0x1C}, uint8_t{0x09}, static_cast<uint8_t>(8 + irq)}) {
        EXPECT_EQ(rig.pc().vector(v), rig.vectorBefore(v)) << "vector " << int{v};
    }
    EXPECT_NE(rig.pc().imr() & (1u << irq), 0u);
    EXPECT_TRUE(rig.pc().machine().dos().breakFlag());
}

}  // namespace scenario
