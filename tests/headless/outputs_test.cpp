// Where the headless outputs go: a device, a pipe or a link to one is written straight to, as root
// and as another user; a signal while the outputs are written leaves none of them; and the files a
// killed run left beside its outputs are removed by a later run, when they can be shown to be such.
#include "support/programs.h"
#include "support/support.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <thread>

using namespace wex_test;

namespace {

constexpr uid_t nobody = 65534;

// Starts the program in `dir` as `user` (another one only when the tests run as root), its standard
// output to `out` (a descriptor) and its standard error to stderr.txt; returns its process id.
pid_t start(const std::filesystem::path &dir, const std::vector<std::string> &args, int out, uid_t user) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    if (chdir(dir.c_str()) != 0) _exit(127);
    if (user != geteuid() && (setgroups(0, nullptr) != 0 || setgid(user) != 0 || setuid(user) != 0))
        _exit(126);
    const int err = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0666);
    dup2(out, 1);
    dup2(err, 2);
    std::vector<std::string> all = {WEX_PROGRAM, "--headless"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
}

// The exit status of a child, or 128 + the signal that killed it.
int wait_for(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Everything a reader gets from `fd` until its writers have gone; a minute at most.
std::vector<uint8_t> read_all(int fd) {
    std::vector<uint8_t> bytes;
    pollfd p = {fd, POLLIN, 0};
    uint8_t chunk[4096];
    while (poll(&p, 1, 60000) > 0) {
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n <= 0) break;
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    return bytes;
}

// Waits up to a minute for `done`.
bool eventually(const std::function<bool()> &done) {
    for (int i = 0; i < 6000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

// The names in a directory.
std::set<std::string> names(const std::filesystem::path &dir) {
    std::set<std::string> all;
    for (const auto &entry : std::filesystem::directory_iterator(dir)) all.insert(entry.path().filename());
    return all;
}

void set_age(const std::filesystem::path &path, int seconds) {
    const timespec times[2] = {{time(nullptr) - seconds, 0}, {time(nullptr) - seconds, 0}};
    EXPECT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

class Outputs : public front_test::HeadlessProgram {
  protected:
    void SetUp() override {
        front_test::HeadlessProgram::SetUp();
        // Open to the other user of the tests run as root.
        std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
    }
    // A run of 30 frames with an output; its exit status.
    int run_with(const std::string &option, const std::string &name, int out, uid_t user) {
        const pid_t pid = start(dir.path(), {"--frames", "30", option, name, "cart.bin"}, out, user);
        return wait_for(pid);
    }
    // What each option writes into a regular file.
    std::vector<uint8_t> expected(const std::string &option) {
        const std::string name = "expected" + option;
        EXPECT_EQ(run("--headless --frames 30 " + option + " " + name + " cart.bin"), 0) << errors;
        std::vector<uint8_t> bytes = read_file(dir / name);
        std::filesystem::remove(dir / name);
        return bytes;
    }
};

const char *const options[] = {"--wav", "--screenshot", "--save-state"};

// A pipe or device takes a WAV as a stream: its header gives no lengths.
std::vector<uint8_t> streamed(std::vector<uint8_t> wav) {
    for (size_t at : {4, 40})
        for (size_t i = 0; i < 4; ++i) wav.at(at + i) = 0xFF;
    return wav;
}

TEST_F(Outputs, DevicesPipesAndLinksToThemAreWrittenStraightAsRootAndAsAnotherUser) {
    // Root writes to a null device of the test's own, so that a fault cannot replace the system's;
    // another user, whom the system's refuses a rename over it, to /dev/null itself.
    std::vector<std::pair<uid_t, std::string>> users = {{geteuid(), "/dev/null"}};
    if (geteuid() == 0) {
        ASSERT_EQ(mknod((dir / "null").c_str(), S_IFCHR, makedev(1, 3)), 0) << std::strerror(errno);
        ASSERT_EQ(chmod((dir / "null").c_str(), 0666), 0);
        users = {{0, (dir / "null").string()}, {nobody, "/dev/null"}};
    }
    std::filesystem::create_symlink(users[0].second, dir / "null-link");
    std::filesystem::create_symlink("/proc/self/fd/1", dir / "stdout-link"); // as /dev/stdout is
    std::map<std::string, std::vector<uint8_t>> whole;
    for (const std::string option : options) whole[option] = expected(option);
    std::filesystem::remove(dir / "5200.log");
    std::filesystem::remove(dir / "stderr.txt");
    const std::set<std::string> before = names(dir.path());
    EXPECT_EQ(
        run("--headless --frames 5 --wav null-link --screenshot null-link --save-state null-link cart.bin"),
        0)
        << "a device takes any number of outputs: " << errors;
    std::filesystem::remove(dir / "5200.log");
    std::filesystem::remove(dir / "stderr.txt");
    for (const auto &[user, null] : users)
        for (const std::string option : options) {
            SCOPED_TRACE(option + (user == geteuid() ? "" : " as nobody"));
            const std::vector<uint8_t> sent = option == "--wav" ? streamed(whole[option]) : whole[option];
            for (const std::string &device : {null, std::string("null-link")}) {
                SCOPED_TRACE(device);
                const int out = open("/dev/null", O_WRONLY);
                EXPECT_EQ(run_with(option, device, out, user), 0) << read_text(dir / "stderr.txt");
                close(out);
                for (const std::string &node : {null, users[0].second}) {
                    struct stat st;
                    ASSERT_EQ(stat(node.c_str(), &st), 0);
                    EXPECT_TRUE(S_ISCHR(st.st_mode) && st.st_rdev == makedev(1, 3))
                        << node << " is still a null device";
                }
                EXPECT_TRUE(std::filesystem::is_symlink(dir / "null-link"));
            }
            {
                SCOPED_TRACE("a FIFO read by the test");
                ASSERT_EQ(mkfifo((dir / "out.fifo").c_str(), 0), 0);
                ASSERT_EQ(chmod((dir / "out.fifo").c_str(), 0666), 0);
                const int reader = open((dir / "out.fifo").c_str(), O_RDONLY | O_NONBLOCK);
                const int out = open("/dev/null", O_WRONLY);
                const pid_t pid =
                    start(dir.path(), {"--frames", "30", option, "out.fifo", "cart.bin"}, out, user);
                close(out);
                EXPECT_TRUE(read_all(reader) == sent);
                EXPECT_EQ(wait_for(pid), 0) << read_text(dir / "stderr.txt");
                close(reader);
                EXPECT_EQ(std::filesystem::status(dir / "out.fifo").type(), std::filesystem::file_type::fifo);
                std::filesystem::remove(dir / "out.fifo");
            }
            for (const std::string name : {"-", "stdout-link"}) {
                SCOPED_TRACE(name + " onto a pipe read by the test");
                int pipe_ends[2];
                ASSERT_EQ(pipe(pipe_ends), 0);
                // As the user's own shell would have made it.
                ASSERT_EQ(fchown(pipe_ends[1], user, user), 0);
                const pid_t pid =
                    start(dir.path(), {"--frames", "30", option, name, "cart.bin"}, pipe_ends[1], user);
                close(pipe_ends[1]);
                EXPECT_TRUE(read_all(pipe_ends[0]) == sent);
                close(pipe_ends[0]);
                EXPECT_EQ(wait_for(pid), 0) << read_text(dir / "stderr.txt");
                const std::string errors = read_text(dir / "stderr.txt");
                EXPECT_EQ(errors.rfind("frames=30 ", 0), 0u)
                    << "the summary keeps out of the way: " << errors;
            }
            {
                SCOPED_TRACE("- onto a regular file, which takes the lengths at the end");
                const int file = open((dir / "redirected").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
                EXPECT_EQ(run_with(option, "-", file, user), 0) << read_text(dir / "stderr.txt");
                close(file);
                EXPECT_TRUE(read_file(dir / "redirected") == whole[option]);
                std::filesystem::remove(dir / "redirected");
            }
            std::filesystem::remove(dir / "5200.log");
            std::filesystem::remove(dir / "stderr.txt");
            EXPECT_EQ(names(dir.path()), before) << "nothing left beside the outputs";
        }
}

TEST_F(Outputs, ABlockDeviceAtTheNameIsRefusedNotReplaced) {
    if (geteuid() != 0) GTEST_SKIP() << "making a device node needs root";
    ASSERT_EQ(mknod((dir / "disk").c_str(), S_IFBLK | 0600, makedev(7, 250)), 0) << std::strerror(errno);
    for (const std::string option : options) {
        SCOPED_TRACE(option);
        EXPECT_EQ(run("--headless --frames 5 " + option + " disk cart.bin"), 1);
        EXPECT_EQ(errors, "wex5200: cannot " + std::string(option == "--wav" ? "create" : "write") +
                              " disk (Operation not supported)\n");
        struct stat st;
        ASSERT_EQ(lstat((dir / "disk").c_str(), &st), 0);
        EXPECT_TRUE(S_ISBLK(st.st_mode));
    }
}

// The run is caught writing its save state into a FIFO that the test stops reading: the signal then
// ends it with 128 + its number, and of the WAV and screenshot, already made or still to come, the
// earlier files stay and nothing is left beside them.
TEST_F(Outputs, ASignalWhileTheOutputsAreWrittenLeavesNoneOfThem) {
    write_file(dir / "tone.wav", {'o', 'l', 'd'});
    write_file(dir / "shot.pcx", {'o', 'l', 'd'});
    ASSERT_EQ(mkfifo((dir / "state.fifo").c_str(), 0600), 0);
    const int reader = open((dir / "state.fifo").c_str(), O_RDONLY | O_NONBLOCK);
    const std::set<std::string> before = names(dir.path());
    const int out = open("/dev/null", O_WRONLY);
    const pid_t pid = start(dir.path(),
                            {"--frames", "300", "--wav", "tone.wav", "--save-state", "state.fifo",
                             "--screenshot", "shot.pcx", "cart.bin"},
                            out, geteuid());
    close(out);
    // The state's first bytes in the FIFO: the run is past its frames, writing its outputs. The
    // state is longer than the pipe holds, so the program waits for the test to read on.
    pollfd p = {reader, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 60000), 1);
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(wait_for(pid), 128 + SIGTERM);
    close(reader);
    EXPECT_EQ(read_text(dir / "tone.wav"), "old");
    EXPECT_EQ(read_text(dir / "shot.pcx"), "old");
    std::set<std::string> after = names(dir.path());
    after.erase("5200.log");
    after.erase("stderr.txt");
    EXPECT_EQ(after, before) << "no new file, nothing left beside them";
    EXPECT_NE(read_text(dir / "5200.log").find("Ended by SIGTERM: exit status 143.\n"), std::string::npos);
    EXPECT_EQ(read_text(dir / "stderr.txt"), "") << "a signal is no failed write";
}

// A run killed while it writes leaves its WAV's new file, NAME.wex5200-XXXXXX. A later run writing the
// same name removes it once it has stood 10 seconds, and nothing it cannot show to be such a file.
TEST_F(Outputs, TheFileAKilledRunLeftIsRemovedByALaterRunAndNothingElse) {
    const int out = open("/dev/null", O_WRONLY);
    const pid_t killed =
        start(dir.path(), {"--frames", "100000000", "--wav", "big.wav", "cart.bin"}, out, geteuid());
    std::string leftover;
    ASSERT_TRUE(eventually([&] {
        for (const std::string &name : names(dir.path()))
            if (name.starts_with("big.wav.wex5200-") && std::filesystem::file_size(dir / name) > 44)
                leftover = name;
        return !leftover.empty();
    }));
    ASSERT_EQ(kill(killed, SIGKILL), 0);
    EXPECT_EQ(wait_for(killed), 128 + SIGKILL);
    EXPECT_EQ(leftover.size(), std::string("big.wav.wex5200-").size() + 6) << leftover;

    // Files a later run must leave alone, each a minute old.
    write_file(dir / "big.wav.wex5200-abc123", {1});
    const int held = open((dir / "big.wav.wex5200-abc123").c_str(), O_RDONLY);
    ASSERT_EQ(flock(held, LOCK_EX), 0) << "as a live writer holds its file";
    write_file(dir / "big.wav.wex5200-abcd1234", {1});
    write_file(dir / "other.wav.wex5200-abc123", {1});
    write_file(dir / "big.wav.abc123", {1}); // as earlier versions named theirs: not shown to be one
    std::filesystem::create_symlink("big.wav.abc123", dir / "big.wav.wex5200-link00");
    std::vector<std::string> kept = {"big.wav.wex5200-abc123", "big.wav.wex5200-abcd1234",
                                     "other.wav.wex5200-abc123", "big.wav.abc123", "big.wav.wex5200-link00"};
    if (geteuid() == 0) {
        write_file(dir / "big.wav.wex5200-theirs", {1});
        ASSERT_EQ(chown((dir / "big.wav.wex5200-theirs").c_str(), nobody, nobody), 0);
        kept.push_back("big.wav.wex5200-theirs");
    }
    for (const std::string &name : kept) set_age(dir / name, 60);

    summary("--frames 5 --wav big.wav cart.bin");
    EXPECT_TRUE(std::filesystem::exists(dir / leftover))
        << "a few seconds old: it may be another run's, starting";
    set_age(dir / leftover, 60);
    summary("--frames 5 --wav big.wav cart.bin");
    EXPECT_FALSE(std::filesystem::exists(dir / leftover));
    for (const std::string &name : kept)
        EXPECT_TRUE(std::filesystem::is_symlink(dir / name) || std::filesystem::exists(dir / name)) << name;
    const std::vector<uint8_t> wav = read_file(dir / "big.wav");
    ASSERT_GT(wav.size(), 44u);
    EXPECT_EQ(wav[4] | wav[5] << 8 | wav[6] << 16 | wav[7] << 24, wav.size() - 8)
        << "the new run's WAV, whole";
    close(held);
}

} // namespace
