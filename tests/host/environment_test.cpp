// Which UARTs the environment wires, and to which interrupt lines.
#include "platform/host/environment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Sets environment variables for one test and takes them away again.
class ScopedEnvironment {
  public:
    // The loop reads the member because the parameter has been moved from. The last argument of
    // setenv makes it replace a value that is already set.
    explicit ScopedEnvironment(std::vector<std::pair<std::string, std::string>> variables)
        : variables_(std::move(variables)) {
        for (const auto& [name, value] : variables_) {
            setenv(name.c_str(), value.c_str(), 1);
        }
    }
    // Removes each variable by name, so the next test starts without it.
    ~ScopedEnvironment() {
        for (const auto& [name, value] : variables_) {
            unsetenv(name.c_str());
        }
    }
    // A copy would unset the variables when destroyed, while the original still relied on them.
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  private:
    std::vector<std::pair<std::string, std::string>> variables_;
};

// Returns the first entry with this base, or nullptr. The pointer is into `ports` and is valid
// only while that vector lives unchanged.
const host::PortAssignment* find(const std::vector<host::PortAssignment>& ports, uint16_t base) {
    for (const host::PortAssignment& port : ports) {
        if (port.base == base) {
            return &port;
        }
    }
    return nullptr;
}

TEST(Environment, com_ports_have_their_standard_lines_and_a_custom_base_irq_4) {
    const ScopedEnvironment env({{"FWX_COM2", "sim"}, {"FWX_PORT_280", "sim:fast"}});
    const auto ports = host::portAssignmentsFromEnvironment();
    // Four COM ports are listed whether set or not, and the board at 0x280 follows as the fifth.
    ASSERT_EQ(ports.size(), 5u);
    EXPECT_EQ(ports[0].base, 0x3F8);
    EXPECT_EQ(ports[0].irq, 4);
    EXPECT_FALSE(ports[0].explicitlySet);
    EXPECT_EQ(ports[1].base, 0x2F8);
    EXPECT_EQ(ports[1].irq, 3);
    EXPECT_EQ(ports[1].value, "sim");
    EXPECT_EQ(ports[4].base, 0x280);
    EXPECT_EQ(ports[4].irq, 4);
    EXPECT_EQ(ports[4].value, "sim:fast");
}

TEST(Environment, an_irq_variable_jumpers_the_board_at_that_base) {
    // The suffix is read as hexadecimal in either letter case. 0x3E8 gets its IRQ without a
    // variable for the port itself, and 9 leaves 0x2F8 on its standard 3.
    const ScopedEnvironment env({{"FWX_PORT_280", "sim"},
                                 {"FWX_PORT_280_IRQ", "5"},
                                 {"FWX_PORT_3e8_IRQ", "2"},
                                 {"FWX_PORT_2F8_IRQ", "9"}});
    const auto ports = host::portAssignmentsFromEnvironment();
    ASSERT_NE(find(ports, 0x280), nullptr);
    EXPECT_EQ(find(ports, 0x280)->irq, 5);
    ASSERT_NE(find(ports, 0x3E8), nullptr);
    EXPECT_EQ(find(ports, 0x3E8)->irq, 2);
    ASSERT_NE(find(ports, 0x2F8), nullptr);
    EXPECT_EQ(find(ports, 0x2F8)->irq, 3) << "an IRQ out of range is ignored";
}

TEST(Environment, a_variable_whose_suffix_is_no_base_address_is_ignored) {
    // "zz" is not hexadecimal and 0x12345 does not fit in 16 bits, so just the four COM ports
    // remain.
    const ScopedEnvironment env({{"FWX_PORT_zz", "sim"}, {"FWX_PORT_12345", "sim"}});
    EXPECT_EQ(host::portAssignmentsFromEnvironment().size(), 4u);
}

}  // namespace
