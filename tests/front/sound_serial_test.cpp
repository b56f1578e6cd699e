// The window's sound through a real sound server: PulseAudio's null sink, which plays in real time.
// Its figures are timings, so its cases run with no other test beside them.
#include "front/window_fixture.h"

#include <X11/keysym.h>
#include <algorithm>
#include <dlfcn.h>
#include <mutex>
#include <optional>
#include <sstream>

using namespace window_test;

namespace {
// A sound server of the test's own whose output is a null sink played in real time, reached through
// the ALSA plugin the library's ALSA driver goes through; stopped when the object goes.
class SoundServer {
  public:
    explicit SoundServer(const std::filesystem::path &dir) : socket_((dir / "pulse.socket").string()) {
        std::filesystem::create_directories(dir / "pulse-home");
        pid_ = fork();
        if (pid_ == 0) {
            setenv("HOME", (dir / "pulse-home").c_str(), 1);
            setenv("XDG_RUNTIME_DIR", (dir / "pulse-home").c_str(), 1);
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            setpgid(0, 0);
            const std::string native = "module-native-protocol-unix socket=" + socket_ + " auth-anonymous=1";
            execlp("pulseaudio", "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
                   "--use-pid-file=no", "--load=module-null-sink", ("--load=" + native).c_str(),
                   static_cast<char *>(nullptr));
            _exit(127);
        }
    }
    ~SoundServer() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    SoundServer(const SoundServer &) = delete;
    SoundServer &operator=(const SoundServer &) = delete;
    bool ready() const {
        return eventually([&] { return std::filesystem::exists(socket_); });
    }
    std::string address() const { return "unix:" + socket_; }

  private:
    std::string socket_;
    pid_t pid_ = 0;
};

// What the sound server's null sink plays, from its monitor at 44,100 Hz, mono, 16 bits, each
// sample timed: the n-th came at `origin` + n / rate, origin being the median over the reads of the
// read's time less the samples before it, which the delivery's own jitter does not move.
class SinkRecorder {
  public:
    static constexpr int rate = 44100;
    SinkRecorder() {
        int out[2];
        if (pipe(out) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            close(out[0]);
            close(out[1]);
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 2);
            execlp("parec", "parec", "-d", "null.monitor", "--format=s16le", "--rate=44100", "--channels=1",
                   "--latency-msec=2", "--raw", static_cast<char *>(nullptr));
            _exit(127);
        }
        close(out[1]);
        fd_ = out[0];
        reader_ = std::thread([this] {
            char chunk[4096];
            for (ssize_t n; (n = read(fd_, chunk, sizeof chunk)) > 0;) {
                const auto now = Clock::now();
                std::lock_guard<std::mutex> lock(mutex_);
                const size_t before = samples_.size();
                samples_.resize(before + static_cast<size_t>(n) / 2);
                std::memcpy(samples_.data() + before, chunk, static_cast<size_t>(n) / 2 * 2);
                origins_.push_back(
                    now - std::chrono::microseconds(static_cast<long long>(before) * 1000000 / rate));
            }
        });
    }
    ~SinkRecorder() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        if (reader_.joinable()) reader_.join();
        if (fd_ >= 0) close(fd_);
    }
    SinkRecorder(const SinkRecorder &) = delete;
    SinkRecorder &operator=(const SinkRecorder &) = delete;

    // When the first sample louder than `level` came after `from`, or nothing.
    std::optional<Clock::time_point> onset(Clock::time_point from, int level) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (origins_.empty()) return std::nullopt;
        std::vector<Clock::time_point> sorted = origins_;
        std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
        const Clock::time_point origin = sorted[sorted.size() / 2];
        auto at = [&](size_t n) {
            return origin + std::chrono::microseconds(static_cast<long long>(n) * 1000000 / rate);
        };
        for (size_t n = 0; n < samples_.size(); ++n)
            if (at(n) >= from && std::abs(samples_[n]) > level) return at(n);
        return std::nullopt;
    }

  private:
    pid_t pid_ = 0;
    int fd_ = -1;
    std::thread reader_;
    std::mutex mutex_;
    std::vector<int16_t> samples_;
    std::vector<Clock::time_point> origins_;
};

