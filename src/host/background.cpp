// The library's background thread in a window, which runs its handlers of the display's events and
// of the sound's mixing. The library's own wakes every millisecond to see whether they are due and
// runs them every tenth: nine wake-ups in ten do nothing, and waking is most of what the thread
// costs. This one runs them on the same beat and sleeps until they are due.
#include "host/host.h"

#include <allegro/platform/aintunix.h>

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {
constexpr auto beat = std::chrono::milliseconds(10);
constexpr int most_handlers = 16;

// The handlers, and the library's "interrupts" off: while they are, no handler runs. The handlers
// run under the lock, as the library's own thread runs them, so that turning the interrupts off
// waits for a run under way.
struct Background {
    std::mutex lock;
    std::condition_variable leave, enabled;
    bg_func handlers[most_handlers] = {};
    std::atomic<int> disabled = 0;
    bool leaving = false, waiting = false;
    // Made by start and ended by stop; a thread left running at exit is the library's to end.
    std::thread *thread = nullptr;
    std::thread::id id;
};
Background bg;

void run() {
    // The signals are the main thread's, which looks at them in every wait.
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    auto next = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> hold(bg.lock);
    while (!bg.leaving) {
        next = std::max(next + beat, std::chrono::steady_clock::now());
        bg.leave.wait_until(hold, next, [] { return bg.leaving; });
        bg.waiting = true;
        bg.enabled.wait(hold, [] { return bg.leaving || bg.disabled == 0; });
        bg.waiting = false;
        if (bg.leaving) break;
        for (bg_func f : bg.handlers)
            if (f) f(1);
    }
}

int start() {
    bg.leaving = false;
    bg.thread = new std::thread(run);
    bg.id = bg.thread->get_id();
    return 0;
}

void stop() {
    if (!bg.thread) return;
    {
        std::lock_guard<std::mutex> hold(bg.lock);
        bg.leaving = true;
    }
    bg.leave.notify_all();
    bg.enabled.notify_all();
    bg.thread->join();
    delete bg.thread;
    bg.thread = nullptr;
}

// A handler may add or remove handlers as it runs, under the lock already.
std::unique_lock<std::mutex> changing() {
    if (std::this_thread::get_id() == bg.id) return {};
    return std::unique_lock<std::mutex>(bg.lock);
}

int add(bg_func f) {
    const std::unique_lock<std::mutex> hold = changing();
    for (bg_func &slot : bg.handlers)
        if (!slot) {
            slot = f;
            return 0;
        }
    return -1;
}

int remove(bg_func f) {
    const std::unique_lock<std::mutex> hold = changing();
    for (bg_func &slot : bg.handlers)
        if (slot == f) slot = nullptr;
    return 0;
}

void enable() {
    std::lock_guard<std::mutex> hold(bg.lock);
    if (--bg.disabled == 0 && bg.waiting) bg.enabled.notify_all();
}

void disable() {
    std::lock_guard<std::mutex> hold(bg.lock);
    ++bg.disabled;
}

int disabled() { return bg.disabled; }
} // namespace

void use_own_background_thread() {
    // The library starts the manager it names as it starts; this one takes its place.
    _bg_man_pthreads = {1, start, stop, add, remove, enable, disable, disabled};
}
