#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# run_if_installed.sh TOOL [ARG...]: runs TOOL, or skips (77) with the reason.
tool=$1
if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIPPED: $tool is not installed (Debian: desktop-file-utils, appstream)"
    exit 77
fi
exec "$@"
