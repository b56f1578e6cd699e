// State files: the whole machine as every host saves it, the slots of F9 and F10, and the old
// 65,546-byte snapshot that F10 still loads.
#include "host/host.h"
#include "support/host_support.h"
#include "support/programs.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace wex_test;

namespace {
// What an old snapshot holds.
struct Saved {
    // The fields follow the file's order, so a case can list its expected values as they stand in
    // the file: five register bytes, the program counter, the two interrupt bytes. The file also
    // has a byte after the stack pointer that has no field here.
    uint8_t a, x, y, p, s;
    uint16_t pc;
    uint8_t irqen, irqst;
    std::vector<uint8_t> memory;
    // The comparison covers the memory vector too, so a single changed byte in the 64 KB makes two
    // values unequal.
    bool operator==(const Saved &) const = default;
};

class OldSnapshot : public MachineTest {
  protected:
    void SetUp() override {
        // Adding the page number keeps the pages apart: i * 13 alone repeats every 256 bytes,
        // while with it address 0x0000 holds 0 and 0x0100 holds 1.
        for (unsigned i = 0; i < 65536; i++) m.mem.memory5200[i] = static_cast<uint8_t>(i * 13 + (i >> 8));
        m.cpu.pc_reg = 0x1234;
    }
    // The address space is copied, so a value taken before LoadState still shows the old contents
    // afterwards.
    Saved now() const {
        const Cpu &c = m.cpu;
        return {c.a_reg,       c.x_reg,       c.y_reg,
                c.flag_reg,    c.s_reg,       c.pc_reg,
                m.pokey.irqen, m.pokey.irqst, {m.mem.memory5200, m.mem.memory5200 + 65536}};
    }
    std::string path() const { return (dir / "state").string(); }
    TempDir dir;
};
} // namespace

// The registers, the interrupt bytes, then the address space; the program counter low byte first.
TEST_F(OldSnapshot, LoadsTheRegistersAndTheWholeAddressSpace) {
    // Bytes 6 and 7, 0xA3 and 0xF8, make the counter 0xF8A3. Byte 5, 0x5A, is missing from the
    // expected value below.
    std::vector<uint8_t> file = {0x11, 0x22, 0x33, 0xB5, 0xF0, 0x5A, 0xA3, 0xF8, 0xC0, 0xBF};
    // A pattern other than SetUp's: address 1 holds 7 here and 13 there, so memory that was not
    // loaded shows.
    for (unsigned i = 0; i < 65536; i++) file.push_back(static_cast<uint8_t>(i * 7));
    write_file(path(), file);
    ASSERT_EQ(LoadState(m, path().c_str()), 0);
    std::vector<uint8_t> memory(file.begin() + 10, file.end());
    EXPECT_TRUE(now() == (Saved{0x11, 0x22, 0x33, 0xB5, 0xF0, 0xF8A3, 0xC0, 0xBF, memory}));
}

TEST_F(OldSnapshot, FilesOfAnotherLengthChangeNothing) {
    // A right file has 10 + 65536 = 65546 bytes. The sizes are nothing, the ten leading bytes
    // alone, and one byte to each side of the right length.
    for (size_t size : {0, 10, 65545, 65547}) {
        SCOPED_TRACE(size);
        write_file(path(), std::vector<uint8_t>(size, 0x00));
        // Neither the pattern nor the counter 0x1234 matches the file's zeros, so even a partial
        // load would make the comparison below fail.
        Saved before = now();
        testing::internal::CaptureStderr();
        EXPECT_EQ(LoadState(m, path().c_str()), -1);
        std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_NE(errors.find("not a 65546-byte snapshot"), std::string::npos) << errors;
        EXPECT_TRUE(now() == before);
    }
}

