// The standard model's run loop.
#pragma once
#include "cpu/modes.h"

void run_standard(Machine &m, cpu_detail::Run run);
