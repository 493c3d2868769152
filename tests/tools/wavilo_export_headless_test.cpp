// SPDX-License-Identifier: GPL-3.0-or-later
// Every kind of output drawn without a display server, whatever display the environment names,
// and with nothing written but the output: as a file manager's sandboxed thumbnailer runs it.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSize>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>
#include <tuple>

#include "export_run.h"

namespace {

QStringList everything(const QString& folder)
{
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

// Width and height from the header chunk, which the PNG format puts first.
QSize pngSize(const QString& file)
{
    QFile png(file);
    if (!png.open(QIODevice::ReadOnly))
        return {};
    const QByteArray head = png.read(24);
    if (head.size() < 24 || !head.startsWith("\x89PNG\r\n\x1a\n") || head.mid(12, 4) != "IHDR")
        return {};
    return QSize(qFromBigEndian<qint32>(head.constData() + 16),
                 qFromBigEndian<qint32>(head.constData() + 20));
}

struct ModeCase
{
    const char* name;
    QStringList options; // the output's name follows the last
};

struct EnvironmentCase
{
    const char* name;
    Environment environment;
};

std::ostream& operator<<(std::ostream& out, const ModeCase& row)
{
    return out << row.name;
}

std::ostream& operator<<(std::ostream& out, const EnvironmentCase& row)
{
    return out << row.name;
}

class ExportHeadless : public testing::TestWithParam<std::tuple<ModeCase, EnvironmentCase>>
{
};

// The output folder is also the working and the temp folder, where Qt would put a runtime
// folder it makes for want of XDG_RUNTIME_DIR.
TEST_P(ExportHeadless, SucceedsAndLeavesOnlyItsOutput)
{
    const auto& [mode, setting] = GetParam();
    const QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Environment environment{{QStringLiteral("XDG_RUNTIME_DIR"), QString()},
                            {QStringLiteral("TMPDIR"), dir.path()}};
    environment.insert(environment.end(), setting.environment.begin(), setting.environment.end());
    QStringList arguments = mode.options;
    if (!arguments.isEmpty())
        arguments << QStringLiteral("out");
    arguments << realWorld("spinlab_WAVE1.CSV");

    const ExportRun run = runExport(arguments, dir.path(), environment);
    ASSERT_FALSE(run.crashed) << run.err.constData();
    EXPECT_EQ(run.exitCode, 0) << run.err.constData();
    EXPECT_EQ(run.err, QByteArray());
    EXPECT_EQ(everything(dir.path()),
              mode.options.isEmpty() ? QStringList() : QStringList{QStringLiteral("out")});
    if (!mode.options.isEmpty()) {
        EXPECT_GT(QFileInfo(dir.filePath(QStringLiteral("out"))).size(), 100);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Modes, ExportHeadless,
    testing::Combine(
        testing::Values(ModeCase{"Png", {"--png"}},
                        ModeCase{"Svg", {"--svg"}},
                        ModeCase{"Pdf", {"--pdf"}},
                        ModeCase{"SpectrumPng", {"--spectrum-png"}},
                        ModeCase{"Thumbnail", {"--thumbnail", "--size", "256x256", "--png"}},
                        ModeCase{"Csv", {"--csv"}},
                        ModeCase{"ReportOnly", {}}),
        // No display at all (only the runtime folder is missing); displays that do not
        // answer; a session's own platform, which needs one.
        testing::Values(EnvironmentCase{"NoDisplayAtAll", {}},
                        EnvironmentCase{"DisplaysThatDoNotAnswer", {{"DISPLAY", ":99"}, {"WAYLAND_DISPLAY", "nonexistent"}}},
                        EnvironmentCase{"SessionsPlatform", {{"DISPLAY", ":99"}, {"QT_QPA_PLATFORM", "wayland;xcb"}}},
                        EnvironmentCase{"NoSuchPlatform", {{"QT_QPA_PLATFORM", "no-such-platform"}}})),
    [](const testing::TestParamInfo<ExportHeadless::ParamType>& info) {
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });
// clang-format on

// As GNOME Files runs a thumbnailer: in a bubblewrap sandbox with the session's DISPLAY and
// WAYLAND_DISPLAY but without their sockets, no XDG_RUNTIME_DIR, and only the output folder
// writable; the command line is the one of packaging/wavilo.thumbnailer.
TEST(ExportSandbox, ThumbnailsAsAFileManagerRunsIt)
{
    const QString bwrap = QStandardPaths::findExecutable(QStringLiteral("bwrap"));
    ASSERT_FALSE(bwrap.isEmpty()) << "bwrap is missing: scripts/deps.sh installs bubblewrap";
    const QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString out = dir.path();
    const QString thumbnail = dir.filePath(QStringLiteral("thumb.png"));
    const QString input = realWorld("spinlab_WAVE1.CSV");
    // The program and the file to read stay visible, wherever the build and the sources lie
    // (a clone in the temporary folder, which the sandbox replaces, too).
    const QString program = QFileInfo(QStringLiteral(WAVILO_EXPORT_PATH)).absolutePath();
    const QStringList sandbox{bwrap,
                              "--ro-bind",
                              "/",
                              "/",
                              "--dev",
                              "/dev",
                              "--proc",
                              "/proc",
                              "--tmpfs",
                              "/tmp",
                              "--ro-bind",
                              program,
                              program,
                              "--ro-bind",
                              input,
                              input,
                              "--bind",
                              out,
                              out,
                              "--unshare-all",
                              "--die-with-parent",
                              "--chdir",
                              out,
                              "--setenv",
                              "DISPLAY",
                              ":99",
                              "--setenv",
                              "WAYLAND_DISPLAY",
                              "wayland-9",
                              "--setenv",
                              "TMPDIR",
                              out,
                              "--unsetenv",
                              "XDG_RUNTIME_DIR"};
    const ExportRun run =
        runExportWrapped(sandbox, {"--thumbnail", "--size", "256x256", "--png", thumbnail, input});
    ASSERT_FALSE(run.crashed) << run.err.constData();
    EXPECT_EQ(run.exitCode, 0) << run.err.constData();
    EXPECT_EQ(run.err, QByteArray());
    EXPECT_EQ(pngSize(thumbnail), QSize(256, 256));
    EXPECT_EQ(everything(out), QStringList{QStringLiteral("thumb.png")});
}

} // namespace
