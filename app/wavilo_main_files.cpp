// SPDX-License-Identifier: GPL-3.0-or-later
// Opening files, the display modes, drops, keys and the window's own events.
#include "wavilo_main.h"

#include <QAction>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPixmap>
#include <QRadioButton>
#include <QShowEvent>
#include <QTimer>
#include <QUrl>

#include <cerrno>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <new>
#include <optional>
#include <unistd.h>

#include "core_text.h"
#include "dialog_seam.h"
#include "live_controller.h"
#include "load_progress.h"
#include "native_name.h"
#include "second_trace.h"
#include "signal_watch.h"
#include "spectrum_controller.h"
#include "texts.h"
#include "wave_chart.h"
#include "wavedata/load_error.h"

namespace {

// Memory ran out somewhere in the reader, which says so as the system's reason.
bool outOfMemory(const wavedata::LoadError& error)
{
    // The error number is compared only once the reason is known to come from the system. Any
    // other LoadError keeps the message that coretext makes of it.
    return error.failure == wavedata::LoadFailure::CannotOpen &&
           error.reason.kind == wavedata::FailureReason::Kind::System &&
           error.reason.errorNumber == ENOMEM;
}

const QColor startColour(Qt::white);
const QColor captureColour(34, 67, 103);
constexpr QSize startPictureSize(326, 351);

// The part of the name after its folder, where an extension can stand.
qsizetype nameStart(const QString& fileName)
{
    // A name without a slash gives -1 + 1 = 0, so the whole text counts as the name.
    return fileName.lastIndexOf(QLatin1Char('/')) + 1;
}

// From the last "." of the name, the dot included; empty when the name has none.
QString extensionOf(const QString& fileName)
{
    // A dot in a folder's name must not count. In /tmp/run.1/A the last dot is at 8 and the name
    // starts at 11, so the extension is empty. Without any dot the -1 fails the same test.
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot >= nameStart(fileName) ? fileName.mid(dot) : QString();
}

bool isControlOrBlank(QChar c)
{
    // Takes in tab, CR, LF and the space itself, but not the no-break space (160).
    return c.unicode() <= 32;
}

} // namespace

QString Tmain::commandLineFile(const QStringList& arguments)
{
    // value(1) gives an empty text when there is no argument, and both loops then end at once. For
    // two blanks, A.CSV and a line feed, begin stops at 2 and end at 7, which leaves A.CSV. A text
    // of blanks alone comes out empty, which the callers take as no file.
    QString file = arguments.value(1);
    qsizetype begin = 0;
    qsizetype end = file.size();
    while (begin < end && isControlOrBlank(file.at(begin)))
        ++begin;
    while (end > begin && isControlOrBlank(file.at(end - 1)))
        --end;
    return file.mid(begin, end - begin);
}

void Tmain::FormCreate(const QString& commandLineFile)
{
    setWindowTitle(QString::fromUtf8(texts::captitle));
    OpenDialog.title = QString::fromUtf8(texts::opencsvfile);
    OpenDialog.filter = QString::fromUtf8(texts::openfilter);
    SaveDialog.filter = QString::fromUtf8(texts::savefilter);

    // Set before showPicture below, which chooses the picture and its size by the mode.
    m_mode = DisplayMode::Start;
    Image->show();
    Chart->hide();
    TopGUI->setToolTip(QString::fromUtf8(texts::hntchannel));
    setPicColour(startColour);
    showPicture();

    setTexts();

    // Axis titles, series colour, the cursor captions and ClearReadouts.
    wavedata::InitDisplayState(m_state);
    gbKursor->setTitle(QString::fromUtf8(texts::capkursor));
    // A tooltip shows CR LF as a stray character before the break.
    gbKursor->setToolTip(
        QString::fromUtf8(texts::hntkursor).replace(QLatin1String("\r\n"), QLatin1String("\n")));

    setCopyTexts();
    showDisplayState();

    // Read once the window shows, so that a slow file or a pipe never keeps it from
    // appearing and the load can show its progress.
    if (!commandLineFile.isEmpty()) {
        OpenDialog.fileName = commandLineFile;
        m_commandLineFile = commandLineFile;
    }
}

