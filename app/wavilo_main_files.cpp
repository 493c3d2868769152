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
#include <QUrl>

#include <exception>
#include <filesystem>
#include <optional>

#include "dialog_seam.h"
#include "texts.h"
#include "wave_chart.h"
#include "wavedata/load_error.h"

namespace {

const QColor startColour(Qt::white);
const QColor captureColour(34, 67, 103);
constexpr QSize startPictureSize(326, 351);

// The part of the name after its folder, where an extension can stand.
qsizetype nameStart(const QString& fileName)
{
    return fileName.lastIndexOf(QLatin1Char('/')) + 1;
}

// From the last "." of the name, the dot included; empty when the name has none.
QString extensionOf(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot >= nameStart(fileName) ? fileName.mid(dot) : QString();
}

bool isControlOrBlank(QChar c)
{
    return c.unicode() <= 32;
}

std::filesystem::path toPath(const QString& fileName)
{
    return std::filesystem::path(QFile::encodeName(fileName).toStdString());
}

} // namespace

QString Tmain::commandLineFile(const QStringList& arguments)
{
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

    if (!commandLineFile.isEmpty()) {
        OpenDialog.fileName = commandLineFile;
        OpenFile(commandLineFile);
    }
}

void Tmain::OpenFile(const QString& fileName)
{
    const QString extension = extensionOf(fileName);
    bool loaded = true;
    if (extension == QLatin1String(".CSV")) {
        ShowChartMode();
        setCaptionFor(fileName);
        loaded = loadWaveform(fileName, 1);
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
    if (fileNames.isEmpty())
        return;
    OpenDialog.fileName = fileNames.first();
    OpenFile(fileNames.first());
}

QString Tmain::runOpenDialog()
{
    const QString chosen = m_dialogs->openFileName(OpenDialog.title, OpenDialog.initialDir,
                                                   OpenDialog.filter, OpenDialog.filterIndex);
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
    const QString chosen = runOpenDialog();
    if (chosen.isEmpty())
        return;
    ShowChartMode();
    setCaptionFor(chosen);
    loadWaveform(chosen, 1);
}

void Tmain::actLoadBMPExecute()
{
    OpenDialog.title = QString::fromUtf8(texts::openbmpfile);
    OpenDialog.filterIndex = 2;
    const QString chosen = runOpenDialog();
    if (chosen.isEmpty())
        return;
    ShowImageMode();
    setCaptionFor(chosen);
    loadPicture(chosen);
}

void Tmain::actCloseExecute()
{
    close();
}

void Tmain::ShowChartMode()
{
    // setChecked, unlike a user's click, reads no file.
    rgTeilerButtons->button(0)->setChecked(true);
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
    const QString name = QFileInfo(fileName).fileName();
    setWindowTitle(QStringLiteral("%1 [%2]").arg(QString::fromUtf8(texts::captitle), name));
    if (m_mode == DisplayMode::Chart)
        Chart->setAccessibleDescription(QString::fromUtf8(texts::rschartfile).arg(name));
}

bool Tmain::loadWaveform(const QString& fileName, int attenuation)
{
    std::optional<QString> failure;
    try {
        wavedata::ReadCSVFile(m_state, toPath(fileName), attenuation, *this);
    } catch (const wavedata::LoadError& error) {
        failure = QString::fromStdString(error.what());
    } catch (const std::exception& error) {
        failure = QString::fromLocal8Bit(error.what());
    }
    showDisplayState();
    if (failure) {
        m_dialogs->showError(*failure);
        return false;
    }
    return true;
}

bool Tmain::loadPicture(const QString& fileName)
{
    QImageReader reader(fileName);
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
    if (area.isEmpty())
        return;
    QPixmap shown;
    if (m_picture.isNull()) {
        shown = QIcon(QStringLiteral(":/start.svg"))
                    .pixmap(startPictureSize.scaled(area, Qt::KeepAspectRatio), ratio);
    } else {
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
    return slash == 0 ? QStringLiteral("/") : fileName.left(slash);
}

QString Tmain::withExtension(const QString& fileName, const QString& extension)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot >= nameStart(fileName) ? fileName.left(dot) : fileName;
    return stem + extension;
}

void Tmain::dragEnterEvent(QDragEnterEvent* event)
{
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
            fileNames.append(url.toLocalFile());
    }
    if (fileNames.isEmpty())
        return;
    event->acceptProposedAction();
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
    return QMainWindow::eventFilter(watched, event);
}

void Tmain::handleKeyRelease(QObject* receiver, QEvent* event)
{
    auto* widget = qobject_cast<QWidget*>(receiver);
    if (!widget || widget->window() != this)
        return;
    const auto* key = static_cast<const QKeyEvent*>(event);
    // A release that a control ignores goes on to its parent, one step at a time, and the
    // application's filter sees it again at each: act on its first receiver only.
    const bool travelling = event == m_lastKeyEvent && m_lastKeyReceiver &&
                            m_lastKeyReceiver->parentWidget() == widget &&
                            key->key() == m_lastKey && key->modifiers() == m_lastKeyModifiers;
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
    storeSettings();
    m_closed = true;
    QMainWindow::closeEvent(event);
}
