// SPDX-License-Identifier: GPL-3.0-or-later
// Whether the SSE2 forms of the fast paths are built. Each has a portable form beside it, built
// where SSE2 is missing or WAVEDATA_PORTABLE_SCAN asks for it (the sanitizer build of the test
// command does), so both forms are tested.
#pragma once

#if defined(__SSE2__) && !defined(WAVEDATA_PORTABLE_SCAN)
#define WAVEDATA_SSE2 1
#include <emmintrin.h>
#else
#define WAVEDATA_SSE2 0
#endif
