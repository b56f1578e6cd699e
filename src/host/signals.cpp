// Ending on SIGTERM, SIGINT or SIGHUP: the handler only notes the signal; the program's loops and
// waits look at it and leave, and the program ends with 128 + the signal's number.
#include "host/host.h"

#include <semaphore.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {
struct Ending {
    int number;
    const char *name;
    bool may_stay_ignored; // SIGHUP: what nohup asks for
    bool ignored;          // at the program's start
};
// A script's background jobs start with SIGINT ignored, yet a SIGINT sent to one must end it.
Ending endings[] = {
    {SIGHUP, "SIGHUP", true, false}, {SIGINT, "SIGINT", false, false}, {SIGTERM, "SIGTERM", false, false}};

std::atomic<int> caught;
static_assert(std::atomic<int>::is_always_lock_free, "read and written in a signal handler");
sem_t signalled; // posted by the handler, for the thread that wakes the library's waits
std::mutex waking;
bool exiting; // under `waking`: the library is about to shut down, so nothing more is typed into it

void note_signal(int number) {
    int none = 0;
    caught.compare_exchange_strong(none, number);
    sem_post(&signalled);
}
} // namespace

void catch_signals() {
    static bool started;
    if (!started) {
        started = true;
        sem_init(&signalled, 0, 0);
        for (Ending &e : endings) {
            struct sigaction old;
            e.ignored =
                e.may_stay_ignored && sigaction(e.number, nullptr, &old) == 0 && old.sa_handler == SIG_IGN;
        }
    }
    struct sigaction action = {};
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const Ending &e : endings) {
        action.sa_handler = e.ignored ? SIG_IGN : note_signal;
        sigaction(e.number, &action, nullptr);
    }
    // A pipe whose reader has gone fails the write with its reason instead of ending the program.
    std::signal(SIGPIPE, SIG_IGN);
}

bool unless_signalled(const std::function<void()> &commit) {
    sigset_t ending, before;
    sigemptyset(&ending);
    for (const Ending &e : endings) sigaddset(&ending, e.number);
    sigprocmask(SIG_BLOCK, &ending, &before);
    const bool go = !caught_signal();
    if (go) commit();
    sigprocmask(SIG_SETMASK, &before, nullptr);
    return go;
}

int caught_signal() { return caught.load(); }

// The library's dialogs, its file selector and its key waits run loops of their own that only a key
// ends: once a signal has come, this thread types Esc into them until the program exits.
void wake_waits_on_signal() {
    std::thread([] {
        while (sem_wait(&signalled) != 0) {
        }
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(waking);
                if (exiting) return;
                simulate_keypress(KEY_ESC << 8 | 27);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }).detach();
}

void end_on_signal(Machine *m) {
    {
        std::lock_guard<std::mutex> lock(waking);
        exiting = true;
    }
    const int number = caught_signal();
    const char *name = "a signal";
    for (const Ending &e : endings)
        if (e.number == number) name = e.name;
    if (m) log_flush(*m);
    std::fprintf(logfile, "Ended by %s: exit status %d.\n", name, 128 + number);
    std::fflush(logfile);
    std::exit(128 + number);
}
