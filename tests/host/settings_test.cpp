// The settings file, written and read back with the library's configuration functions.
#include "host/host.h"
#include "support/host_support.h"

#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace wex_test;

namespace {

class SettingsFile : public ::testing::Test {
  protected:
    // Each case starts from the program's own start-up values, whatever earlier cases left.
    void SetUp() override { settings = {}; }
    void TearDown() override { settings = before; }
    std::string path() const { return (dir / "wex5200.cfg").string(); }
    const Settings before = settings;
    TempDir dir;
    LogFileCapture log;
};

TEST_F(SettingsFile, WhatIsWrittenIsReadBack) {
    Settings changed;
    changed.controller = 2;
    changed.debug_mode = true;
    changed.sound_on = false;
    changed.volume = 20 * 4;
    changed.throttle = 2;
    changed.scanlines = true;
    changed.scale = 3;
    changed.fullscreen = true;
    changed.sound_block = 1024;
    changed.model = Model::console;
    changed.keys[0].fire = KEY_LCONTROL;
    changed.keys[0].keypad[key_start] = KEY_ENTER;
    changed.keys[1].keypad[key_hash] = 0;
    settings = changed;
    ASSERT_TRUE(write_settings(path().c_str()));
    settings = {};
    read_settings(path().c_str());
    EXPECT_TRUE(settings == changed);
    const std::string text = read_text(path());
    for (const char *line : {"controller = mouse\n", "throttle = 30\n", "fire = LCONTROL\n", "hash = none\n",
                             "video = scanlines\n", "fullscreen = yes\n", "model = console\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    EXPECT_EQ(log.text(), "");
}

TEST_F(SettingsFile, AMissingFileLeavesTheDefaultsAndWritesNothing) {
    read_settings(path().c_str());
    EXPECT_FALSE(std::filesystem::exists(path()));
    EXPECT_TRUE(settings == Settings{});
}

// Each entry that cannot be used is named on the standard error stream and in the log; the setting
// keeps its value and the others are read.
TEST_F(SettingsFile, EntriesThatCannotBeUsedAreReportedAndLeftAlone) {
    std::ofstream(path()) << "[settings]\ncontroller = gamepad\nvolume = 64\nscale = 0\nsound_block = 64\n"
                             "throttle = 50\nfullscreen = maybe\nvideo = scanlines\nmodel = nmos\n"
                             "[controller1]\nup = NOKEY\nfire = none\n";
    ::testing::internal::CaptureStderr();
    read_settings(path().c_str());
    const std::string errors = ::testing::internal::GetCapturedStderr();
    for (const char *line :
         {"wex5200: wex5200.cfg: [settings] controller = gamepad cannot be used; keeping keyboard\n",
          "[settings] volume = 64 cannot be used; keeping 48\n",
          "[settings] scale = 0 cannot be used; keeping 2\n",
          "[settings] sound_block = 64 cannot be used; keeping 512\n",
          "[settings] throttle = 50 cannot be used; keeping 60\n",
          "[settings] fullscreen = maybe cannot be used; keeping no\n",
          "[settings] model = nmos cannot be used; keeping standard\n",
          "[controller1] up = NOKEY cannot be used; keeping UP\n"}) {
        EXPECT_NE(errors.find(line), std::string::npos) << line << " in\n" << errors;
        EXPECT_NE(log.text().find(std::strchr(line, '[')), std::string::npos) << line;
    }
    EXPECT_EQ(settings.controller, 0);
    EXPECT_EQ(settings.scale, 2);
    EXPECT_EQ(settings.keys[0].up, KEY_UP);
    EXPECT_TRUE(settings.scanlines) << "the good entries are read";
    EXPECT_EQ(settings.keys[0].fire, 0);
}

// The user's comments and entries of their own stay; only the values change.
TEST_F(SettingsFile, WritingKeepsTheFilesOwnLines) {
    std::ofstream(path())
        << "# my settings\n[settings]\nscale = 1\n# keep this note\nmine = 7\n[other]\nx = y\n";
    read_settings(path().c_str());
    EXPECT_EQ(settings.scale, 1);
    settings.scale = 4;
    ASSERT_TRUE(write_settings(path().c_str()));
    const std::string text = read_text(path());
    for (const char *line :
         {"# my settings\n", "# keep this note\n", "mine = 7\n", "[other]\n", "x = y\n", "scale = 4\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
    EXPECT_EQ(text.find("scale = 1"), std::string::npos);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "no temporary file";
}

// A new file starts with a header that says what it is.
TEST_F(SettingsFile, ANewFileSaysWhatItIs) {
    ASSERT_TRUE(write_settings(path().c_str()));
    EXPECT_EQ(read_text(path()).rfind("# wex5200's settings", 0), 0u);
}

// A directory that cannot be written keeps the old file as it was and leaves nothing behind.
TEST_F(SettingsFile, AFileThatCannotBeWrittenIsLeftAsItWas) {
    std::ofstream(path()) << "[settings]\nscale = 3\n";
    const std::string old = read_text(path());
    chmod(dir.path().c_str(), 0555);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // As a user for whom the directory is read-only even when the tests run as root.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
        _exit(write_settings(path().c_str()) ? 1 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    chmod(dir.path().c_str(), 0755);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the write must report its failure";
    EXPECT_EQ(read_text(path()), old);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "no temporary file";
}

// With the log on the full disk too, the reason reaches the error stream, once however often the
// settings are written.
TEST_F(SettingsFile, OnAFullDiskThatTakesNoLogTheReasonIsSaidOnTheErrorStreamOnce) {
    TinyDisk disk(64 * 1024);
    if (!disk.mounted()) GTEST_SKIP() << "mounting a small tmpfs needs root";
    ProgramLog opened(disk.path());
    std::ofstream("wex5200.cfg") << "[settings]\nscale = 3\n";
    disk.fill();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(write_settings("wex5200.cfg"));
    EXPECT_FALSE(write_settings("wex5200.cfg"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "wex5200: cannot write 5200.log (No space left on device); its later lines are lost.\n"
              "wex5200: cannot write wex5200.cfg (No space left on device); the settings are not kept.\n");
    EXPECT_EQ(read_text(disk / "wex5200.cfg"), "[settings]\nscale = 3\n");
}

// The library checks none of its own writes, so a full disk must still leave the old file whole.
TEST_F(SettingsFile, AFullDiskKeepsTheOldFile) {
    TinyDisk disk(64 * 1024);
    if (!disk.mounted()) GTEST_SKIP() << "mounting a small tmpfs needs root";
    const std::string file = (disk / "wex5200.cfg").string();
    std::ofstream(file) << "# mine\n[settings]\nscale = 3\n";
    disk.fill();
    settings.scale = 1;
    EXPECT_FALSE(write_settings(file.c_str()));
    EXPECT_EQ(read_text(file), "# mine\n[settings]\nscale = 3\n");
    EXPECT_NE(log.text().find("Cannot write " + file + " (No space left on device)"), std::string::npos)
        << log.text();
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(disk.path()), {}), 2) << "no temporary file";
}

} // namespace
