// The settings file, written and read back with the library's configuration functions.
#include "host/host.h"
#include "support/host_support.h"

#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/resource.h>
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
    // write_settings as a user whom the files' permissions bind even when the tests run as root.
    bool written_as_nobody() const {
        const pid_t child = fork();
        if (child == 0) {
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
            _exit(write_settings(path().c_str()) ? 1 : 0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 3) << "no child ran as nobody";
        return WIFEXITED(status) && WEXITSTATUS(status) == 1;
    }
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
    changed.alsa_fragsize = 1024;
    changed.sound_margin = 20;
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
    for (const char *line : {"controller = mouse", "throttle = 30", "fire = LCONTROL", "hash = none",
                             "video = scanlines", "fullscreen = yes", "model = console"})
        EXPECT_TRUE(has_setting(text, line)) << line << " in\n" << text;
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
    std::ofstream(path()) << "[settings]\ncontroller = gamepad\nvolume = 64\nscale = 0\nalsa_fragsize = 16\n"
                             "throttle = 50\nfullscreen = maybe\nvideo = scanlines\nmodel = nmos\n"
                             "[controller1]\nup = NOKEY\nfire = none\n";
    ::testing::internal::CaptureStderr();
    read_settings(path().c_str());
    const std::string errors = ::testing::internal::GetCapturedStderr();
    for (const char *line :
         {"wex5200: wex5200.cfg: [settings] controller = gamepad cannot be used; keeping keyboard\n",
          "[settings] volume = 64 cannot be used; keeping 48\n",
          "[settings] scale = 0 cannot be used; keeping 2\n",
          "[settings] alsa_fragsize = 16 cannot be used; keeping 512\n",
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
    const bool written = written_as_nobody();
    chmod(dir.path().c_str(), 0755);
    EXPECT_FALSE(written) << "the write must report its failure";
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

// The documentation's example, copied as it is, is read without a word, and so is the player's edit
// of a value with a comment after it; a rewrite keeps every line of it, comments in their columns,
// and changes only the value the program changed.
TEST_F(SettingsFile, TheDocumentedExampleLoadsAndKeepsItsComments) {
    const std::string documented = documented_settings();
    const std::string old_scale = "scale = 2                ; the window, 1-4 times 320 x 240";
    ASSERT_NE(documented.find(old_scale), std::string::npos) << documented;
    std::string example = documented;
    example.replace(example.find(old_scale), 9, "scale = 3");
    example.replace(example.find("top = M "), 7, "top = N");
    std::ofstream(path()) << example;
    ::testing::internal::CaptureStderr();
    read_settings(path().c_str());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(log.text(), "");
    EXPECT_EQ(settings.scale, 3);
    EXPECT_EQ(settings.keys[0].top, KEY_N);
    EXPECT_EQ(settings.keys[1].keypad[key_reset], KEY_MINUS_PAD);

    ASSERT_TRUE(write_settings(path().c_str()));
    EXPECT_TRUE(keeps_lines(example, read_text(path()))) << read_text(path());
    settings.scale = 4;
    ASSERT_TRUE(write_settings(path().c_str()));
    const std::string written = read_text(path());
    const std::string edited_scale = "scale = 3                ; the window, 1-4 times 320 x 240";
    EXPECT_TRUE(keeps_lines(example, written, edited_scale)) << written;
    EXPECT_NE(written.find("\nscale = 4                ; the window, 1-4 times 320 x 240\n"),
              std::string::npos)
        << written;
    EXPECT_TRUE(has_setting(written, "1 = 1")) << "the entries the example leaves out are added";
    settings = {};
    read_settings(path().c_str());
    EXPECT_EQ(settings.scale, 4);
    EXPECT_EQ(settings.keys[0].top, KEY_N);
}

// The value is found after its name in its section, a comment after it or not; a rewrite changes
// only the value and keeps the rest of its line and every other line.
TEST_F(SettingsFile, CommentsAndSpacingSurviveARewrite) {
    struct Case {
        const char *name, *file, *old_line;
        int read, written;
        const char *new_line;
    };
    const Case cases[] = {
        {"a comment in its column", "[settings]\nalsa_fragsize = 256    ; mine\n",
         "alsa_fragsize = 256    ; mine", 256, 1024, "alsa_fragsize = 1024   ; mine"},
        {"no spaces", "[settings]\nalsa_fragsize=256;mine\n", "alsa_fragsize=256;mine", 256, 128,
         "alsa_fragsize=128;mine"},
        {"a longer value moves the comment on", "[settings]\nalsa_fragsize = 256 ; mine\n",
         "alsa_fragsize = 256 ; mine", 256, 1024, "alsa_fragsize = 1024 ; mine"},
        {"CR LF", "[settings]\r\nalsa_fragsize = 256 ; mine\r\n", "alsa_fragsize = 256 ; mine\r", 256, 128,
         "alsa_fragsize = 128 ; mine\r"},
        {"names in capitals, a comment after the section", "[Settings]   ; mine\nALSA_FRAGSIZE = 256\n",
         "ALSA_FRAGSIZE = 256", 256, 128, "ALSA_FRAGSIZE = 128"},
        {"comment lines", "; one\n# two\n[settings]\n; three\nalsa_fragsize = 256\n", "alsa_fragsize = 256",
         256, 128, "alsa_fragsize = 128"},
        {"no line feed at the end", "[settings]\nalsa_fragsize = 256", "alsa_fragsize = 256", 256, 128,
         "alsa_fragsize = 128"},
        {"no value", "[settings]\nalsa_fragsize =\n", "alsa_fragsize =", 512, 128, "alsa_fragsize = 128"},
        {"the first of two", "[settings]\nalsa_fragsize = 256\nalsa_fragsize = 1024\n", "alsa_fragsize = 256",
         256, 128, "alsa_fragsize = 128"},
        {"outside any section", "alsa_fragsize = 256\n[settings]\n", "", 512, 128,
         "alsa_fragsize = 128      ; frames in each period of the ALSA output, 32-8192"},
        {"tabs", "[settings]\n\talsa_fragsize\t=\t256\t; mine\n", "\talsa_fragsize\t=\t256\t; mine", 256, 128,
         "\talsa_fragsize\t=\t128 ; mine"},
        {"semicolons in the comment", "[settings]\nalsa_fragsize = 256 ; a ; b\n",
         "alsa_fragsize = 256 ; a ; b", 256, 128, "alsa_fragsize = 128 ; a ; b"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        settings = {};
        std::ofstream(path(), std::ios::trunc) << c.file;
        ::testing::internal::CaptureStderr();
        read_settings(path().c_str());
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(settings.alsa_fragsize, c.read);
        settings.alsa_fragsize = c.written;
        ASSERT_TRUE(write_settings(path().c_str()));
        const std::string written = read_text(path());
        EXPECT_TRUE(keeps_lines(c.file, written, c.old_line)) << written;
        EXPECT_TRUE(("\n" + written).find("\n" + std::string(c.new_line) + "\n") != std::string::npos)
            << written;
        settings = {};
        read_settings(path().c_str());
        EXPECT_EQ(settings.alsa_fragsize, c.written) << written;
    }
}

// A file over 1 MiB is no settings file: it is said, not read (a 50 MB one takes no memory to
// speak of) and never written over. One of exactly 1 MiB is read.
TEST_F(SettingsFile, AFileOver1MiBIsRefusedAndLeftAlone) {
    std::string text = "[settings]\nscale = 3\n# ";
    text.resize((1 << 20) - 1, 'x');
    text += '\n';
    std::ofstream(path()) << text;
    read_settings(path().c_str());
    EXPECT_EQ(settings.scale, 3) << "1 MiB is read";

    settings = {};
    // The name has an escape code of its own, which the message must not pass on.
    const std::string big = (dir / "big\x1b[2J.cfg").string();
    text.insert(text.size() - 1, "x");
    std::ofstream(big) << text;
    ::testing::internal::CaptureStderr();
    read_settings(big.c_str());
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(settings.scale, 2);
    const std::string said = "big\\x1B[2J.cfg is not used (it is larger than 1 MiB)";
    EXPECT_NE(errors.find("wex5200: "), std::string::npos);
    EXPECT_NE(errors.find(said), std::string::npos) << errors;
    EXPECT_NE(log.text().find(said), std::string::npos) << log.text();
    settings.scale = 4;
    EXPECT_FALSE(write_settings(big.c_str()));
    EXPECT_EQ(read_text(big), text);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2) << "no temporary file";

    const std::string huge = (dir / "huge.cfg").string();
    std::ofstream(huge) << "[settings]\nscale = 3\n";
    std::filesystem::resize_file(huge, 50 << 20);
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    ::testing::internal::CaptureStderr();
    read_settings(huge.c_str());
    EXPECT_FALSE(write_settings(huge.c_str()));
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("huge.cfg is not used"), std::string::npos);
    getrusage(RUSAGE_SELF, &after);
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 10 * 1024) << "kilobytes more at the peak";
    EXPECT_EQ(std::filesystem::file_size(huge), 50u << 20);
    EXPECT_EQ(settings.scale, 4);
}

// Something at the name that is no regular file, or a file that cannot be read, is not used and is
// never replaced by a file of the program's own.
TEST_F(SettingsFile, AFileThatCannotBeReadIsLeftAlone) {
    std::filesystem::create_directory(path());
    ::testing::internal::CaptureStderr();
    read_settings(path().c_str());
    EXPECT_FALSE(write_settings(path().c_str()));
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("is not used (it is not a regular file)"),
              std::string::npos);
    EXPECT_TRUE(std::filesystem::is_directory(path()));
    std::filesystem::remove(path());

    std::ofstream(path()) << "# mine\n[settings]\nscale = 3\n";
    chmod(path().c_str(), 0);
    chmod(dir.path().c_str(), 0755);
    EXPECT_FALSE(written_as_nobody()) << "the write must be refused";
    chmod(path().c_str(), 0644);
    EXPECT_EQ(read_text(path()), "# mine\n[settings]\nscale = 3\n");
}

// What the file says reaches the standard error stream and the log escaped: no terminal escape
// code passes, nor a byte that is not UTF-8.
TEST_F(SettingsFile, ValuesAreEscapedWhenTheyAreReported) {
    std::ofstream(path()) << "[settings]\ncontroller = \x1b[2J\x1b]2\x07pad\n[controller1]\nup = \x9b"
                             "31m\n";
    ::testing::internal::CaptureStderr();
    read_settings(path().c_str());
    const std::string errors = ::testing::internal::GetCapturedStderr();
    for (const std::string &text : {errors, log.text()}) {
        EXPECT_NE(text.find("controller = \\x1B[2J\\x1B]2\\x07pad cannot be used"), std::string::npos)
            << text;
        EXPECT_NE(text.find("up = \\x9B31m cannot be used"), std::string::npos) << text;
        EXPECT_EQ(std::count_if(text.begin(), text.end(),
                                [](char c) { return (c < 0x20 && c != '\n') || c == '\x9b'; }),
                  0);
    }
}

} // namespace
