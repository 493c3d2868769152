// SPDX-License-Identifier: GPL-3.0-or-later
// The window `main`: it owns the display state, every control, the actions and menus, and
// wires them to the waveform core. A handler gathers its input, calls one wavedata function
// and then shows whatever the display state holds (showDisplayState). The core reaches back
// only through the four view operations of wavedata::ViewOperations.
//
// The handlers are split by concern:
//   wavilo_main.cpp           construction, layout, texts, the display state's controls
//   wavilo_main_files.cpp     opening files, display modes, drops, keys and window events
//   wavilo_main_chart.cpp     crosshair, reference line, zoom reset, PNG saving
//   wavilo_main_copy.cpp      probe attenuation and the copy panel
//   wavilo_main_info.cpp      the information menu
//   wavilo_main_settings.cpp  stored settings
//   wavilo_main_spectrum.cpp  the spectrum below the chart (SpectrumController's state)
//                             and the data export
//   wavilo_main_measure.cpp   the measurements panel (MeasureController's state)
//   wavilo_main_second.cpp    the second trace on the same time axis (SecondTrace's state)
//   wavilo_main_live.cpp      the live view from the instrument (LiveController's state)
#pragma once

#include <QIcon>
#include <QImage>
#include <QList>
#include <QMainWindow>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "instrument/device.h"
#include "load_progress.h"
#include "settings_store.h"
#include "wavedata/csv_reader.h"
#include "wavedata/display_state.h"
#include "wavedata/measure.h"
#include "wavedata/spectrum.h"

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QSplitter;
class QTimer;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QRadioButton;
class QTimer;
class QToolButton;
class DialogSeam;
class MeasureController;
class MeasureDock;
class DirectoryEdit;
class WaveChart;
class SpectrumController;
class SpectrumView;
class SecondTrace;
class LiveController;
namespace wavedata {
class Record;
}

/// What a file dialog keeps from one run to the next.
struct FileDialogState
{
    QString title;
    QString fileName;
    QString initialDir;
    QString filter;
    int filterIndex = 1; ///< counted from 1, as the filter list
};

class Tmain : public QMainWindow, public wavedata::ViewOperations
{
    Q_OBJECT

public:
    /// `commandLineFile` is opened before the window is first shown (empty: none).
    /// Without `dialogs` the window uses the real ones; a given seam must outlive it.
    explicit Tmain(const QString& commandLineFile = QString(), DialogSeam* dialogs = nullptr,
                   QWidget* parent = nullptr);
    ~Tmain() override;

    /// The first argument after the program's name, without blanks and control characters
    /// at either end.
    static QString commandLineFile(const QStringList& arguments);

    /// A second file of the command line, opened as the second trace after the first.
    void setCommandLineSecondFile(const QString& fileName);
    /// The second trace, open or not.
    const SecondTrace& secondTrace() const { return *m_second; }
    /// The live view from the instrument, open or not.
    LiveController& liveView() const { return *m_live; }
    /// How "Vom Gerät..." finds the instrument; without one, the real USB and tty backends.
    void setInstrumentOpener(instrument::Opener opener);

    /// SIGTERM, SIGINT and SIGHUP close the window as "Beenden" does.
    void watchStopSignals();

    /// Stored settings onto the controls; called once, before the window is first shown.
    void restoreSettings();
    /// The controls' values into the stored settings.
    void storeSettings();
    /// Where the settings live; unset, the program's own place
    /// (SettingsStore::forApplication()).
    void setSettingsStore(const SettingsStore& store) { m_settingsStore = store; }

    const wavedata::DisplayState& displayState() const { return m_state; }
    /// The file the open dialog holds.
    QString currentFile() const { return OpenDialog.fileName; }
    WaveChart* chart() const { return Chart; }
    SpectrumView* spectrumChart() const { return SpectrumChart; }
    /// How long a load runs before its progress shows; for tests.
    void setProgressDelay(std::chrono::milliseconds delay) { m_progressDelay = delay; }
    /// A waveform is being read.
    bool loading() const { return m_load != nullptr; }

    // Read and written by the settings too, hence plain members.
    FileDialogState OpenDialog;
    FileDialogState SaveDialog;

    void OpenFile(const QString& fileName);
    void ShowChartMode();
    void ShowImageMode();
    void CloseCopyPanel();
    /// Every text and flag of the display state into its control, then the chart.
    void showDisplayState();

public slots:
    void FormDropFiles(const QStringList& fileNames);
    void FormResize();
    void FormKeyUp(int key, Qt::KeyboardModifiers shift);
    void FormActivate();

    void actLoadCSVExecute();
    void actLoadBMPExecute();
    void actCloseExecute();
    void actSaveScreenExecute();