// Keys pressed straight on the display through its XTEST extension, so that the test knows within
// a millisecond when each went down (xdotool's own start takes longer than that).
class FakeKeys {
  public:
    explicit FakeKeys(const std::string &display)
        : x11_(dlopen("libX11.so.6", RTLD_NOW)), xtst_(dlopen("libXtst.so.6", RTLD_NOW)) {
        if (!x11_ || !xtst_) return;
        open_ = reinterpret_cast<void *(*)(const char *)>(dlsym(x11_, "XOpenDisplay"));
        keycode_ =
            reinterpret_cast<unsigned char (*)(void *, unsigned long)>(dlsym(x11_, "XKeysymToKeycode"));
        flush_ = reinterpret_cast<int (*)(void *)>(dlsym(x11_, "XFlush"));
        close_ = reinterpret_cast<int (*)(void *)>(dlsym(x11_, "XCloseDisplay"));
        fake_ = reinterpret_cast<int (*)(void *, unsigned, int, unsigned long)>(
            dlsym(xtst_, "XTestFakeKeyEvent"));
        if (open_ && keycode_ && flush_ && close_ && fake_) display_ = open_(display.c_str());
    }
    ~FakeKeys() {
        if (display_) close_(display_);
        if (xtst_) dlclose(xtst_);
        if (x11_) dlclose(x11_);
    }
    FakeKeys(const FakeKeys &) = delete;
    FakeKeys &operator=(const FakeKeys &) = delete;
    bool ready() const { return display_ != nullptr; }
    // Holds the key of `keysym` down for `held`; the moment it went down.
    Clock::time_point tap(unsigned long keysym, std::chrono::milliseconds held) {
        const unsigned code = keycode_(display_, keysym);
        const Clock::time_point down = Clock::now();
        fake_(display_, code, 1, 0);
        flush_(display_);
        std::this_thread::sleep_for(held);
        fake_(display_, code, 0, 0);
        flush_(display_);
        return down;
    }

  private:
    void *x11_, *xtst_;
    void *(*open_)(const char *) = nullptr;
    unsigned char (*keycode_)(void *, unsigned long) = nullptr;
    int (*flush_)(void *) = nullptr;
    int (*close_)(void *) = nullptr;
    int (*fake_)(void *, unsigned, int, unsigned long) = nullptr;
    void *display_ = nullptr;
};
} // namespace

// With a sound output that plays in real time, at the default settings and the "60 fps" throttle, a
// key's sound is heard within 60 ms (the median of a dozen presses, each timed from the moment the
// key went down to the moment the sound server played the tone it started) and the voice never runs
// dry. A loaded machine can starve the output for a moment, so a run that fails is tried again.
TEST_F(Window, AKeysSoundComesWithin60MsAndTheVoiceKeepsUp) {
    if (!have("pulseaudio") || !have("parec") ||
        !std::filesystem::exists("/usr/lib/x86_64-linux-gnu/alsa-lib/libasound_module_pcm_pulse.so"))
        GTEST_SKIP()
            << "the sound test needs pulseaudio, pulseaudio-utils and libasound2-plugins (tools/setup.sh "
               "installs them)";
    SoundServer server(dir.path());
    ASSERT_TRUE(server.ready()) << "no sound server";
    setenv("PULSE_SERVER", server.address().c_str(), 1);
    write_file(dir / "beep.bin", front_test::beep_cartridge());
    FakeKeys fake(display);
    ASSERT_TRUE(fake.ready()) << "no XTEST on the display";
    const char figures[] = "Audio stream: %d underruns, %d to %d ms queued, %d on average.";
    std::vector<std::string> runs;
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::filesystem::remove(dir / "5200.log");
        std::vector<double> delays;
        {
            // A monitor that starts recording makes the null sink set its latency anew, which holds
            // its output for up to two seconds: the recording starts first.
            SinkRecorder recorder;
            std::this_thread::sleep_for(2500ms);
            start({"beep.bin"});
            EXPECT_EQ(read_text(dir / "stderr.txt"), "") << "a sound card, and nothing to say";
            ASSERT_TRUE(log_has("Key scan enabled.\n")) << "the cartridge runs";
            keys("");                        // the pointer in the window, for the keyboard's focus
            std::this_thread::sleep_for(1s); // the output settles
            std::vector<Clock::time_point> pressed;
            for (int press = 0; press < 12; ++press) {
                pressed.push_back(fake.tap(XK_5, 80ms));
                std::this_thread::sleep_for(700ms + press * 13ms); // not in step with the frames
            }
            for (const Clock::time_point &down : pressed)
                if (std::optional<Clock::time_point> heard = recorder.onset(down, 500))
                    delays.push_back(std::chrono::duration<double, std::milli>(*heard - down).count());
        }
        keys("Escape");
        ASSERT_TRUE(log_has("Audio stream stopped and destroyed.\n"));
        ASSERT_TRUE(picture_shows(menu_opened));
        EXPECT_EQ(quit(), 0);
        const std::string log = read_text(dir / "5200.log");
        const size_t at = log.find("Audio stream: ");
        int underruns, least, most, average;
        ASSERT_TRUE(at != std::string::npos &&
                    std::sscanf(log.c_str() + at, figures, &underruns, &least, &most, &average) == 4)
            << log;
        EXPECT_EQ(underruns == 0, log.find("Audio stream underrun") == std::string::npos)
            << "an underrun is logged";
        ASSERT_GE(delays.size(), 10u) << "the presses are heard";
        std::sort(delays.begin(), delays.end());
        const double median = delays[delays.size() / 2];
        std::ostringstream run;
        run << log.substr(at, log.find('\n', at) - at) << " Key to sound: " << delays.front() << " to "
            << delays.back() << " ms, " << median << " the median.";
        runs.push_back(run.str());
        if (underruns == 0 && median <= 60) {
            std::printf("%s\n", run.str().c_str()); // the figures docs/sound.md gives
            return;
        }
    }
    ADD_FAILURE() << "an underrun or a late sound in each run:\n"
                  << runs[0] << "\n"
                  << runs[1] << "\n"
                  << runs[2];
}
