// Which UARTs the environment wires, and to which interrupt lines.
#include "machines/host/environment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "machines/host/posix/host_ports.h"

namespace {

// Sets environment variables for one test and takes them away again.
class ScopedEnvironment {
  public:
    explicit ScopedEnvironment(std::vector<std::pair<std::string, std::string>> variables)
        : variables_(std::move(variables)) {
        // The 1 replaces a value that is already set, so the test's own value holds whatever the
        // caller's environment has.
        for (const auto& [name, value] : variables_) {
            setenv(name.c_str(), value.c_str(), 1);
        }
    }
    ~ScopedEnvironment() {
        for (const auto& [name, value] : variables_) {
            // Unsets the name rather than restoring an earlier value, so later tests find it
            // absent.
            unsetenv(name.c_str());
        }
    }
    // A copy's destructor would unset the variables while the original still relies on them.
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  private:
    std::vector<std::pair<std::string, std::string>> variables_;
};

// Returns the first entry at that base, or null. The pointer leads into the vector passed in, so
// the plan must outlive it.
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
    const host::PortPlan plan = host::portPlanFromEnvironment();
    EXPECT_EQ(plan.error, "");
    EXPECT_TRUE(plan.notices.empty());
    const auto& ports = plan.ports;
    // The four COM ports are in the plan even when no variable names them, and the custom base
    // comes after them. Stopping here on another count keeps the indexes below in range.
    ASSERT_EQ(ports.size(), 5u);
    EXPECT_EQ(ports[0].base, 0x3F8);
    EXPECT_EQ(ports[0].irq, 4);
    EXPECT_FALSE(ports[0].explicitlySet);
    EXPECT_EQ(ports[1].base, 0x2F8);
    EXPECT_EQ(ports[1].irq, 3);
    EXPECT_EQ(ports[1].value, "sim");
    EXPECT_TRUE(ports[1].simulated);
    EXPECT_EQ(ports[4].base, 0x280);
    EXPECT_EQ(ports[4].irq, 4);
    EXPECT_EQ(ports[4].value, "sim:fast");
    EXPECT_TRUE(ports[4].simFast);
}

TEST(Environment, an_irq_variable_jumpers_the_board_at_that_base) {
    // 0x3E8 has an IRQ variable but no device setting: the line applies to the COM port already in
    // the plan. Its lower-case digits also show that the base is read as a number, not matched as
    // text.
    const ScopedEnvironment env(
        {{"FWX_PORT_280", "sim"}, {"FWX_PORT_280_IRQ", "5"}, {"FWX_PORT_3e8_IRQ", "2"}});
    const host::PortPlan plan = host::portPlanFromEnvironment();
    EXPECT_EQ(plan.error, "");
    ASSERT_NE(find(plan.ports, 0x280), nullptr);
    EXPECT_EQ(find(plan.ports, 0x280)->irq, 5);
    ASSERT_NE(find(plan.ports, 0x3E8), nullptr);
    EXPECT_EQ(find(plan.ports, 0x3E8)->irq, 2);
}

struct BadSetting {
    // Becomes the test's name, so it must be unique and hold only letters, digits and underscores.
    const char* name;
    const char* variable;
    const char* value;
    const char* named;  // what the error line must hold
};

class EnvironmentBadSetting : public testing::TestWithParam<BadSetting> {};

TEST_P(EnvironmentBadSetting, is_an_error_naming_the_variable) {
    const BadSetting& c = GetParam();
    // The valid FWX_COM1 setting stands beside the bad one, so the error has to pick out the right
    // variable.
    const ScopedEnvironment env({{"FWX_COM1", "sim:fast"}, {c.variable, c.value}});
    const host::PortPlan plan = host::portPlanFromEnvironment();
    EXPECT_NE(plan.error.find(c.named), std::string::npos) << plan.error;
    // The message must stay on one line, with no newline even at its end.
    EXPECT_EQ(plan.error.find('\n'), std::string::npos) << "one line";
}

// The cases cover bad simulator options, malformed bases and suffixes, and refused IRQ values. IRQ
// 1 and 9 are refused where the other tests get 2, 5 and 7 accepted, and an empty IRQ is an error
// rather than a variable left unset. In sim:fast,talkgap=0 the message must quote the option at
// fault, not just the whole value.
INSTANTIATE_TEST_SUITE_P(
    Cases, EnvironmentBadSetting,
    testing::Values(BadSetting{"sim_option", "FWX_COM2", "sim:bogus", "FWX_COM2: "},
                    BadSetting{"sim_value", "FWX_PORT_280", "sim:fast,talkgap=0", "'talkgap=0'"},
                    BadSetting{"no_hex", "FWX_PORT_zz", "sim", "FWX_PORT_zz"},
                    BadSetting{"five_digits", "FWX_PORT_12345", "sim", "FWX_PORT_12345"},
                    BadSetting{"no_base", "FWX_PORT_", "sim", "FWX_PORT_:"},
                    BadSetting{"other_suffix", "FWX_PORT_280_IRQ5", "5", "FWX_PORT_280_IRQ5"},
                    BadSetting{"irq_9", "FWX_PORT_2F8_IRQ", "9", "FWX_PORT_2F8_IRQ=9"},
                    BadSetting{"irq_1", "FWX_PORT_2F8_IRQ", "1", "FWX_PORT_2F8_IRQ=1"},
                    BadSetting{"irq_empty", "FWX_PORT_280_IRQ", "", "FWX_PORT_280_IRQ="}),
    [](const testing::TestParamInfo<BadSetting>& c) { return c.param.name; });

// 280 and 0280 are different variable names but the same number, so they clash at one base;
// FWX_COM2 and FWX_PORT_2F8 clash because COM2 sits at 0x2F8. A clash is a notice and not an
// error, and the plan must agree with the winner each notice names.
TEST(Environment, two_settings_for_one_base_are_named_with_the_one_that_wins) {
    const ScopedEnvironment env({{"FWX_COM2", "sim"},
                                 {"FWX_PORT_2F8", "sim:fast"},
                                 {"FWX_PORT_280", "/dev/null"},
                                 {"FWX_PORT_0280", "sim"},
                                 {"FWX_PORT_280_IRQ", "5"},
                                 {"FWX_PORT_0280_IRQ", "7"}});
    const host::PortPlan plan = host::portPlanFromEnvironment();
    EXPECT_EQ(plan.error, "");
    // Compares the whole list, so the order of the notices and the absence of further ones are
    // checked too.
    EXPECT_EQ(plan.notices,
              (std::vector<std::string>{
                  "FWX_PORT_0280 and FWX_PORT_280 both name the UART at 0x280; FWX_PORT_0280 wins",
                  "FWX_PORT_0280_IRQ and FWX_PORT_280_IRQ both set the IRQ of 0x280; "
                  "FWX_PORT_0280_IRQ wins",
                  "FWX_COM2 and FWX_PORT_2F8 both name the UART at 0x2F8; FWX_PORT_2F8 wins"}));
    ASSERT_NE(find(plan.ports, 0x2F8), nullptr);
    EXPECT_EQ(find(plan.ports, 0x2F8)->value, "sim:fast");
    EXPECT_EQ(find(plan.ports, 0x2F8)->irq, 3);
    ASSERT_NE(find(plan.ports, 0x280), nullptr);
    EXPECT_EQ(find(plan.ports, 0x280)->value, "sim");
    // The device and the IRQ are settled separately: "sim" comes from FWX_PORT_0280 and 7 from
    // FWX_PORT_0280_IRQ, over /dev/null and 5.
    EXPECT_EQ(find(plan.ports, 0x280)->irq, 7);
}

}  // namespace
