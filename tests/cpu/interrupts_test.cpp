/*
 * Checks reset, NMI and IRQ entry by calling reset6502, nmi6502 and irq6502 directly, then
 * stepping through tiny handlers. Entry happens inside the call, without a step(), and pushes the
 * return address high byte first, then the status. The nmi_busy, irq_busy and irq_pending fields
 * decide how a second interrupt is treated.
 */
#include "cpu_fixture.h"

namespace {

class Interrupts : public CpuTest {
  protected:
    void SetUp() override {
        CpuTest::SetUp();
        load("nop\nnop\nnop\nnop");
        load(".org $0600\nnop\nrti", 0x0600, 2); // NMI handler
        load(".org $0700\nnop\nrti", 0x0700, 2); // IRQ handler
        set_vector(0xFFFA, 0x0600);
        set_vector(0xFFFE, 0x0700);
        // Each load() moves pc_reg, so this must come after them. Interrupts here should push
        // 0x04, then 0x01.
        pc_reg = 0x0401;
        log.clear();
    }
};

TEST_F(CpuTest, ResetTakesTheVectorThroughTheBusAndLogs) {
    mem[0xFFFC] = 0x23;
    mem[0xFFFD] = 0xF8;
    a_reg = x_reg = y_reg = 7;
    s_reg = 0x10;
    flag_reg = 0xFF;
    totalticks = 99;
    nmi_busy = irq_busy = irq_pending = 1;
    m.cpu.savepc = 0x1234;
    m.cpu.clockticks6502 = m.cpu.timerTicks = 5;
    reset6502(m);
    EXPECT_EQ(pc_reg, 0xF823);
    EXPECT_EQ(s_reg, 0xFF);
    EXPECT_EQ(flag_reg, 0x20);
    EXPECT_EQ(a_reg | x_reg | y_reg, 0);
    EXPECT_EQ(totalticks, 0);
    EXPECT_EQ(nmi_busy | irq_busy | irq_pending, 0);
    EXPECT_EQ(m.cpu.savepc | m.cpu.clockticks6502 | m.cpu.timerTicks, 0) << "the working registers too";
    EXPECT_EQ(log.text(), "Resetting 6502...\nReset vector: F823    addrmask FFFF\n");
}

TEST_F(Interrupts, NmiPushesTheStateWithBClear) {
    flag_reg = FLAG_U | FLAG_B | FLAG_C;
    nmi6502(m);
    EXPECT_EQ(pc_reg, 0x0600);
    EXPECT_EQ(nmi_busy, 1);
    EXPECT_EQ(flag_reg, FLAG_U | FLAG_B | FLAG_I | FLAG_C) << "only I changes";
    EXPECT_EQ(mem[0x01FF], 0x04);
    EXPECT_EQ(mem[0x01FE], 0x01);
    EXPECT_EQ(mem[0x01FD], FLAG_U | FLAG_C);
    EXPECT_EQ(s_reg, 0xFC);
}

TEST_F(Interrupts, NmiNestsInsideAnNmiHandler) {
    // Two entries push six bytes, taking S from 0xFF to 0xF9; the NOP moves the second return
    // address to 0x0601.
    nmi6502(m);
    step(); // the handler's NOP
    nmi6502(m);
    EXPECT_EQ(pc_reg, 0x0600);
    EXPECT_EQ(s_reg, 0xF9);
    EXPECT_EQ(mem[0x01FB], 0x01) << "the second return address points into the first handler";
    EXPECT_EQ(mem[0x01FC], 0x06);
}

TEST_F(Interrupts, IrqDuringAnNmiIsTakenByItsRti) {
    nmi6502(m);
    irq6502(m);
    EXPECT_EQ(irq_pending, 1);
    EXPECT_EQ(pc_reg, 0x0600) << "held back";
    step(); // NOP
    // RTI pulls three bytes and the IRQ pushes three again, so S ends at 0xFC with 0x0401 back on
    // the stack.
    step(); // RTI, which enters the IRQ at once
    EXPECT_EQ(pc_reg, 0x0700);
    EXPECT_EQ(nmi_busy, 0);
    EXPECT_EQ(irq_busy, 1);
    EXPECT_EQ(irq_pending, 0);
    EXPECT_EQ(s_reg, 0xFC);
    EXPECT_EQ(mem[0x01FF], 0x04) << "the IRQ returns to the interrupted program";
    EXPECT_EQ(mem[0x01FE], 0x01);
    step();
    step();
    EXPECT_EQ(pc_reg, 0x0401);
    EXPECT_EQ(irq_busy, 0);
}

TEST_F(Interrupts, IrqIsTakenWhileIIsSet) {
    flag_reg = FLAG_U | FLAG_I;
    irq6502(m);
    EXPECT_EQ(pc_reg, 0x0700);
    EXPECT_EQ(irq_busy, 1);
    EXPECT_EQ(mem[0x01FD], FLAG_U | FLAG_I);
}

TEST_F(Interrupts, EntryChargesNoCycles) {
    totalticks = 0;
    nmi6502(m);
    irq6502(m);
    EXPECT_EQ(totalticks, 0);
}

} // namespace
