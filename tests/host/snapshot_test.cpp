#include "host/host.h"
#include "support/support.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace wex_test;

namespace {
// What a snapshot holds.
struct Saved {
    uint8_t a, x, y, p, s;
    uint16_t pc;
    uint8_t irqen, irqst;
    std::vector<uint8_t> memory;
    bool operator==(const Saved &) const = default;
};

class Snapshot : public MachineTest {
  protected:
    void SetUp() override {
        for (unsigned i = 0; i < 65536; i++) m.mem.memory5200[i] = static_cast<uint8_t>(i * 13 + (i >> 8));
        Cpu &c = m.cpu;
        c.a_reg = 0x11;
        c.x_reg = 0x22;
        c.y_reg = 0x33;
        c.flag_reg = 0xB5;
        c.s_reg = 0xF0;
        c.pc_reg = 0xF8A3;
        m.pokey.irqen = 0xC0;
        m.pokey.irqst = 0xBF;
    }
    Saved now() const {
        const Cpu &c = m.cpu;
        return {c.a_reg,       c.x_reg,       c.y_reg,
                c.flag_reg,    c.s_reg,       c.pc_reg,
                m.pokey.irqen, m.pokey.irqst, {m.mem.memory5200, m.mem.memory5200 + 65536}};
    }
    std::string path() const { return (dir / "state").string(); }
    std::vector<std::string> names_in_dir() const {
        std::vector<std::string> names;
        for (const auto &entry : std::filesystem::directory_iterator(dir.path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    TempDir dir;
};
} // namespace

TEST_F(Snapshot, FileHoldsTheRegistersThenTheWholeAddressSpace) {
    ASSERT_EQ(SaveState(m, path().c_str()), 0);
    std::vector<uint8_t> file = read_file(path());
    ASSERT_EQ(file.size(), 65546u);
    const uint8_t header[10] = {0x11, 0x22, 0x33, 0xB5, 0xF0, 0x00, 0xA3, 0xF8, 0xC0, 0xBF};
    EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + 10),
              std::vector<uint8_t>(header, header + 10));
    EXPECT_EQ(std::memcmp(file.data() + 10, m.mem.memory5200, 65536), 0);
    EXPECT_EQ(names_in_dir(), std::vector<std::string>{"state"}) << "no temporary file is left";
}

TEST_F(Snapshot, LoadRestoresWhatWasSaved) {
    Saved saved = now();
    ASSERT_EQ(SaveState(m, path().c_str()), 0);
    *machine = Machine{};
    ASSERT_EQ(LoadState(m, path().c_str()), 0);
    EXPECT_TRUE(now() == saved);
}

TEST_F(Snapshot, TheReservedByteRepeatsTheLastLoadedOne) {
    std::vector<uint8_t> file(65546, 0);
    file[5] = 0x5A;
    write_file(path(), file);
    ASSERT_EQ(LoadState(m, path().c_str()), 0);
    ASSERT_EQ(SaveState(m, (dir / "again").c_str()), 0);
    EXPECT_EQ(read_file(dir / "again")[5], 0x5A);
}

TEST_F(Snapshot, FilesOfAnotherLengthChangeNothing) {
    for (size_t size : {0, 10, 65545, 65547}) {
        SCOPED_TRACE(size);
        write_file(path(), std::vector<uint8_t>(size, 0x00));
        Saved before = now();
        testing::internal::CaptureStderr();
        EXPECT_EQ(LoadState(m, path().c_str()), -1);
        std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_NE(errors.find("not a 65546-byte snapshot"), std::string::npos) << errors;
        EXPECT_TRUE(now() == before);
    }
}

TEST_F(Snapshot, MissingFileChangesNothing) {
    Saved before = now();
    testing::internal::CaptureStderr();
    EXPECT_EQ(LoadState(m, path().c_str()), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Unable to find state file " + path() + " to load (No such file or directory).\n");
    EXPECT_TRUE(now() == before);
}

TEST_F(Snapshot, AFailedSaveLeavesNothingBehind) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(SaveState(m, (dir / "no-such-dir" / "state").c_str()), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unable to open state file " +
                                                          (dir / "no-such-dir" / "state").string() +
                                                          " for saving (No such file or directory).\n");

    // A directory in the snapshot's place: the file is written but cannot take its name.
    std::filesystem::create_directories(dir / "state" / "inside");
    testing::internal::CaptureStderr();
    EXPECT_EQ(SaveState(m, path().c_str()), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(std::filesystem::exists(dir / "state" / "inside"));
    EXPECT_EQ(names_in_dir(), std::vector<std::string>{"state"});
}

TEST_F(Snapshot, FilesNamedLikeTheTemporaryFileAreLeftAlone) {
    std::vector<uint8_t> precious(100, 0x42);
    write_file(dir / "precious", precious);
    std::filesystem::create_symlink(dir / "precious", path() + ".tmp");
    ASSERT_EQ(SaveState(m, path().c_str()), 0);
    EXPECT_EQ(read_file(dir / "precious"), precious) << "not written through a link";
    EXPECT_TRUE(std::filesystem::is_symlink(path() + ".tmp"));
    EXPECT_FALSE(std::filesystem::is_symlink(path()));
    EXPECT_EQ(read_file(path()).size(), 65546u);
    EXPECT_EQ(names_in_dir(), (std::vector<std::string>{"precious", "state", "state.tmp"}));
}

TEST_F(Snapshot, ASnapshotIsCreatedWithTheUsualPermissions) {
    mode_t previous = umask(022);
    ASSERT_EQ(SaveState(m, path().c_str()), 0);
    umask(previous);
    EXPECT_EQ(std::filesystem::status(path()).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                  std::filesystem::perms::group_read | std::filesystem::perms::others_read);
}

TEST_F(Snapshot, ASaveReplacesThePreviousSnapshot) {
    write_file(path(), std::vector<uint8_t>(65546, 0x77));
    ASSERT_EQ(SaveState(m, path().c_str()), 0);
    EXPECT_EQ(read_file(path())[0], 0x11);
}