void Tmain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // The zero timer lets this event finish first; the file is read from the event loop. Showing
    // the window again before that may queue a second call, which then finds the name already
    // taken.
    if (!m_commandLineFile.isEmpty())
        QTimer::singleShot(0, this, &Tmain::openCommandLineFile);
}

void Tmain::openCommandLineFile()
{
    // Taking the name out of the member makes this a one-time step: a later show event or a second
    // queued call finds it empty and does nothing.
    const QString fileName = std::exchange(m_commandLineFile, QString());
    if (fileName.isEmpty())
        return;
    // The settings were restored before it, but a command-line waveform is never copied.
    const bool copySwitch = std::exchange(m_state.copySwitch, false);
    OpenFile(fileName);
    // The switch was off only for the load, so it goes back before the controls are brought up to
    // date.
    m_state.copySwitch = copySwitch;
    showDisplayState();
    // The second name is used up in either case, but it is opened only if the first file led to
    // chart mode; beside a picture there is no time axis to join.
    const QString second = std::exchange(m_commandLineSecondFile, QString());
    if (!second.isEmpty() && m_mode == DisplayMode::Chart)
        OpenSecondFile(second);
}

void Tmain::setCommandLineSecondFile(const QString& fileName)
{
    // commandLineFile reads the entry at index 1, so an empty text stands in for the program's
    // name and the second file gets the same trimming as the first.
    m_commandLineSecondFile = commandLineFile(QStringList{QString(), fileName});
}

void Tmain::OpenFile(const QString& fileName)
{
    // The view is noted before anything changes, since a cancelled load has to return to it.
    openFileFrom(fileName, viewNow());
}

void Tmain::openFileFrom(const QString& fileName, const ViewBefore& before)
{
    // Events are still handled while a waveform loads, so a second request can arrive in the
    // middle of the first and is dropped here.
    if (m_load)
        return;
    // The comparison below is case-sensitive. A name with any other ending changes neither mode
    // nor caption; loaded stays true for it, so the window still comes to the front. A cancelled
    // or failed load leaves the window where it is.
    const QString extension = extensionOf(fileName);
    bool loaded = true;
    if (extension == QLatin1String(".CSV")) {
        loaded = showWaveform(fileName, before);
    } else if (extension == QLatin1String(".BMP")) {
        ShowImageMode();
        setCaptionFor(fileName);
        loaded = loadPicture(fileName);
    }
    if (loaded)
        bringToFront();
}

void Tmain::FormDropFiles(const QStringList& fileNames)
{
    // A drop during a load has to be turned away here, before the next lines overwrite the current
    // file's name.
    if (fileNames.isEmpty() || m_load)
        return;
    // Must come before OpenDialog.fileName changes: the view holds that name, and a cancel puts
    // the earlier one back.
    const ViewBefore before = viewNow();
    OpenDialog.fileName = fileNames.first();
    openFileFrom(fileNames.first(), before);
    // Two waveforms dropped together: the second joins the first on its time axis. Any
    // other mix keeps to the first alone.
    if (fileNames.size() == 2 && extensionOf(fileNames.at(0)) == QLatin1String(".CSV") &&
        extensionOf(fileNames.at(1)) == QLatin1String(".CSV"))
        OpenSecondFile(fileNames.at(1));
}

QString Tmain::runOpenDialog()
{
    const QString chosen = m_dialogs->openFileName(OpenDialog.title, OpenDialog.initialDir,
                                                   OpenDialog.filter, OpenDialog.filterIndex);
    // After a cancel the dialog state keeps the earlier file, so callers must go by the returned
    // text and not by OpenDialog.fileName.
    if (!chosen.isEmpty())
        OpenDialog.fileName = chosen;
    const QString folder = folderOf(OpenDialog.fileName);
    if (!folder.isEmpty())
        OpenDialog.initialDir = folder;
    return chosen;
}

