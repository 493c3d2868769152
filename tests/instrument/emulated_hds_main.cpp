// SPDX-License-Identifier: GPL-3.0-or-later
// wavilo_emulated_hds [OPTION...] [--] COMMAND [ARG...]
//
// Runs COMMAND with an emulated HDS242 on USB (bus 1, port 4), as umockdev's usbfs shows it
// to a process started with its preload library and the testbed's UMOCKDEV_DIR, both of
// which this program sets for COMMAND. The instrument is served from this process while
// COMMAND runs; its answers and waveforms are in emulated_hds.h. Exits with COMMAND's status
// (128 + the signal when one ended it), 2 for a usage error.
//
//   --delay-ms N      from a command to its reply (10)
//   --busy            another program has claimed the interface: opening is Busy
//   --no-permission   the usbfs node has mode 000 and COMMAND may not override it
//   --silent          takes every command, answers none: NoAnswer
//   --unplug-after N  answers N queries (opening asks two), leaves the bus at the next
//   --not-ours        answers as another OWON product: NotOurs
#include "emulated_usb_device.h"

#include <glib.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using instrument::emulated::Behaviour;

struct Options
{
    Behaviour behaviour;
    std::vector<char*> command;
};

std::optional<int> count(const char* text)
{
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (!text[0] || *end || value < 0 || value > 1000000)
        return std::nullopt;
    return static_cast<int>(value);
}

std::optional<Options> parse(int argc, char** argv)
{
    Options options;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--") {
            ++i;
            break;
        }
        if (arg == "--busy")
            options.behaviour.heldElsewhere = true;
        else if (arg == "--no-permission")
            options.behaviour.noPermission = true;
        else if (arg == "--silent")
            options.behaviour.silent = true;
        else if (arg == "--not-ours")
            options.behaviour.notOurs = true;
        else if ((arg == "--delay-ms" || arg == "--unplug-after") && hasValue) {
            const auto value = count(argv[++i]);
            if (!value)
                return std::nullopt;
            if (arg == "--delay-ms")
                options.behaviour.delay = std::chrono::milliseconds(*value);
            else
                options.behaviour.unplugAfter = *value;
        } else if (arg.starts_with("--"))
            return std::nullopt;
        else
            break;
    }
    for (; i < argc; ++i)
        options.command.push_back(argv[i]);
    if (options.command.empty())
        return std::nullopt;
    options.command.push_back(nullptr);
    return options;
}

// Runs in the child between fork and exec: root keeps no way around the node's mode.
void dropFileOverride(gpointer)
{
    for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
        ::prctl(PR_CAPBSET_DROP, cap, 0, 0, 0);
}

/// The caller's environment with umockdev's preload library in front, as umockdev-wrapper
/// sets it; UMOCKDEV_DIR is already there, from the testbed.
gchar** childEnvironment()
{
    gchar** environment = g_get_environ();
    std::string preload = "libumockdev-preload.so.0";
    if (const gchar* before = g_environ_getenv(environment, "LD_PRELOAD"); before && *before)
        preload += std::string(":") + before;
    return g_environ_setenv(environment, "LD_PRELOAD", preload.c_str(), TRUE);
}

struct Run
{
    GMainLoop* loop;
    int status = 1;
};

void onExit(GPid, gint wait, gpointer data)
{
    auto& run = *static_cast<Run*>(data);
    run.status = WIFEXITED(wait) ? WEXITSTATUS(wait) : 128 + WTERMSIG(wait);
    g_main_loop_quit(run.loop);
}

int serve(const Options& options)
{
    // The testbed lives here; its removal of an unplugged device runs in this main loop.
    instrument::emulated::EmulatedUsbDevice device(options.behaviour);
    gchar** environment = childEnvironment();
    GPid pid = 0;
    GError* error = nullptr;
    const auto flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                                                G_SPAWN_CHILD_INHERITS_STDIN);
    const bool started =
        g_spawn_async(nullptr, const_cast<gchar**>(options.command.data()), environment, flags,
                      options.behaviour.noPermission ? dropFileOverride : nullptr, nullptr, &pid,
                      &error);
    g_strfreev(environment);
    if (!started) {
        std::fprintf(stderr, "wavilo_emulated_hds: %s\n", error->message);
        g_error_free(error);
        return 127;
    }
    Run run{g_main_loop_new(nullptr, FALSE)};
    g_child_watch_add(pid, onExit, &run);
    g_main_loop_run(run.loop);
    g_main_loop_unref(run.loop);
    g_spawn_close_pid(pid);
    return run.status;
}

} // namespace

int main(int argc, char** argv)
{
    const auto options = parse(argc, argv);
    if (!options) {
        std::fprintf(stderr,
                     "usage: wavilo_emulated_hds [--delay-ms N] [--busy] [--no-permission] "
                     "[--silent] [--unplug-after N] [--not-ours] [--] COMMAND [ARG...]\n");
        return 2;
    }
    return serve(*options);
}
