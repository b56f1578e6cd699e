// The X display under the window. A thread with a connection of its own asks the server ten times a
// second which window has the keyboard, while the game asks (every frame); between runs it sleeps.
// When the server goes away, Xlib's I/O error comes on whichever connection sees it first, the
// library's or this one, and ends the program at once: the library's own shutdown would talk to the
// server that is gone, and crash or hang.
#include "host/host.h"

#include <xalleg.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace {
constexpr auto poll_interval = std::chrono::milliseconds(100);
// The polls stop once nobody has asked for this long.
constexpr auto asked_lately = std::chrono::seconds(1);

std::atomic<bool> focused{true};
std::atomic<bool> lost;
std::atomic<std::chrono::steady_clock::rep> asked; // when window_focused was last called
// Waited on by the sleeping thread, with nothing for the exit to destroy under it.
std::atomic<bool> idle;

// Until window_focused is called again; the focus is taken as had until the polls say otherwise.
void sleep_while_unasked() {
    focused = true;
    idle = true;
    idle.wait(true);
}

[[noreturn]] int display_lost(Display *) {
    // Two connections can fail at once: the first to come says so and ends the program.
    if (lost.exchange(true))
        for (;;) pause();
    const char *name = std::getenv("DISPLAY");
    std::fprintf(stderr, "wex5200: the X display %s was lost; the settings are kept.\n", name ? name : "");
    std::fprintf(logfile, "The X display was lost: exit status 1.\n");
    write_settings(settings_file);
    std::fflush(logfile);
    _exit(1);
}

Window parent_of(Display *d, Window w) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &count)) return 0;
    if (children) XFree(children);
    return parent == root ? 0 : parent;
}

// Whether `w` is one of the library's windows, holds one (a window manager's frame) or lies in one.
bool ours(Display *d, Window w) {
    const Window mine[] = {_xwin.window, _xwin.wm_window, _xwin.fs_window};
    auto is_mine = [&](Window x) {
        return x && std::find(std::begin(mine), std::end(mine), x) != std::end(mine);
    };
    for (Window x = w; x; x = parent_of(d, x))
        if (is_mine(x)) return true;
    for (Window m : mine)
        for (Window x = m; x; x = parent_of(d, x))
            if (x == w) return true;
    return false;
}

// With the focus following the pointer, the window has the keyboard while the pointer is in it.
bool has_keyboard(Display *d) {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(d, &focus, &revert);
    if (focus == None) return false;
    if (focus != PointerRoot) return ours(d, focus);
    Window root = 0, child = 0;
    int rx, ry, wx, wy;
    unsigned mask;
    XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rx, &ry, &wx, &wy, &mask);
    return child && ours(d, child);
}
} // namespace

void watch_display() {
    XSetIOErrorHandler(display_lost);
    Display *d = XOpenDisplay(nullptr);
    if (!d) return; // the library's connection is watched all the same
    std::thread([d] {
        // A loss is believed when three polls in a row see it, so that a moment's change (the window
        // resized for another view, a busy server) pauses nothing.
        int lost_polls = 0;
        for (;;) {
            const std::chrono::steady_clock::time_point last{
                std::chrono::steady_clock::duration(asked.load())};
            if (std::chrono::steady_clock::now() - last > asked_lately) {
                sleep_while_unasked();
                lost_polls = 0;
            }
            lost_polls = has_keyboard(d) ? 0 : lost_polls + 1;
            focused = lost_polls < 3;
            std::this_thread::sleep_for(poll_interval);
        }
    }).detach();
}

bool window_focused() {
    if (host.kind != HostKind::window) return true;
    asked = std::chrono::steady_clock::now().time_since_epoch().count();
    if (idle.exchange(false)) idle.notify_one();
    return focused;
}
