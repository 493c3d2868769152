// SPDX-License-Identifier: GPL-3.0-or-later
// Preloaded into a test, this makes every folder act like vfat or exFAT, which have no
// unnamed files: opening with O_TMPFILE fails as the kernel fails it there, so the writer
// takes its named fallback.
#include <cerrno>
#include <cstdarg>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/types.h>

namespace {

// O_TMPFILE carries O_DIRECTORY's bit: a plain directory open is not one.
bool unnamed(int flags)
{
    return (flags & O_TMPFILE) == O_TMPFILE;
}

template <typename Function> Function next(const char* name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

using Open = int (*)(const char*, int, ...);
using OpenAt = int (*)(int, const char*, int, ...);

int refused()
{
    errno = EOPNOTSUPP;
    return -1;
}

} // namespace

#define WAVILO_MODE(flags)                                                                         \
    mode_t mode = 0;                                                                               \
    if (((flags)&O_CREAT) != 0 || unnamed(flags)) {                                                \
        va_list arguments;                                                                         \
        va_start(arguments, flags);                                                                \
        mode = va_arg(arguments, mode_t);                                                          \
        va_end(arguments);                                                                         \
    }

extern "C" {

int open(const char* path, int flags, ...)
{
    WAVILO_MODE(flags)
    static const Open real = next<Open>("open");
    return unnamed(flags) ? refused() : real(path, flags, mode);
}

int open64(const char* path, int flags, ...)
{
    WAVILO_MODE(flags)
    static const Open real = next<Open>("open64");
    return unnamed(flags) ? refused() : real(path, flags, mode);
}

int openat(int folder, const char* path, int flags, ...)
{
    WAVILO_MODE(flags)
    static const OpenAt real = next<OpenAt>("openat");
    return unnamed(flags) ? refused() : real(folder, path, flags, mode);
}

int openat64(int folder, const char* path, int flags, ...)
{
    WAVILO_MODE(flags)
    static const OpenAt real = next<OpenAt>("openat64");
    return unnamed(flags) ? refused() : real(folder, path, flags, mode);
}
} // extern "C"
