// The core's diagnostic lines, handed to the host through the machine's log sink.
#pragma once
#include "machine/machine.h"

void core_log(Machine &m, const char *format, ...) __attribute__((format(printf, 2, 3)));
// A line unlike the last one of log_event: formats and sends it.
void log_new_event(Machine &m, const char *format, unsigned a, unsigned b);
// A line with up to two unsigned values, as register and address accesses log them. The same line
// again at once is only counted, and a muted log takes nothing: inline, so that a program that
// loops on such an access costs little more than one on RAM. The count is written when another
// line comes or the host flushes.
inline void log_event(Machine &m, const char *format, unsigned a = 0, unsigned b = 0) {
    LogState &l = m.log;
    if (l.muted) return;
    if (format == l.format && a == l.a && b == l.b) {
        ++l.repeats;
        return;
    }
    log_new_event(m, format, a, b);
}
