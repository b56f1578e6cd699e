// Decimal-mode ADC and SBC of the console's processor: the NMOS chip's results and flags for every valid
// BCD operand pair, and its documented results for operands that are not BCD.
#include "nmos_fixture.h"

namespace {

constexpr uint8_t N = NMOS_N, V = NMOS_V, U = NMOS_U, D = NMOS_D, Z = NMOS_Z, C = NMOS_C;

uint8_t bcd(int n) { return static_cast<uint8_t>((n / 10) << 4 | n % 10); }

struct Result {
    uint8_t a, flags; // flags: N, V, Z, C
};

// The chip adds digit by digit: N and V are those of the byte formed by the high digits' sum (the low
// digit's carry included, before its own correction) over the corrected low digit; Z is the binary sum's.
Result decimal_add(int x, int y, int carry) {
    auto signed_digit = [](int d) { return d < 8 ? d : d - 16; };
    int low = x % 10 + y % 10 + carry;
    int low_carry = low > 9 ? 1 : 0;
    int high = x / 10 + y / 10 + low_carry;
    int signed_high = signed_digit(x / 10) + signed_digit(y / 10) + low_carry;
    int sum = x + y + carry;
    uint8_t f = 0;
    if (high & 8) f |= N;
    if (signed_high < -8 || signed_high > 7) f |= V;
    if (((bcd(x) + bcd(y) + carry) & 0xFF) == 0) f |= Z;
    if (sum > 99) f |= C;
    return {bcd(sum % 100), f};
}

// The difference is decimal; every flag is the binary subtraction's.
Result decimal_subtract(int x, int y, int carry) {
    int borrow = 1 - carry;
    int difference = x - y - borrow;
    int binary = bcd(x) - bcd(y) - borrow;
    int signed_binary = static_cast<int8_t>(bcd(x)) - static_cast<int8_t>(bcd(y)) - borrow;
    uint8_t f = 0;
    if (binary & 0x80) f |= N;
    if (signed_binary < -128 || signed_binary > 127) f |= V;
    if ((binary & 0xFF) == 0) f |= Z;
    if (difference >= 0) f |= C;
    return {bcd((difference + 100) % 100), f};
}

TEST_F(NmosTest, DecimalAddAndSubtractMatchTheChipForEveryBcdPair) {
    load("adc $10\nsbc $10");
    for (int x = 0; x < 100; ++x)
        for (int y = 0; y < 100; ++y)
            for (int carry = 0; carry < 2; ++carry) {
                bus.mem[0x10] = bcd(y);
                for (bool subtract : {false, true}) {
                    cpu.pc_reg = subtract ? 0x0402 : 0x0400;
                    cpu.a_reg = bcd(x);
                    cpu.flag_reg = static_cast<uint8_t>(U | D | carry);
                    int cycles = step();
                    Result r = subtract ? decimal_subtract(x, y, carry) : decimal_add(x, y, carry);
                    const char *sign = subtract ? " - " : " + ";
                    ASSERT_EQ(cpu.a_reg, r.a) << x << sign << y << " carry " << carry;
                    ASSERT_EQ(cpu.flag_reg, U | D | r.flags) << x << sign << y << " carry " << carry;
                    ASSERT_EQ(cycles, 3) << "no extra cycle in decimal mode";
                }
            }
}

struct Invalid {
    const char *name;
    bool subtract;
    uint8_t a, m;
    bool carry;
    uint8_t result, flags; // N, V, Z, C
};

class NmosDecimalInvalid : public NmosTest, public ::testing::WithParamInterface<Invalid> {};

TEST_P(NmosDecimalInvalid, GivesTheNmosResult) {
    const Invalid &c = GetParam();
    load(c.subtract ? "sbc #0" : "adc #0");
    bus.mem[0x0401] = c.m;
    cpu.a_reg = c.a;
    cpu.flag_reg = static_cast<uint8_t>(U | D | (c.carry ? C : 0));
    EXPECT_EQ(step(), 2);
    EXPECT_EQ(cpu.a_reg, c.result) << std::hex << +cpu.a_reg;
    EXPECT_EQ(cpu.flag_reg, U | D | c.flags) << std::hex << +cpu.flag_reg;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NmosDecimalInvalid,
    ::testing::Values(Invalid{"add_99_01_sets_n_and_leaves_z", false, 0x99, 0x01, false, 0x00, N | C},
                      Invalid{"add_0f_01", false, 0x0F, 0x01, false, 0x16, 0},
                      Invalid{"add_0a_00", false, 0x0A, 0x00, false, 0x10, 0},
                      Invalid{"add_ff_ff", false, 0xFF, 0xFF, false, 0x54, N | C},
                      Invalid{"add_aa_aa_overflows", false, 0xAA, 0xAA, false, 0xBA, V | C},
                      Invalid{"add_f0_10_zero_from_binary", false, 0xF0, 0x10, false, 0x60, Z | C},
                      Invalid{"subtract_0a_00_uncorrected", true, 0x0A, 0x00, true, 0x0A, C},
                      Invalid{"subtract_10_0b", true, 0x10, 0x0B, true, 0x0F, C},
                      Invalid{"subtract_20_0f", true, 0x20, 0x0F, true, 0x1B, C},
                      Invalid{"subtract_ff_ff", true, 0xFF, 0xFF, true, 0x00, Z | C},
                      Invalid{"subtract_00_ff_borrow", true, 0x00, 0xFF, false, 0xAA, Z}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