void Tmain::actLoadCSVExecute()
{
    OpenDialog.title = QString::fromUtf8(texts::opencsvfile);
    OpenDialog.filterIndex = 1;
    // Noted before the dialog runs, because a chosen file replaces the current name at once, well
    // before the load that may be cancelled.
    const ViewBefore before = viewNow();
    const QString chosen = runOpenDialog();
    if (chosen.isEmpty())
        return;
    showWaveform(chosen, before);
}

void Tmain::actLoadBMPExecute()
{
    OpenDialog.title = QString::fromUtf8(texts::openbmpfile);
    OpenDialog.filterIndex = 2;
    const QString chosen = runOpenDialog();
    if (chosen.isEmpty())
        return;
    // The mode changes before the caption is set: showCaption reads m_mode and would otherwise
    // still add the second trace's name.
    ShowImageMode();
    setCaptionFor(chosen);
    loadPicture(chosen);
}

void Tmain::watchStopSignals()
{
    auto* watch = new SignalWatch(this);
    connect(watch, &SignalWatch::received, this, &Tmain::actCloseExecute);
}

void Tmain::actCloseExecute()
{
    // Also what a stop signal calls. A load in progress stops first; then the window closes.
    if (m_load) {
        m_load->cancel();
        // The window can't close from here, since the read is still on the call stack further up.
        // loadWaveform finds this flag when the read has returned and closes then.
        m_closeAfterLoad = true;
        return;
    }
    close();
}

void Tmain::ShowChartMode()
{
    // setChecked, unlike a user's click, reads no file.
    rgTeilerButtons->button(0)->setChecked(true);
    // teilerEntryClicked compares with this entry, and setChecked doesn't pass through it, so it
    // is reset by hand. If the last file was read at entry 1 and this stayed 1, a click on entry 1
    // for the new file would be taken for no change.
    m_teilerEntry = 0;
    m_mode = DisplayMode::Chart;
    Image->hide();
    Image->clear();
    Chart->show();
    m_state.savingEnabled = true;
    showDisplayState();
}

void Tmain::ShowImageMode()
{
    m_live->yieldToFile();
    m_mode = DisplayMode::Image;
    Image->show();
    Chart->hide();
    m_state.savingEnabled = false;
    wavedata::ClearReadouts(m_state);
    setPicColour(captureColour);
    showPicture();
    showDisplayState();
}

void Tmain::FormResize()
{
    lblChannel->move(TopGUI->width() / 2, lblChannel->y());
}

void Tmain::setCaptionFor(const QString& fileName)
{
    m_captionName = shownFileName(fileName);
    showCaption();
    if (m_mode == DisplayMode::Chart) {
        Chart->setAccessibleDescription(QString::fromUtf8(texts::rschartfile).arg(m_captionName));
        Chart->setFirstName(m_captionName);
    }
}

void Tmain::showCaption()
{
    QString names = m_captionName;
    // The second file is named only in chart mode; over a picture the trace may still be open but
    // isn't on show.
    if (m_mode == DisplayMode::Chart && m_second->isOpen())
        names += QStringLiteral(" + ") + shownFileName(m_second->fileName());
    if (names.isEmpty())
        setWindowTitle(QString::fromUtf8(texts::captitle));
    else
        setWindowTitle(QStringLiteral("%1 [%2]").arg(QString::fromUtf8(texts::captitle), names));
}

QString Tmain::shownFileName(const QString& fileName)
{
    return nativename::shown(fileName.mid(nameStart(fileName)));
}

