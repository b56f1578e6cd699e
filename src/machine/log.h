// The core's diagnostic lines, handed to the host through the machine's log sink.
#pragma once
#include "machine/machine.h"

void core_log(Machine &m, const char *format, ...) __attribute__((format(printf, 2, 3)));
// A line with up to two unsigned values, as register and address accesses log them. The same line
// again at once is only counted, without formatting, so a program that loops on such an access
// costs little; the count is written when another line comes or the host flushes.
void log_event(Machine &m, const char *format, unsigned a = 0, unsigned b = 0);
