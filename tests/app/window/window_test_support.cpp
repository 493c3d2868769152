// SPDX-License-Identifier: GPL-3.0-or-later
#include "window_test_support.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QTest>

#include <cmath>

#include "settings_store.h"
#include "wave_chart.h"

// Supports the window tests with scripted dialogs, a window that has its own settings folder, and
// builders for input files. A FakeDialogs method that asks something records its arguments first
// and then returns the preset answer, so nothing waits for a user. WindowUnderTest passes its
// FakeDialogs to the window it makes, and a test reads the records afterwards. The file helpers
// return the target path even on failure, which they report only as a warning.
QString FakeDialogs::openFileName(const QString& title, const QString& initialDir,
                                  const QString& filter, int filterIndex)
{
    openCalls.append({title, initialDir, filter, filterIndex});
    return openAnswer;
}

int FakeDialogs::askChoice(const QString& title, const QString& text, const QStringList& choices)
{
    // One flat list per question: with choices A and B the entry has four strings, and
    // choiceAnswer 1 means B, found at index 3.
    choiceCalls.append(QStringList({title, text}) + choices);
    return choiceAnswer;
}

QString FakeDialogs::saveFileName(const QString& title, const QString& proposedName,
                                  const QString& filter)
{
    saveCalls.append({title, proposedName, filter});
    return saveAnswer;
}

QString FakeDialogs::existingDirectory(const QString& /*title*/, const QString& dir)
{
    directoryCalls.append(dir);
    // Runs after the call is recorded and before the answer is read, so the callback can still
    // change directoryAnswer. An empty std::function would throw if called, hence the test.
    if (whileDirectoryOpen)
        whileDirectoryOpen();
    return directoryAnswer;
}

void FakeDialogs::showError(const QString& message)
{
    errors.append(message);
}

void FakeDialogs::showInformation(const QString& /*title*/, const QString& /*text*/) {}

void FakeDialogs::openUrl(const QUrl& url)
{
    urls.append(url);
}

WindowUnderTest::WindowUnderTest(const QString& commandLineFile, bool showIt, const Maker& make)
{
    m_window =
        make ? make(commandLineFile, &dialogs) : std::make_unique<Tmain>(commandLineFile, &dialogs);
    // Comes before show(), so the window already has the store in the temporary folder when it
    // appears.
    m_window->setSettingsStore(settingsStore());
    if (showIt)
        show();
}

// Members go in reverse order of declaration: the window first, while its settings folder and the
// dialogs it points to still exist.
WindowUnderTest::~WindowUnderTest() = default;

SettingsStore WindowUnderTest::settingsStore() const
{
    return SettingsStore(m_settingsFolder.filePath(QStringLiteral("wavilo")),
                         m_settingsFolder.path());
}

void WindowUnderTest::show()
{
    m_window->show();
    if (!QTest::qWaitForWindowExposed(m_window.get()))
        qWarning("the window was not exposed");
    QCoreApplication::processEvents();
}

QString WindowUnderTest::labelText(const char* name) const
{
    const auto* label = child<QLabel>(name);
    // A missing label yields a text with its name, so a failed comparison tells which one was not
    // found.
    return label ? label->text() : QStringLiteral("<no label %1>").arg(QLatin1String(name));
}

QAction* WindowUnderTest::action(const char* name) const
{
    return m_window->findChild<QAction*>(QString::fromLatin1(name));
}

QString realWorldFile()
{
    return QStringLiteral(WAVILO_REAL_WORLD_DIR "/spinlab_WAVE1.CSV");
}

QString testDataFile(const QString& name)
{
    return QStringLiteral(WAVILO_TEST_DATA_DIR "/") + name;
}

QString windowDataFile(const QString& name)
{
    return QStringLiteral(WAVILO_WINDOW_DATA_DIR "/") + name;
}

QString copyTo(const QString& source, const QDir& folder, const QString& name)
{
    const QString target = folder.filePath(name);
    // QFile::copy refuses to overwrite, so an earlier copy has to go first.
    QFile::remove(target);
    if (!QFile::copy(source, target))
        qWarning("could not copy %s", qPrintable(source));
    return target;
}

QString writeFile(const QDir& folder, const QString& name, const QByteArray& bytes)
{
    const QString target = folder.filePath(name);
    QFile file(target);
    // A short write counts as a failure too. The file is closed when it goes out of scope on
    // return.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qWarning("could not write %s", qPrintable(target));
    return target;
}

QString writeCapture(const QDir& folder, const QString& name, QSize size)
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(QColor(20, 40, 60));
    const QString target = folder.filePath(name);
    if (!picture.save(target, "BMP"))
        qWarning("could not write %s", qPrintable(target));
    return target;
}

bool sameIcon(const QIcon& a, const QIcon& b)
{
    // The fixed size and pixel ratio 1.0 keep the screen's scaling out of the comparison.
    const QImage left = a.pixmap(QSize(16, 16), 1.0).toImage();
    const QImage right = b.pixmap(QSize(16, 16), 1.0).toImage();
    // Two null images compare equal, so without the first check two empty icons would pass as the
    // same.
    return !left.isNull() && left == right;
}

QByteArray waveformFile(const char* channel, const char* interval, const char* voltUnit,
                        bool attenuationLine, int count, const std::function<int(int)>& value)
{
    QByteArray bytes;
    bytes += QByteArray("Channel\t\t\t  :,") + channel + "\r\n";
    bytes += "Frequency\t\t\t  :,F=  ?\r\n";
    bytes += "Period \t\t\t  :,T=  ?\r\n";
    bytes += "PK-PK\t\t\t\t  :,Vpp=2.000V\r\n";
    bytes += "Average\t\t\t  :,V=-514.7mV\r\n";
    bytes += "Vertical pos\t\t  :,0.00mV\r\n";
    if (attenuationLine)
        bytes += "Probe attenuation\t  :,1X\r\n";
    bytes += "Voltage per ADC value:,200.00mV\r\n";
    bytes += QByteArray("Time interval\t\t  :,") + interval + "\r\n";
    bytes += "\r\n";
    bytes += QByteArray("index,") + channel + "_Voltage(" + voltUnit + ")\r\n";
    // Values are whole numbers with ".00" appended: a value of -3 at index 1 gives "1,-3.00". A
    // count of 0 leaves just the head lines.
    for (int i = 0; i < count; ++i)
        bytes += QByteArray::number(i) + "," + QByteArray::number(value(i)) + ".00\r\n";
    return bytes;
}

int placeCrossHair(WindowUnderTest& window, double x)
{
    WaveChart* chart = window->chart();
    QCoreApplication::processEvents();
    // Brings the axis layout up to date before coordToPixel and axisRect are used for the mouse
    // position.
    chart->replot();
    const QPoint at(int(std::lround(chart->xAxis->coordToPixel(x))),
                    chart->axisRect()->center().y());
    QTest::mousePress(chart, Qt::LeftButton, Qt::ShiftModifier, at);
    QTest::mouseRelease(chart, Qt::LeftButton, Qt::NoModifier, at);
    return chart->crossHairIndex();
}