    void CrossHairDraw(int index);
    void CrossHairAfterMouseUp(int index);
    void ChartMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, Qt::MouseButtons buttons,
                      QPoint pos);

    void rgTeilerSelectionChanged();
    void mnCopyClick();
    void btnOKClick();

    // wavilo_main_spectrum.cpp
    void actSpectrumExecute(bool checked);
    void actExportDataExecute();
    /// The spectrum of the chart's visible range, now (the chart's moves ask for it later).
    void updateSpectrum();

    // wavilo_main_second.cpp
    void actSecondTraceExecute();
    void actCloseSecondTraceExecute();
    /// Reads `fileName` as the second trace, the first untouched; true when it loaded.
    bool OpenSecondFile(const QString& fileName);

    // wavilo_main_live.cpp
    void actDeviceExecute();

    // wavilo_main_info.cpp
    void actManualExecute();
    void actDownloadExecute();
    void actHomepageExecute();
    void actAboutExecute();

protected:
    // wavedata::ViewOperations, for the reader
    void showBusyCursor() override;
    void removeBusyCursor() override;
    void holdRedraw() override;
    void resumeRedraw() override;
    void beginTraceUpdate() override;
    void endTraceUpdate() override;
    void zoomFullExtent() override;
    bool progress(std::uint64_t done, std::uint64_t total) override;

    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    enum class DisplayMode
    {
        Start,
        Chart,
        Image
    };

    /// What a load shows before it starts, for a cancel to go back to.
    struct ViewBefore
    {
        DisplayMode mode;
        QString title;
        QString chartDescription;
        QString currentFile;
        bool savingEnabled;
        int attenuationButton;
        QString captionName;
    };

    void FormCreate(const QString& commandLineFile);
    void openCommandLineFile();
    void openFileFrom(const QString& fileName, const ViewBefore& before);
    ViewBefore viewNow() const;
    void restoreView(const ViewBefore& before);
    /// The file's name without its folder, as the caption and the progress show it.
    static QString shownFileName(const QString& fileName);
    /// Chart mode, caption and the load at attenuation 1.
    bool showWaveform(const QString& fileName, const ViewBefore& before);
    void setupIcons();
    void setupActions();
    void setupMenus();
    void setupTopPanel();
    void setupLeftPanel();
    void setupPicture();
    void setupCopyPanel();
    void setupSpectrumActions();
    /// The chart above the spectrum in a splitter, which takes the chart's place.
    QWidget* setupSpectrum();
    void spectrumTraceChanged();
    void showSpectrumPanel();
    void setTexts();
    void setCopyTexts();
    /// Every place and size of the panels, grown from the base layout's pixels with the font.
    void layoutForFont();
    int scaled(int basePixels) const;
    QRect scaled(const QRect& basePlace) const;
    void layoutTopPanel();
    void layoutGroupBoxes();

    void showReadouts();
    void setCaptionFor(const QString& fileName);
    /// "Owon HDS242 [A.CSV]", or "[A.CSV + B.CSV]" while the chart shows a second trace.
    void showCaption();
    /// The load's failure as the message box says it, empty after success and cancel.
    std::optional<QString> readReporting(const QString& fileName, const std::function<void()>& read,
                                         bool& cancelled);
    /// Runs the open dialog; the chosen file, or an empty text after a cancel.
    QString runOpenDialog();
    /// The folder part of a file name, as the dialogs keep it; empty for a bare name.
    static QString folderOf(const QString& fileName);
    /// The name with the extension from its last "." replaced (or `extension` appended).
    static QString withExtension(const QString& fileName, const QString& extension);
    /// ReadCSVFile with its progress shown and the failure, if any, in the error box; a
    /// cancel brings `before` back. True when it loaded.
    bool loadWaveform(const QString& fileName, int attenuation, const ViewBefore& before);
    /// The picture into `Image`; a file that is no picture keeps the previous one.
    bool loadPicture(const QString& fileName);
    void showPicture();
    void setPicColour(const QColor& colour);
    void bringToFront();
    void showChartPopup(QPoint pos);
    void handleKeyRelease(QObject* receiver, QEvent* event);
    void teilerEntryClicked(int entry);
    void copySwitchToggled(bool on);
    void copyFolderChanged(const QString& folder);
    void folderPickerOpening();
    void folderPickerClosed();

    // wavilo_main_second.cpp
    void setupSecondTrace();
    QWidget* setupSecondStrip();
    bool loadSecondTrace(const QString& fileName, int attenuation);
    void secondTraceChanged();
    void secondAttenuationChosen(int entry);
    void showSecondTraceControls();

    // wavilo_main_spectrum.cpp
    /// Refuses, with the error box, to write over either waveform file shown.
    bool refuseWaveformTarget(const QString& fileName);
    /// `write` with its failure in the error box; true when it wrote.
    bool writeSamplesReporting(const QString& fileName, const std::function<bool(QString&)>& write);
    // wavilo_main_live.cpp
    void setupLive();
    void liveFirstReplaced(const std::shared_ptr<const wavedata::Record>& record,
                           const QString& name, bool fresh);
    void liveSecondReplaced();
    void liveFrameShown();
    void showScreenResolution(bool live);

    // wavilo_main_measure.cpp
    void setupMeasure();
    /// The measurements and the spectrum follow the second trace too.
    void setupSecondPanels();
    void actMeasureToggled(bool on);
    int widthWithinScreen(int wanted) const;
    /// What the screen leaves beside the chart at its narrowest: the most the panel may need.
    int roomBesideChart() const;
    /// The panel as wide as a new block of values asks, within the screen and half the window.
    void fitMeasurePanel();
    void measureTraceChanged();
    void updateMeasureCursor();

    wavedata::DisplayState m_state;
    std::unique_ptr<DialogSeam> m_ownDialogs;
    DialogSeam* m_dialogs = nullptr;
    std::optional<SettingsStore> m_settingsStore;
    bool m_closed = false;                // closeEvent stored the settings already
    QString m_commandLineFile;            // read once the window shows
    QString m_commandLineSecondFile;      // opened right after it
    QString m_captionName;                // the first file's name in the caption
    std::unique_ptr<LoadProgress> m_load; // while a waveform loads
    bool m_closeAfterLoad = false;
    int m_shownAttenuation = 0; // the attenuation button of the trace shown
    std::chrono::milliseconds m_progressDelay = LoadProgress::dialogDelay;

    DisplayMode m_mode = DisplayMode::Start;
    QImage m_picture; // the screen capture shown; null: the start picture

    // The key release seen last, to see each release once while it travels up the parents.
    const QEvent* m_lastKeyEvent = nullptr;
    QPointer<QWidget> m_lastKeyReceiver;
    int m_lastKey = 0;
    Qt::KeyboardModifiers m_lastKeyModifiers;
    bool m_folderPickerOpen = false;
    bool m_skipActivation = false; // the next activation comes from closing our folder picker
    double m_layoutScale = 1.0;    // the font's size against the one the base layout's pixels hold
    int m_teilerEntry = 0;         // the attenuation entry the shown trace was read with

    QList<QIcon> ImageList;

    QAction* actLoadCSV = nullptr;
    QAction* actLoadBMP = nullptr;
    QAction* actClose = nullptr;
    QAction* actAbout = nullptr;
    QAction* actManual = nullptr;
    QAction* actSaveScreen = nullptr;
    QAction* actDownload = nullptr;
    QAction* actHomepage = nullptr;
    QAction* mnCopy = nullptr;
    QAction* actSpectrum = nullptr;
    QAction* actExportData = nullptr;
    QAction* actMeasure = nullptr;

    QMenu* mnFile = nullptr;
    QMenu* mnView = nullptr;
    QMenu* mnInfo = nullptr;
    QMenu* PopupMenu1 = nullptr;

    QWidget* TopGUI = nullptr;
    QToolButton* BitBtn1 = nullptr;
    QToolButton* BitBtn2 = nullptr;
    QToolButton* BitBtn3 = nullptr;
    QLabel* lblChannel = nullptr;

    QWidget* LeftGUI = nullptr;
    QLabel* lblFreq = nullptr;
    QLabel* lblPeriod = nullptr;
    QLabel* lblPeak = nullptr;
    QLabel* lblAverage = nullptr;
    QLabel* lblVertical = nullptr;
    QLabel* lblVolt = nullptr;
    QLabel* lblInterval = nullptr;
    QLabel* lblTeiler = nullptr;
    QGroupBox* rgTeiler = nullptr;
    QButtonGroup* rgTeilerButtons = nullptr;
    QGroupBox* gbKursor = nullptr;
    QLabel* lblX = nullptr;
    QLabel* lblDelta = nullptr;
    QLabel* lblY = nullptr;
    QLabel* lblXValue = nullptr;
    QLabel* lblDeltaValue = nullptr;
    QLabel* lblYValue = nullptr;

    QWidget* Pic = nullptr;
    QLabel* Image = nullptr;
    WaveChart* Chart = nullptr;
    QSplitter* ChartSplitter = nullptr;
    QWidget* SpectrumPanel = nullptr;
    QComboBox* cbSpectrumWindow = nullptr;
    QCheckBox* cbSpectrumLog = nullptr;
    QLabel* lblSpectrumCursor = nullptr;
    SpectrumView* SpectrumChart = nullptr;
    SpectrumController* m_spectrum = nullptr;
    QGroupBox* gbCopy = nullptr;
    DirectoryEdit* CopyDir = nullptr;
    QCheckBox* cbCopy = nullptr;
    QPushButton* btnOK = nullptr;

    MeasureDock* dockMeasure = nullptr;
    int m_measureGrowth = 0; // how much wider showing the panel made the window
    MeasureController* m_measure = nullptr;

    SecondTrace* m_second = nullptr;
    QAction* actSecondTrace = nullptr;
    QAction* actCloseSecondTrace = nullptr;
    QWidget* ChartColumn = nullptr; // the strip above the chart, in the splitter's first pane
    QWidget* SecondStrip = nullptr; // shown while a second trace is open
    QLabel* lblSecondName = nullptr;
    QComboBox* cbSecondAttenuation = nullptr;

    LiveController* m_live = nullptr;
    QAction* actDevice = nullptr;
    QLabel* lblSpectrumNote = nullptr; // the live frames' resolution, beside the spectrum
};
