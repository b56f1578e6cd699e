#include "machine/log.h"

#include <cstdarg>
#include <cstdio>

namespace {

void emit(Machine &m, const char *line) {
    LogState &l = m.log;
    if (!l.sink(l.context, line)) l.muted = true;
}

void flush_repeats(Machine &m) {
    LogState &l = m.log;
    l.format = nullptr;
    if (!l.repeats) return;
    char line[64];
    std::snprintf(line, sizeof line, "(the line above came %llu more times)\n",
                  static_cast<unsigned long long>(l.repeats));
    l.repeats = 0;
    emit(m, line);
}

// Out of the line of log_event, so that counting a repeat costs only the comparison.
[[gnu::noinline]] void log_new_event(Machine &m, const char *format, unsigned a, unsigned b) {
    LogState &l = m.log;
    flush_repeats(m);
    char line[128];
    std::snprintf(line, sizeof line, format, a, b);
    emit(m, line);
    l.format = format;
    l.a = a;
    l.b = b;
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

void log_event(Machine &m, const char *format, unsigned a, unsigned b) {
    LogState &l = m.log;
    if (!l.sink || l.muted) return;
    if (format == l.format && a == l.a && b == l.b) {
        ++l.repeats;
        return;
    }
    log_new_event(m, format, a, b);
}

void log_flush(Machine &m) {
    if (m.log.sink && !m.log.muted) flush_repeats(m);
}