TEST_F(OldSnapshot, MissingFileChangesNothing) {
    Saved before = now();
    testing::internal::CaptureStderr();
    EXPECT_EQ(LoadState(m, path().c_str()), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Unable to find state file " + path() + " to load (No such file or directory).\n");
    EXPECT_TRUE(now() == before);
}

namespace {
// The test cartridge, run for a while, so that its state is its own.
class StateFile : public MachineTest {
  protected:
    void SetUp() override {
        front_test::start_test_machine(m, front_test::test_cartridge());
        for (int f = 0; f < 30; ++f) run_frame(m);
        // The cases use relative names, and slots go under "states" in the current directory, so
        // the process moves into the temporary one. The old directory must be noted first, for
        // TearDown to return to.
        previous_dir = std::filesystem::current_path();
        std::filesystem::current_path(dir.path());
    }
    void TearDown() override { std::filesystem::current_path(previous_dir); }
    // Two machines are compared through their serialized bytes, so whatever a state covers is
    // compared at once.
    std::vector<uint8_t> state_of(const Machine &machine) const {
        std::vector<uint8_t> bytes(state_size());
        save_state(machine, bytes.data(), bytes.size());
        return bytes;
    }
    // A steady level is silence, whatever its value: 128, 128, 128 does not sound, 128, 140 does.
    // A frame without samples does not sound either.
    static bool sounding(const Machine &machine) {
        const FrameSound &f = machine.frame_sound;
        return f.count > 0 &&
               std::any_of(f.samples, f.samples + f.count, [&](uint8_t s) { return s != f.samples[0]; });
    }
    std::vector<std::string> names_in_dir() const {
        std::vector<std::string> names;
        for (const auto &entry : std::filesystem::directory_iterator(dir.path()))
            names.push_back(entry.path().filename().string());
        // A directory iterator promises no order, so the names are sorted before they are
        // compared.
        std::sort(names.begin(), names.end());
        return names;
    }
    TempDir dir;
    std::filesystem::path previous_dir;
};
} // namespace

TEST_F(StateFile, WhatIsSavedLoadsBackWholeAndAnythingElseIsRefused) {
    const std::vector<uint8_t> saved = state_of(m);
    ASSERT_EQ(save_state_file(m, "kept.state"), WriteResult::written);
    EXPECT_EQ(read_file("kept.state"), saved);
    // The machine must move on first, or a load that did nothing would pass.
    run_frame(m);
    EXPECT_EQ(load_state_file(m, "kept.state"), nullptr);
    EXPECT_EQ(state_of(m), saved);

    std::vector<uint8_t> longer = saved;
    longer.push_back(0);
    // All but the last byte is good, so a loader that copied before checking the length would
    // change the machine.
    write_file("short.state", {saved.begin(), saved.end() - 1});
    write_file("long.state", longer);
    std::filesystem::create_directory("folder.state");
    run_frame(m);
    const std::vector<uint8_t> before = state_of(m);
    for (const char *name : {"short.state", "long.state", "folder.state", "missing.state"}) {
        SCOPED_TRACE(name);
        EXPECT_NE(load_state_file(m, name), nullptr);
        EXPECT_EQ(state_of(m), before);
    }
    EXPECT_STREQ(load_state_file(m, "missing.state"), "it cannot be opened");
}

TEST_F(StateFile, AFailedSaveLeavesNothingBehindAndTheOldFileAsItWas) {
    EXPECT_EQ(save_state_file(m, "no-such-dir/kept.state"), WriteResult::cannot_create);
    // A directory in the state's place: the file is written but cannot take its name.
    std::filesystem::create_directories("kept.state/inside");
    EXPECT_NE(save_state_file(m, "kept.state"), WriteResult::written);
    EXPECT_TRUE(std::filesystem::exists("kept.state/inside"));
    // The one name left is the directory made above, so the temporary file is gone as well.
    EXPECT_EQ(names_in_dir(), std::vector<std::string>{"kept.state"});
}

TEST_F(StateFile, ALinkNamedLikeTheTemporaryFileIsNotWrittenThrough) {
    std::vector<uint8_t> precious(100, 0x42);
    write_file("precious", precious);
    std::filesystem::create_symlink(dir / "precious", "kept.state.tmp");
    ASSERT_EQ(save_state_file(m, "kept.state"), WriteResult::written);
    EXPECT_EQ(read_file("precious"), precious);
    EXPECT_TRUE(std::filesystem::is_symlink("kept.state.tmp"));
    EXPECT_EQ(read_file("kept.state").size(), state_size());
}

TEST_F(StateFile, AStateIsCreatedWithTheUsualPermissions) {
    // The mask is the whole process's, so it is set to a known value and put back. With 022, the
    // usual 0666 becomes 0644, the permissions expected below.
    mode_t previous = umask(022);
    ASSERT_EQ(save_state_file(m, "kept.state"), WriteResult::written);
    umask(previous);
    EXPECT_EQ(std::filesystem::status("kept.state").permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                  std::filesystem::perms::group_read | std::filesystem::perms::others_read);
}

// Each game has ten slots of its own under "states", named by its image's hash.
TEST_F(StateFile, SlotsAreTheGamesOwnAndGiveBackTheWholeMachine) {
    auto other = std::make_unique<Machine>();
    start_machine(*other, built_rom("demo.a52"));
    EXPECT_NE(slot_path(m, 3), slot_path(*other, 3));
    EXPECT_NE(slot_path(m, 3), slot_path(m, 4));
    char expected[64];
    // The hash is padded to sixteen hexadecimal digits: a hash of 0x1f in slot 3 would give
    // states/000000000000001f-3.state.
    std::snprintf(expected, sizeof expected, "states/%016llx-3.state",
                  static_cast<unsigned long long>(m.cart.hash));
    EXPECT_EQ(slot_path(m, 3), expected);

    const std::vector<uint8_t> saved = state_of(m);
    EXPECT_EQ(save_slot(m, 3), "Saved State in slot 3");
    EXPECT_EQ(read_file(slot_path(m, 3)), saved);
    // The cartridge's tone stops; the state brings the sound generator back with it.
    put6502memory(m, 0xE801, 0xA0);
    for (int f = 0; f < 10; ++f) run_frame(m);
    // The machine has to be silent here, or the tone heard after the load would prove nothing.
    ASSERT_FALSE(sounding(m));
    EXPECT_EQ(load_slot(m, 3), "Loaded State of slot 3");
    EXPECT_EQ(state_of(m), saved);
    // The samples examined are those of the latest frame, so one has to run after the load.
    run_frame(m);
    EXPECT_TRUE(sounding(m));

    const std::vector<uint8_t> before = state_of(*other);
    EXPECT_EQ(load_slot(*other, 3), "Slot 3 is empty");
    EXPECT_EQ(state_of(*other), before);
    // A state copied into another game's slot is that game's no more.
    std::filesystem::copy_file(slot_path(m, 3), slot_path(*other, 5));
    LogFileCapture log;
    EXPECT_EQ(load_slot(*other, 5), "Slot 5: another game's");
    EXPECT_EQ(state_of(*other), before);
    EXPECT_NE(log.text().find(slot_path(*other, 5) + " was not loaded: saved with another cartridge"),
              std::string::npos)
        << log.text();
}

// F10 before there were slots loaded "state": in slot 0, with nothing saved there, it still does.
TEST_F(StateFile, AnEmptySlotZeroLoadsAnOldSnapshot) {
    std::vector<uint8_t> file(10, 0);
    file[6] = 0x21; // PC 0x4321
    file[7] = 0x43;
    file.resize(65546, 0xEA);
    write_file("state", file);
    EXPECT_EQ(load_slot(m, 1), "Slot 1 is empty") << "only slot 0 was F10's";
    EXPECT_EQ(load_slot(m, 0), "Loaded the old state");
    EXPECT_EQ(m.cpu.pc_reg, 0x4321);
    EXPECT_EQ(m.mem[0x4000], 0xEA) << "the snapshot's cartridge bytes come with it";
    ASSERT_EQ(save_slot(m, 0), "Saved State in slot 0");
    // The old snapshot and the new state both hold 0x4321, so the counter shows that something was
    // loaded and the message shows which.
    m.cpu.pc_reg = 0x1111;
    EXPECT_EQ(load_slot(m, 0), "Loaded State of slot 0") << "a state of its own comes first";
    EXPECT_EQ(m.cpu.pc_reg, 0x4321);
}

TEST_F(StateFile, ASlotThatCannotBeWrittenSaysSo) {
    write_file("states", {'x'}); // a file where the folder should be
    LogFileCapture log;
    EXPECT_EQ(save_slot(m, 2), "Save failed");
    EXPECT_NE(log.text().find("Cannot"), std::string::npos) << log.text();
    // The file in the folder's place must survive the failed save.
    EXPECT_EQ(read_file("states"), std::vector<uint8_t>{'x'});
}