Tmain::ViewBefore Tmain::viewNow() const
{
    // The values follow the order of ViewBefore's members; several are strings, so a swap would
    // still compile. The attenuation is m_shownAttenuation and not the checked button, because a
    // click has already moved the button when rgTeilerSelectionChanged calls this.
    return {m_mode,
            windowTitle(),
            Chart->accessibleDescription(),
            OpenDialog.fileName,
            m_state.savingEnabled,
            m_shownAttenuation,
            m_captionName};
}

void Tmain::restoreView(const ViewBefore& before)
{
    // The old title is put back as text, not built again. The controls that follow the display
    // state are left to loadWaveform, which calls showDisplayState right after this.
    setWindowTitle(before.title);
    m_captionName = before.captionName;
    Chart->setFirstName(m_captionName);
    Chart->setAccessibleDescription(before.chartDescription);
    OpenDialog.fileName = before.currentFile;
    m_state.savingEnabled = before.savingEnabled;
    m_shownAttenuation = before.attenuationButton;
    if (QAbstractButton* button = rgTeilerButtons->button(before.attenuationButton))
        button->setChecked(true);
    // A waveform loaded over another one changed no pane, so there is nothing to swap back.
    if (before.mode == m_mode)
        return;
    m_mode = before.mode;
    if (m_mode == DisplayMode::Chart) {
        Image->hide();
        Chart->show();
        return;
    }
    Chart->hide();
    Image->show();
    setPicColour(m_mode == DisplayMode::Start ? startColour : captureColour);
    // ShowChartMode cleared the label, so the picture has to be drawn again, from m_mode as set
    // above and the kept m_picture.
    showPicture();
}

bool Tmain::showWaveform(const QString& fileName, const ViewBefore& before)
{
    if (m_load)
        return false;
    m_live->yieldToFile();
    // ShowChartMode sets the button for factor 1, matching the attenuation passed below, and the
    // mode by which setCaptionFor decides to name the trace in the chart.
    ShowChartMode();
    setCaptionFor(fileName);
    return loadWaveform(fileName, 1, before);
}

bool Tmain::progress(std::uint64_t done, std::uint64_t total)
{
    // A read that runs without m_load has no progress to show and gets true.
    return !m_load || m_load->update(done, total);
}

bool Tmain::loadWaveform(const QString& fileName, int attenuation, const ViewBefore& before)
{
    if (m_load)
        return false;
    // From here until the reset below, m_load marks a load in progress; the guards in the other
    // handlers test this pointer.
    m_load = std::make_unique<LoadProgress>(this, shownFileName(fileName), m_progressDelay);
    bool cancelled = false;
    // The load replaces the trace that a spectrum beside the window may be reading.
    m_spectrum->releaseSamples();
    const std::optional<QString> failure = readReporting(
        fileName,
        [&] { wavedata::ReadCSVFile(m_state, nativename::toPath(fileName), attenuation, *this); },
        cancelled);
    // Ends the load before anything else happens: closeEvent refuses to close while m_load is set,
    // so the close() below would only ask for another cancel.
    m_load.reset();
    if (cancelled)
        restoreView(before);
    else
        m_shownAttenuation = rgTeilerButtons->checkedId();
    showDisplayState();
    // A close asked for during the load comes before the error box, so a failure is no longer
    // reported then. The false result keeps openFileFrom from raising the closed window.
    if (m_closeAfterLoad) {
        m_closeAfterLoad = false;
        close();
        return false;
    }
    if (failure) {
        m_dialogs->showError(*failure);
        return false;
    }
    return !cancelled;
}

std::optional<QString> Tmain::readReporting(const QString& fileName,
                                            const std::function<void()>& read, bool& cancelled)
{
    cancelled = false;
    try {
        read();
    } catch (const wavedata::LoadCancelled&) {
        cancelled = true;
    } catch (const wavedata::LoadError& error) {
        return outOfMemory(error) ? QString::fromUtf8(texts::errnomemory).arg(fileName)
                                  : QString::fromStdString(coretext::message(error));
    } catch (const std::bad_alloc&) {
        // std::bad_alloc is itself a std::exception, so this handler has to stand before the
        // general one; otherwise its bare what() text would be shown without the file's name.
        return QString::fromUtf8(texts::errnomemory).arg(fileName);
    } catch (const std::exception& error) {
        return QString::fromLocal8Bit(error.what());
    }
    return std::nullopt;
}

