// The library's background thread in a window, which runs its handlers of the display's events and
// of the sound's mixing. The library's own wakes every millisecond to see whether they are due and
// runs them every tenth: nine wake-ups in ten do nothing, and waking is most of what the thread
// costs. This one runs them on the same beat and sleeps in between; the display's only while the
// main thread does not take its events itself, since each run is a round trip to the display.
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
using Clock = std::chrono::steady_clock;
constexpr auto beat = std::chrono::milliseconds(10);
// The main thread takes the display's events every frame; once it has not for this long, it waits
// (a dialog, a pause, the monitor's prompt, a message) and this thread takes them.
constexpr auto main_takes_events = std::chrono::milliseconds(50);
constexpr int most_handlers = 16;

struct Handler {
    bg_func f = nullptr;
    bool sound = false;
};

// The handlers, and the library's "interrupts" off: while they are, no handler runs. The handlers
// run under the lock, as the library's own thread runs them, so that turning the interrupts off
// waits for a run under way.
struct Background {
    std::mutex lock;
    std::condition_variable leave, enabled;
    Handler handlers[most_handlers];
    std::atomic<int> disabled = 0;
    bool leaving = false, waiting = false;
    bool adding_sound = false; // handlers added meanwhile are the sound's
    // Made by start and ended by stop; a thread left running at exit is the library's to end.
    std::thread *thread = nullptr;
    std::thread::id id;
};
Background bg;
std::atomic<Clock::rep> events_taken; // when the main thread last took the display's events

void run() {
    // The signals are the main thread's, which looks at them in every wait.
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    auto next = Clock::now();
    std::unique_lock<std::mutex> hold(bg.lock);
    while (!bg.leaving) {
        next = std::max(next + beat, Clock::now());
        // With no sound to mix, the thread sleeps for as long as the main thread takes the events.
        const bool sound = std::any_of(std::begin(bg.handlers), std::end(bg.handlers),
                                       [](const Handler &h) { return h.f && h.sound; });
        const Clock::time_point taken{Clock::duration(events_taken.load())};
        if (!sound) next = std::max(next, taken + main_takes_events);
        bg.leave.wait_until(hold, next, [] { return bg.leaving; });
        bg.waiting = true;
        bg.enabled.wait(hold, [] { return bg.leaving || bg.disabled == 0; });
        bg.waiting = false;
        if (bg.leaving) break;
        const bool display =
            Clock::now() - Clock::time_point{Clock::duration(events_taken.load())} >= main_takes_events;
        for (const Handler &h : bg.handlers)
            if (h.f && (h.sound || display)) h.f(1);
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
    for (Handler &slot : bg.handlers)
        if (!slot.f) {
            slot = {f, bg.adding_sound};
            return 0;
        }
    return -1;
}

int remove(bg_func f) {
    const std::unique_lock<std::mutex> hold = changing();
    for (Handler &slot : bg.handlers)
        if (slot.f == f) slot = {};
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

void background_adds_sound(bool on) {
    const std::lock_guard<std::mutex> hold(bg.lock);
    bg.adding_sound = on;
}

void took_display_events() { events_taken = Clock::now().time_since_epoch().count(); }
