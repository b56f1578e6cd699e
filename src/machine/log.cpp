/*
 * Formats a machine's log lines and passes them to the sink held in its LogState, until log_limit
 * bytes are counted or the sink refuses one. A pending repeat count goes out before the next line,
 * so it stands directly under the line it counts.
 */
#include "machine/log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

void emit(Machine &m, const char *line) {
    LogState &l = m.log;
    const size_t size = std::strlen(line);
    // The line that would pass the limit is dropped whole, and one uncounted notice takes its
    // place.
    if (l.bytes + size > log_limit) {
        l.muted = true;
        char last[96];
        std::snprintf(last, sizeof last,
                      "The machine's log lines have reached %zu bytes: later ones are dropped.\n", log_limit);
        l.sink(l.context, last);
        return;
    }
    l.bytes += size;
    if (!l.sink(l.context, line)) l.muted = true;
}

void flush_repeats(Machine &m) {
    LogState &l = m.log;
    // Cleared even with no repeats pending, since the line remembered here is no longer the last.
    l.format = nullptr;
    if (!l.repeats) return;
    char line[64];
    if (l.repeats == 1)
        std::snprintf(line, sizeof line, "(the line above came once more)\n");
    else
        std::snprintf(line, sizeof line, "(the line above came %llu more times)\n",
                      static_cast<unsigned long long>(l.repeats));
    l.repeats = 0;
    emit(m, line);
}

} // namespace

void core_log(Machine &m, const char *format, ...) {
    if (!m.log.sink || m.log.muted) return;
    flush_repeats(m);
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    emit(m, line);
}

void log_new_event(Machine &m, const char *format, unsigned a, unsigned b) {
    LogState &l = m.log;
    if (!l.sink || l.muted) return;
    flush_repeats(m);
    // The flush itself may have muted the log.
    if (l.muted) return;
    char line[128];
    std::snprintf(line, sizeof line, format, a, b);
    emit(m, line);
    l.format = format;
    l.a = a;
    l.b = b;
}

void log_flush(Machine &m) {
    if (m.log.sink && !m.log.muted) flush_repeats(m);
}

LogState continued_log(Machine &last) {
    // The count must go out first: repeats are not carried over, while bytes and muting are.
    log_flush(last);
    LogState log;
    log.sink = last.log.sink;
    log.context = last.log.context;
    log.bytes = last.log.bytes;
    log.muted = last.log.muted;
    return log;
}