bool Tmain::loadPicture(const QString& fileName)
{
    // Opened by its own bytes, and without waiting for a pipe's writer.
    QFile file;
    // O_NONBLOCK matters only for the opening; it is taken off again below, so that the reads wait
    // for data as usual.
    const int descriptor =
        ::open(nativename::toNative(fileName).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor >= 0) {
        ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
        // AutoCloseHandle passes the descriptor to the QFile, which closes it on every way out.
        // The QFile is declared before the reader and so outlives it.
        file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    }
    QImageReader reader;
    if (file.isOpen())
        reader.setDevice(&file);
    else
        reader.setFileName(fileName);
    // Read into a local first: m_picture changes only after a success, so a failure leaves the
    // picture shown before.
    QImage picture = reader.read();
    if (picture.isNull()) {
        m_dialogs->showError(reader.errorString());
        return false;
    }
    m_picture = std::move(picture);
    showPicture();
    return true;
}

void Tmain::showPicture()
{
    const qreal ratio = Image->devicePixelRatioF();
    if (m_mode == DisplayMode::Start) {
        Image->setPixmap(QIcon(QStringLiteral(":/start.svg")).pixmap(startPictureSize, ratio));
        return;
    }
    if (m_mode != DisplayMode::Image)
        return;
    const QSize area = Pic->contentsRect().size();
    // Before the first layout there may be no room at all. The resize event of Pic calls this
    // again through eventFilter once it has a size.
    if (area.isEmpty())
        return;
    QPixmap shown;
    if (m_picture.isNull()) {
        shown = QIcon(QStringLiteral(":/start.svg"))
                    .pixmap(startPictureSize.scaled(area, Qt::KeepAspectRatio), ratio);
    } else {
        // Scaled in device pixels: an area of 800 x 600 at ratio 1.5 gives up to 1200 x 900, and
        // the ratio set below shows it as 800 x 600 again. Each call starts from the full
        // m_picture, so repeated resizing doesn't blur it further.
        shown = QPixmap::fromImage(
            m_picture.scaled(area * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        shown.setDevicePixelRatio(ratio);
    }
    Image->setPixmap(shown);
}

void Tmain::setPicColour(const QColor& colour)
{
    QPalette picPalette = Pic->palette();
    picPalette.setColor(QPalette::Window, colour);
    Pic->setPalette(picPalette);

    // The copy panel shows Pic's colour; on the dark one its texts must stay readable.
    QPalette panelPalette = gbCopy->palette();
    panelPalette.setColor(QPalette::Window, colour);
    // Lightness runs from 0 to 255. The capture colour has (34 + 103) / 2, about 68, and gets
    // white text; the white start colour has 255 and keeps the window's own text colour.
    const bool dark = colour.lightness() < 128;
    panelPalette.setColor(QPalette::WindowText,
                          dark ? QColor(Qt::white) : palette().color(QPalette::WindowText));
    gbCopy->setPalette(panelPalette);
}

void Tmain::bringToFront()
{
    raise();
    activateWindow();
}

QString Tmain::folderOf(const QString& fileName)
{
    const qsizetype slash = fileName.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QString();
    // For /A.CSV the part before the slash is empty, which would read as a bare name, so the root
    // is returned by itself.
    return slash == 0 ? QStringLiteral("/") : fileName.left(slash);
}

QString Tmain::withExtension(const QString& fileName, const QString& extension)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // Only a dot within the name is cut at: A.CSV becomes A.png, while run.1/A becomes
    // run.1/A.png.
    const QString stem = dot >= nameStart(fileName) ? fileName.left(dot) : fileName;
    return stem + extension;
}

void Tmain::dragEnterEvent(QDragEnterEvent* event)
{
    // One local file among the URLs is enough to accept the drag; dropEvent sorts out the rest.
    const QList<QUrl> urls = event->mimeData()->urls();
    for (const QUrl& url : urls) {
        if (url.isLocalFile()) {
            event->acceptProposedAction();
            return;
        }
    }
}

void Tmain::dropEvent(QDropEvent* event)
{
    QStringList fileNames;
    const QList<QUrl> urls = event->mimeData()->urls();
    for (const QUrl& url : urls) {
        if (url.isLocalFile())
            fileNames.append(nativename::fromLocalUrl(url));
    }
    if (fileNames.isEmpty())
        return;
    event->acceptProposedAction();
    // A pair of waveforms only when the drop held nothing else.
    if (fileNames.size() != urls.size())
        fileNames = fileNames.mid(0, 1);
    FormDropFiles(fileNames);
}

bool Tmain::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyRelease:
        handleKeyRelease(watched, event);
        break;
    case QEvent::Resize:
        if (watched == TopGUI) {
            layoutTopPanel();
            FormResize();
        } else if (watched == Pic) {
            showPicture();
        } else if (watched == gbKursor || watched == gbCopy) {
            layoutGroupBoxes();
        }
        break;
    default:
        break;
    }
    // The filter only watches: the events it acts on still go on to their receivers.
    return QMainWindow::eventFilter(watched, event);
}

