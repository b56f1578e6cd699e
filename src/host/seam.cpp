#include "host/host.h"

#include <allegro/platform/aintunix.h>
#include <xalleg.h>

#include <algorithm>
#include <time.h>

#include <atomic>
#include <chrono>
#include <deque>

HostState host;

namespace {
// Short enough not to be felt, long enough that a wait takes little of a core.
constexpr unsigned input_rest_ms = 10;

std::atomic<bool> close_requested;
std::deque<int> scripted_keys;
int scripted_dx, scripted_dy;

// The close button or a signal: every wait for a key reads Esc.
bool leaving() { return close_requested || caught_signal(); }
} // namespace

bool host_keypressed() {
    if (host.kind == HostKind::window) return leaving() || keypressed();
    return !scripted_keys.empty();
}

int host_readkey() {
    if (host.kind == HostKind::window) {
        if (leaving()) return KEY_ESC << 8 | 27;
        if (keypressed()) return readkey();
        show_screen();
        const bool held = hold_sound(true);
        const int k = readkey(); // a signal's thread types Esc into this wait
        hold_sound(held);
        return k;
    }
    if (scripted_keys.empty()) return KEY_ESC << 8 | 27; // the script has run out: leave whatever waits
    int k = scripted_keys.front();
    scripted_keys.pop_front();
    return k;
}

// A script's queue holds only keys still to come, none typed before now, so there is nothing to drop.
void host_clear_keybuf() {
    if (host.kind == HostKind::window) clear_keybuf();
}

void host_drop_scripted_keys() { scripted_keys.clear(); }

void host_move_mouse(int dx, int dy) {
    scripted_dx += dx;
    scripted_dy += dy;
}

void host_push_key(int scancode, int character) {
    scripted_keys.push_back(scancode << 8 | (character & 0xFF));
}

void host_rest(unsigned ms) {
    if (host.kind == HostKind::scripted) {
        if (host.rest_hook) host.rest_hook(ms);
        return;
    }
    const bool held = hold_sound(true);
    // In slices, so that a message's second on the screen does not hold up a signal.
    constexpr unsigned slice = 50;
    for (unsigned left = ms; left > 0 && !caught_signal(); left -= std::min(left, slice))
        rest(std::min(left, slice));
    hold_sound(held);
}

void host_sleep_until(std::chrono::steady_clock::time_point due) {
    if (host.kind == HostKind::scripted) {
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(due - std::chrono::steady_clock::now());
        if (host.rest_hook && ms.count() > 0) host.rest_hook(static_cast<unsigned>(ms.count()));
        return;
    }
    // The steady clock is the monotonic one; a signal cuts the sleep short, and is looked at after it.
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(due.time_since_epoch()).count();
    const timespec at = {static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr);
}

bool host_wait_input() {
    if (host.kind == HostKind::scripted) return false; // nothing can change the keys while time stands still
    if (leaving()) return false;
    rest(input_rest_ms);
    return true;
}

void host_take_events() {
    if (host.kind != HostKind::window || !screen) return;
    _xwin_handle_input();
    took_display_events();
}

// Under the library's lock on its connection, as its XLOCK takes it (whose ++ on a volatile C++20
// deprecates).
void host_flush_display() {
    if (host.kind != HostKind::window || !screen || !_xwin.display) return;
    if (_xwin.mutex) _unix_lock_mutex(_xwin.mutex);
    _xwin.lock_count = _xwin.lock_count + 1;
    XFlush(_xwin.display);
    if (_xwin.mutex) _unix_unlock_mutex(_xwin.mutex);
    _xwin.lock_count = _xwin.lock_count - 1;
}

void host_poll_joystick() {
    if (host.kind == HostKind::window) poll_joystick();
}

void host_get_mouse_mickeys(int *dx, int *dy) {
    if (host.kind == HostKind::window) {
        get_mouse_mickeys(dx, dy);
    } else {
        *dx = scripted_dx;
        *dy = scripted_dy;
        scripted_dx = scripted_dy = 0;
    }
}

// Called by the library from its own thread: it only sets the flag and wakes a wait for a key.
void host_request_close() {
    close_requested = true;
    simulate_keypress(KEY_ESC << 8 | 27);
}

bool host_close_requested() { return close_requested; }