void Tmain::handleKeyRelease(QObject* receiver, QEvent* event)
{
    // Releases also arrive for objects that are no widgets and for other windows such as dialogs;
    // neither may move the reference line.
    auto* widget = qobject_cast<QWidget*>(receiver);
    if (!widget || widget->window() != this)
        return;
    const auto* key = static_cast<const QKeyEvent*>(event);
    // A release that a control ignores goes on to its parent, one step at a time, and the
    // application's filter sees it again at each: act on its first receiver only.
    const bool travelling = event == m_lastKeyEvent && m_lastKeyReceiver &&
                            m_lastKeyReceiver->parentWidget() == widget &&
                            key->key() == m_lastKey && key->modifiers() == m_lastKeyModifiers;
    // Noted for a travelling release too, so that the next parent is compared with this widget.
    // The event's address is only compared, never followed; as a later event may get the same
    // address, the receiver and the key are checked as well.
    m_lastKeyEvent = event;
    m_lastKeyReceiver = widget;
    m_lastKey = key->key();
    m_lastKeyModifiers = key->modifiers();
    if (!travelling)
        FormKeyUp(key->key(), key->modifiers());
}

void Tmain::changeEvent(QEvent* event)
{
    // The desktop's font changed while the window was open.
    if (event->type() == QEvent::FontChange && gbCopy)
        layoutForFont();
    // On gaining activation, one owed to the folder picker is used up, one that comes while the
    // picker is open is ignored, and any other closes the copy panel through FormActivate.
    if (event->type() == QEvent::ActivationChange) {
        if (!isActiveWindow()) {
            // An activation still owed to the folder picker can't come any more.
            if (!m_folderPickerOpen)
                m_skipActivation = false;
        } else if (m_skipActivation) {
            m_skipActivation = false;
        } else if (!m_folderPickerOpen) {
            FormActivate();
        }
    }
    QMainWindow::changeEvent(event);
}

void Tmain::closeEvent(QCloseEvent* event)
{
    // During a load this attempt is refused and turned into a cancel. loadWaveform then calls
    // close() again, and that second pass, with m_load gone, stores the settings.
    if (m_load) {
        event->ignore();
        actCloseExecute();
        return;
    }
    storeSettings();
    m_closed = true;
    QMainWindow::closeEvent(event);
}
