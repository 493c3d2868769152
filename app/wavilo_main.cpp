// SPDX-License-Identifier: GPL-3.0-or-later
// Construction, layout and texts of the window, and the display state's controls.
#include "wavilo_main.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

#include "core_text.h"
#include "dialog_seam.h"
#include "directory_edit.h"
#include "native_name.h"
#include "spectrum_controller.h"
#include "texts.h"
#include "wave_chart.h"

// The icons live in a static library, whose resource initialiser the linker would drop.
static void initWindowResources()
{
    // The macro declares a function at file scope, so it cannot be used inside a namespace. That
    // is why this helper stands before the anonymous one.
    Q_INIT_RESOURCE(wavilo);
}

namespace {

QString text(const char* resource)
{
    // The resource texts are read as UTF-8, so umlauts and other non-ASCII characters survive.
    return QString::fromUtf8(resource);
}

QString fromState(const std::string& value)
{
    return QString::fromStdString(value);
}

// All sizes and places from here on are base pixels and go through Tmain::scaled before use; the
// height of smallestInnerSize is the exception and serves unscaled as a floor. The inner sizes
// leave out the menu bar, whose height the constructor adds.
constexpr QSize firstInnerSize(702, 490);
constexpr QSize smallestInnerSize(640, 490);
constexpr int topPanelHeight = 58;
constexpr int leftPanelWidth = 200;
constexpr QSize buttonSize(128, 38);
constexpr int rightButtonMargin = 8; // BitBtn3 at 566 of 702
constexpr int copyPanelWidth = 400;
constexpr QRect teilerPlace(10, 224, 182, 88);
constexpr QRect kursorPlace(10, 328, 182, 80);
constexpr int channelTop = 20;

// Each head readout and its top in the left panel.
constexpr std::array<int, 8> readoutTops = {16, 40, 64, 88, 112, 144, 168, 200};

// The base layout's pixels hold the texts of a 9 pt font at 96 dpi. A larger font (in points or
// by a higher font dpi) makes every place and size of the panels grow in proportion.
double layoutScaleFor(const QFont& font, int logicalDpi)
{
    // 9 pt at 96 dpi is 9 * 96 / 72 = 12 pixels, which gives the scale 1. The same font at 120 dpi
    // has 15 pixels and gives 1.25. A font set in pixels needs no dpi; one set in points reports a
    // pixel size of -1 and takes the other branch. Smaller fonts stay at 1, so the layout never
    // shrinks.
    constexpr double basePixelSize = 12.0;
    const double pixels =
        font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * logicalDpi / 72.0;
    return std::max(1.0, pixels / basePixelSize);
}

QLabel* makeLabel(QWidget* parent, const char* name, int left, int top)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->move(left, top);
    return label;
}

// LCL places a group box's children relative to its client area, below the caption.
void placeInClientArea(QGroupBox* box, QWidget* child, const QRect& place)
{
    // contentsRect starts below the caption and inside the frame, so its corner is the offset from
    // client coordinates to the box's own. It depends on font and style, which is why places are
    // worked out again on every layout.
    child->setGeometry(place.translated(box->contentsRect().topLeft()));
}

void setLabelText(QLabel* label, const std::string& value)
{
    // These labels sit in no layout, so nothing else would fit their size to a new text.
    // layoutGroupBoxes relies on the widths set here. An unchanged text is left alone, which
    // spares a resize and a repaint.
    const QString shown = fromState(value);
    if (label->text() != shown) {
        label->setText(shown);
        label->adjustSize();
    }
}

} // namespace

Tmain::Tmain(const QString& commandLineFile, DialogSeam* dialogs, QWidget* parent)
    : QMainWindow(parent)
{
    // Has to come before setupIcons and the window icon, since both read from the ":/" resource
    // paths.
    initWindowResources();
    setObjectName(QStringLiteral("main"));
    // A DialogSeam passed in stays the caller's property and must outlive the window. Without one
    // the window makes and owns its QtDialogs; either way the rest of the class uses m_dialogs
    // alone.
    if (dialogs) {
        m_dialogs = dialogs;
    } else {
        m_ownDialogs = std::make_unique<QtDialogs>(this);
        m_dialogs = m_ownDialogs.get();
    }
    // The chart reads the display state from its construction on.
    wavedata::InitDisplayState(m_state);

    // The order counts: actions take their icons from ImageList, and setupMenus inserts action
    // pointers that must already be set, among them actExportData and actSpectrum, which
    // setupActions does not create.
    setupIcons();
    setupActions();
    setupSpectrumActions();
    setupMenus();

    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("client"));
    auto* rows = new QVBoxLayout(central);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    setupTopPanel();
    rows->addWidget(TopGUI);
    auto* columns = new QHBoxLayout;
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);
    setupLeftPanel();
    columns->addWidget(LeftGUI);
    setupPicture();
    columns->addWidget(Pic, 1);
    rows->addLayout(columns, 1);
    setCentralWidget(central);
    // Needs Pic as the parent of the panel and m_dialogs for its folder picker, so it follows
    // setupPicture.
    setupCopyPanel();
    setupMeasure();
    setupSecondTrace();
    setupSecondPanels();
    setupLive();
    // Comes after all the setup calls because it places the children of every panel and sets the
    // minimum size of the central widget. It also fixes m_layoutScale, on which the size computed
    // below depends.
    layoutForFont();

    // A large font on a small screen: as much of the first size as the screen holds.
    const int menuHeight = menuBar()->sizeHint().height();
    // Wrapping the size in a QRect reuses the scaling of places. At scale 1.25, 702 x 490 becomes
    // 878 x 613, both halves being rounded up.
    QSize inner = scaled(QRect(QPoint(), firstInnerSize)).size();
    if (const QScreen* shown = screen())
        inner = inner.boundedTo(shown->availableGeometry().size() - QSize(0, menuHeight));
    // Applied after the screen limit, so the minimum wins: on a very small screen the window may
    // be larger than the screen, but the left panel is not cut off.
    inner = inner.expandedTo(central->minimumSize());
    resize(inner.width(), inner.height() + menuHeight);
    setAcceptDrops(true);
    setWindowIcon(QIcon(QStringLiteral(":/wavilo.svg")));
    // Key releases anywhere in the window reach FormKeyUp before the focused control.
    qApp->installEventFilter(this);

    // Last, because it can count on every control, the chart and the final window size being
    // there.
    FormCreate(commandLineFile);
}

Tmain::~Tmain()
{
    // Done first, so that no event sent during the teardown is filtered by a window that is
    // already partly destroyed. QObject's own clean-up would come only after the members of this
    // class are gone.
    qApp->removeEventFilter(this);
    if (!m_closed)
        storeSettings();
    // A spectrum beside the window reads the trace, which goes with the window.
    m_spectrum->releaseSamples();
    // The controls, the chart above all, use the display state: they go while it exists.
    delete centralWidget();
    // The chart was a descendant of the central widget and has just been deleted with it. Left to
    // the QWidget destructor, that deletion would happen only after m_state, a member, had been
    // destroyed.
    Chart = nullptr;
}

void Tmain::setupIcons()
{
    // The position in this list is the icon number that makeAction and btnOK use, so entries may
    // be added at the end but not reordered. The number in each file name repeats its position.
    static constexpr std::array<const char*, 11> files = {
        "00-close",    "01-waveform", "02-screenshot", "03-about",   "04-manual",  "05-savepicture",
        "06-download", "07-homepage", "08-copy-off",   "09-confirm", "10-copy-on",
    };
    for (const char* file : files)
        ImageList.append(QIcon(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(file))));
}

void Tmain::setupActions()
{
    const auto makeAction = [this](const char* name, int icon) {
        auto* action = new QAction(this);
        action->setObjectName(QString::fromLatin1(name));
        // value() returns an empty QIcon for an index outside the list, so -1 means "no icon";
        // operator[] would not allow that.
        action->setIcon(ImageList.value(icon));
        return action;
    };
    actLoadCSV = makeAction("actLoadCSV", 1);
    actLoadBMP = makeAction("actLoadBMP", 2);
    actClose = makeAction("actClose", 0);
    actAbout = makeAction("actAbout", 3);
    actManual = makeAction("actManual", 4);
    actSaveScreen = makeAction("actSaveScreen", 5);
    actDownload = makeAction("actDownload", 6);
    actHomepage = makeAction("actHomepage", 7);
    mnCopy = makeAction("mnCopy", 8);

    connect(actLoadCSV, &QAction::triggered, this, &Tmain::actLoadCSVExecute);
    connect(actLoadBMP, &QAction::triggered, this, &Tmain::actLoadBMPExecute);
    connect(actClose, &QAction::triggered, this, &Tmain::actCloseExecute);
    connect(actAbout, &QAction::triggered, this, &Tmain::actAboutExecute);
    connect(actManual, &QAction::triggered, this, &Tmain::actManualExecute);
    connect(actSaveScreen, &QAction::triggered, this, &Tmain::actSaveScreenExecute);
    connect(actDownload, &QAction::triggered, this, &Tmain::actDownloadExecute);
    connect(actHomepage, &QAction::triggered, this, &Tmain::actHomepageExecute);
    connect(mnCopy, &QAction::triggered, this, &Tmain::mnCopyClick);

    // A shortcut takes effect only once its action belongs to a widget of the window. setupMenus
    // provides for that by adding all five to menus.
    const std::array<std::pair<QAction*, QKeySequence>, 5> shortcuts = {{
        {actLoadCSV, QKeySequence(Qt::CTRL | Qt::Key_O)},
        {actLoadBMP, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O)},
        {actSaveScreen, QKeySequence(Qt::CTRL | Qt::Key_S)},
        {actClose, QKeySequence(Qt::CTRL | Qt::Key_Q)},
        {actManual, QKeySequence(Qt::Key_F1)},
    }};
    for (const auto& [action, keys] : shortcuts)
        action->setShortcut(keys);
    // These four get neither a connection nor a text in this method, unlike the nine above, which
    // are connected here.
    actDevice = makeAction("actDevice", -1);
    actMeasure = makeAction("actMeasure", -1); // no icon: a checkable menu entry
    actSecondTrace = makeAction("actSecondTrace", -1);
    actCloseSecondTrace = makeAction("actCloseSecondTrace", -1);
}

void Tmain::setupMenus()
{
    // Menus start without a title; setTexts fills it in. The actions are shared, not copied:
    // disabling one greys out its menu entry, its tool button and its popup entry together.
    mnFile = menuBar()->addMenu(QString());
    mnFile->setObjectName(QStringLiteral("mnFile"));
    mnFile->addAction(actLoadCSV);
    mnFile->addAction(actLoadBMP);
    mnFile->addAction(actDevice);
    mnFile->addSeparator();
    mnFile->addAction(actSaveScreen);
    mnFile->addAction(actExportData);
    mnFile->addAction(mnCopy);
    mnFile->addSeparator();
    mnFile->addAction(actClose);

    mnView = menuBar()->addMenu(QString());
    mnView->setObjectName(QStringLiteral("mnView"));
    mnView->addAction(actSecondTrace);
    mnView->addAction(actCloseSecondTrace);
    mnView->addSeparator();
    mnView->addAction(actMeasure);
    mnView->addAction(actSpectrum);

    mnInfo = menuBar()->addMenu(QString());
    mnInfo->setObjectName(QStringLiteral("mnInfo"));
    mnInfo->addAction(actManual);
    mnInfo->addAction(actDownload);
    mnInfo->addAction(actHomepage);
    mnInfo->addSeparator();
    mnInfo->addAction(actAbout);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    PopupMenu1->addAction(actSaveScreen);
}

void Tmain::setupTopPanel()
{
    // Created without a parent; adding it to the rows layout in the constructor gives it to the
    // central widget, which then owns it.
    TopGUI = new QWidget;
    TopGUI->setObjectName(QStringLiteral("TopGUI"));

    const auto makeButton = [this](const char* name, QAction* action) {
        auto* button = new QToolButton(TopGUI);
        button->setObjectName(QString::fromLatin1(name));
        // The button takes text, icon, tooltip and enabled state from its action and follows later
        // changes, so setTexts need not touch the buttons.
        button->setDefaultAction(action);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setIconSize(QSize(24, 24));
        return button;
    };
    BitBtn1 = makeButton("BitBtn1", actLoadCSV);
    BitBtn2 = makeButton("BitBtn2", actLoadBMP);
    BitBtn3 = makeButton("BitBtn3", actClose);
    lblChannel = makeLabel(TopGUI, "lblChannel", 0, channelTop);
}

int Tmain::scaled(int basePixels) const
{
    return qRound(basePixels * m_layoutScale);
}

QRect Tmain::scaled(const QRect& basePlace) const
{
    // Each of the four numbers is rounded by itself, so a right edge can be a pixel off the exact
    // place. At scale 1.25, left 10 and width 182 become 13 and 228, ending at 241 rather than
    // 240.
    return QRect(scaled(basePlace.left()), scaled(basePlace.top()), scaled(basePlace.width()),
                 scaled(basePlace.height()));
}

void Tmain::layoutForFont()
{
    // A widget not yet shown may not have its style's font applied. Polishing first makes font()
    // return the one that will be drawn, and the scale taken from it is used by every scaled()
    // call below.
    ensurePolished();
    m_layoutScale = layoutScaleFor(font(), logicalDpiY());

    TopGUI->setFixedHeight(scaled(topPanelHeight));
    BitBtn1->setGeometry(scaled(QRect(QPoint(10, 8), buttonSize)));
    BitBtn2->setGeometry(scaled(QRect(QPoint(160, 8), buttonSize)));
    // Only the top and size given here last: layoutTopPanel, called next, sets the left edge from
    // the panel's real width.
    BitBtn3->setGeometry(scaled(QRect(QPoint(566, 8), buttonSize)));
    layoutTopPanel();
    // Set before adjustSize, because bold text is wider and the label would otherwise be cut off.
    QFont bold = font();
    bold.setBold(true);
    lblChannel->setFont(bold);
    lblChannel->adjustSize();
    lblChannel->move(lblChannel->x(), scaled(channelTop));

    LeftGUI->setFixedWidth(scaled(leftPanelWidth));
    const std::array<QLabel*, 8> readouts = {lblFreq,     lblPeriod, lblPeak,     lblAverage,
                                             lblVertical, lblVolt,   lblInterval, lblTeiler};
    for (std::size_t i = 0; i < readouts.size(); ++i)
        readouts[i]->move(scaled(10), scaled(readoutTops[i]));
    rgTeiler->setGeometry(scaled(teilerPlace));
    gbKursor->setGeometry(scaled(kursorPlace));
    gbCopy->setGeometry(scaled(8), 0, scaled(copyPanelWidth), scaled(111));

    // Tall enough for the whole left panel, and no taller than the base layout.
    const int panelsHeight = scaled(topPanelHeight) + gbKursor->geometry().bottom() + 1 + scaled(8);
    // At scale 1 the panels need 58 + 408 + 8 = 474 pixels, so the floor of 490 applies. At 1.25
    // they need 73 + 510 + 10 = 593, and that becomes the minimum. The + 1 is there because
    // QRect::bottom() is the last row inside the rectangle.
    centralWidget()->setMinimumSize(scaled(smallestInnerSize.width()),
                                    std::max(smallestInnerSize.height(), panelsHeight));
    // Must follow the setGeometry calls for gbKursor and gbCopy, whose widths it reads.
    layoutGroupBoxes();
}

void Tmain::layoutTopPanel()
{
    // Keeps the button at a fixed distance from the right edge. In a panel 702 wide at scale 1 the
    // left edge is 702 - 128 - 8 = 566.
    BitBtn3->move(TopGUI->width() - BitBtn3->width() - scaled(rightButtonMargin), BitBtn3->y());
}

void Tmain::setupLeftPanel()
{
    LeftGUI = new QWidget;
    LeftGUI->setObjectName(QStringLiteral("LeftGUI"));

    lblFreq = makeLabel(LeftGUI, "lblFreq", 10, readoutTops[0]);
    lblPeriod = makeLabel(LeftGUI, "lblPeriod", 10, readoutTops[1]);
    lblPeak = makeLabel(LeftGUI, "lblPeak", 10, readoutTops[2]);
    lblAverage = makeLabel(LeftGUI, "lblAverage", 10, readoutTops[3]);
    lblVertical = makeLabel(LeftGUI, "lblVertical", 10, readoutTops[4]);
    lblVolt = makeLabel(LeftGUI, "lblVolt", 10, readoutTops[5]);
    lblInterval = makeLabel(LeftGUI, "lblInterval", 10, readoutTops[6]);
    lblTeiler = makeLabel(LeftGUI, "lblTeiler", 10, readoutTops[7]);

    rgTeiler = new QGroupBox(LeftGUI);
    rgTeiler->setObjectName(QStringLiteral("rgTeiler"));
    // The group is no widget; it only makes the entries exclusive and gives them ids. Being a
    // child of the box, it is deleted with it.
    rgTeilerButtons = new QButtonGroup(rgTeiler);
    rgTeilerButtons->setObjectName(QStringLiteral("rgTeilerButtons"));
    auto* entries = new QVBoxLayout(rgTeiler);
    entries->setContentsMargins(8, 0, 8, 2);
    entries->setSpacing(0);
    static constexpr std::array<const char*, 3> entryNames = {"rgTeiler0", "rgTeiler1",
                                                              "rgTeiler2"};
    for (int i = 0; i < int(entryNames.size()); ++i) {
        auto* entry = new QRadioButton(rgTeiler);
        entry->setObjectName(QString::fromLatin1(entryNames[std::size_t(i)]));
        // As wide as its text, so that a click beside it does not look lost.
        entries->addWidget(entry, 0, Qt::AlignLeft);
        // The id is what idClicked passes to teilerEntryClicked, and setTexts labels the entries
        // by the same ids 0 to 2.
        rgTeilerButtons->addButton(entry, i);
    }
    rgTeilerButtons->button(0)->setChecked(true);
    // Only a user's choice reloads: idClicked, unlike toggled, ignores setChecked.
    connect(rgTeilerButtons, &QButtonGroup::idClicked, this, &Tmain::teilerEntryClicked);

    gbKursor = new QGroupBox(LeftGUI);
    gbKursor->setObjectName(QStringLiteral("gbKursor"));
    // The positions of these six labels are provisional. layoutGroupBoxes places them again,
    // scaled and counted from below the caption.
    lblX = makeLabel(gbKursor, "lblX", 8, 8);
    lblDelta = makeLabel(gbKursor, "lblDelta", 8, 24);
    lblY = makeLabel(gbKursor, "lblY", 8, 40);
    lblXValue = makeLabel(gbKursor, "lblXValue", 120, 8);
    lblDeltaValue = makeLabel(gbKursor, "lblDeltaValue", 120, 24);
    lblYValue = makeLabel(gbKursor, "lblYValue", 120, 40);
}

void Tmain::layoutGroupBoxes()
{
    const int valueLeft = scaled(120);
    const std::array<std::pair<QLabel*, QPoint>, 6> cursorLabels = {{
        {lblX, {scaled(8), scaled(8)}},
        {lblDelta, {scaled(8), scaled(24)}},
        {lblY, {scaled(8), scaled(40)}},
        {lblXValue, {valueLeft, scaled(8)}},
        {lblDeltaValue, {valueLeft, scaled(24)}},
        {lblYValue, {valueLeft, scaled(40)}},
    }};
    // A long value (a time far into a slow record) moves left rather than being cut off at
    // the box's edge, but never over the captions.
    const int captionsRight =
        scaled(8) + std::max({lblX->width(), lblDelta->width(), lblY->width()});
    // An empty label may still have a size hint of its own; counting it as 0 keeps it from pushing
    // the values to the left.
    const auto shownWidth = [](const QLabel* label) {
        return label->text().isEmpty() ? 0 : label->sizeHint().width();
    };
    const int widestValue =
        std::max({shownWidth(lblXValue), shownWidth(lblDeltaValue), shownWidth(lblYValue)});
    // With a content width of 180, captions ending at 60 and a widest value of 90, the values
    // start at min(120, 90) = 90. A widest value of 130 would ask for 50, but the captions hold it
    // at 64 and the text runs past the edge instead. All three values move together and stay
    // aligned.
    const int valuesLeft = std::max(
        captionsRight + 4, std::min(valueLeft, gbKursor->contentsRect().width() - widestValue));
    // Each pair is a copy, so place can be changed freely. Value labels are told from captions by
    // their left edge alone, so a new caption must not start at valueLeft.
    for (auto [label, place] : cursorLabels) {
        if (place.x() == valueLeft)
            place.setX(valuesLeft);
        placeInClientArea(gbKursor, label, QRect(place, label->size()));
    }

    // CopyDir grows with the panel and btnOK keeps its distance to the right edge.
    const int grow = gbCopy->width() - scaled(copyPanelWidth);
    placeInClientArea(
        gbCopy, CopyDir,
        QRect(scaled(8), scaled(16), scaled(374) + grow, CopyDir->sizeHint().height()));
    placeInClientArea(gbCopy, cbCopy, QRect(QPoint(scaled(8), scaled(58)), cbCopy->sizeHint()));
    placeInClientArea(gbCopy, btnOK, QRect(scaled(270) + grow, scaled(56), scaled(83), scaled(30)));
}

void Tmain::setupPicture()
{
    Pic = new QWidget;
    Pic->setObjectName(QStringLiteral("Pic"));
    Pic->setAutoFillBackground(true);
    auto* stack = new QGridLayout(Pic);
    stack->setContentsMargins(0, 0, 0, 0);

    Image = new QLabel(Pic);
    Image->setObjectName(QStringLiteral("Image"));
    Image->setAlignment(Qt::AlignCenter);
    // The picture follows Pic's size, never the other way round.
    Image->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    Image->setMinimumSize(1, 1);
    // Image shares cell (0, 0) with the widget setupSpectrum returns, so the two overlap and fill
    // the same area instead of dividing it.
    stack->addWidget(Image, 0, 0);

    Chart = new WaveChart(m_state, Pic);
    Chart->setAccessibleName(text(texts::rschart));
    // With this policy a right click emits customContextMenuRequested, which showChartPopup
    // answers; under the default policy the signal would not come.
    Chart->setContextMenuPolicy(Qt::CustomContextMenu);
    ChartColumn = new QWidget;
    ChartColumn->setObjectName(QStringLiteral("ChartColumn"));
    auto* chartRows = new QVBoxLayout(ChartColumn);
    chartRows->setContentsMargins(0, 0, 0, 0);
    chartRows->setSpacing(0);
    chartRows->addWidget(setupSecondStrip());
    chartRows->addWidget(Chart, 1);
    stack->addWidget(setupSpectrum(), 0, 0);
    connect(Chart, &QWidget::customContextMenuRequested, this, &Tmain::showChartPopup);
    connect(Chart, &WaveChart::crossHairMoved, this, &Tmain::CrossHairDraw);
    connect(Chart, &WaveChart::crossHairReleased, this, &Tmain::CrossHairAfterMouseUp);
    connect(Chart, &WaveChart::chartMouseUp, this, &Tmain::ChartMouseUp);
}

void Tmain::showChartPopup(QPoint pos)
{
    // The position arrives in chart coordinates, while popup expects screen coordinates. Unlike
    // exec, popup returns at once.
    PopupMenu1->popup(Chart->mapToGlobal(pos));
}

void Tmain::setupCopyPanel()
{
    // A child of Pic but in none of its layouts, so it floats over the picture and takes no room
    // from it. It therefore needs its own filled background, and showDisplayState raises it
    // whenever it is shown.
    gbCopy = new QGroupBox(Pic);
    gbCopy->setObjectName(QStringLiteral("gbCopy"));
    gbCopy->setGeometry(8, 0, copyPanelWidth, 111);
    gbCopy->setAutoFillBackground(true);
    gbCopy->hide();

    CopyDir = new DirectoryEdit(gbCopy);
    CopyDir->setObjectName(QStringLiteral("CopyDir"));
    // The folder picker goes through the same dialogs as the window, so a DialogSeam given to the
    // constructor covers it too.
    CopyDir->setDialogs(m_dialogs);
    connect(CopyDir, &DirectoryEdit::textChanged, this, &Tmain::copyFolderChanged);
    connect(CopyDir, &DirectoryEdit::pickerAboutToOpen, this, &Tmain::folderPickerOpening);
    connect(CopyDir, &DirectoryEdit::pickerClosed, this, &Tmain::folderPickerClosed);

    cbCopy = new QCheckBox(gbCopy);
    cbCopy->setObjectName(QStringLiteral("cbCopy"));
    connect(cbCopy, &QCheckBox::toggled, this, &Tmain::copySwitchToggled);

    btnOK = new QPushButton(gbCopy);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setIcon(ImageList.value(9));
    connect(btnOK, &QPushButton::clicked, this, &Tmain::btnOKClick);
}

void Tmain::setTexts()
{
    actLoadCSV->setText(text(texts::capcsvfile));
    actLoadBMP->setText(text(texts::capimage));
    actClose->setText(text(texts::capclose));
    actAbout->setText(text(texts::capabout));
    actManual->setText(text(texts::capmanual));
    actSaveScreen->setText(text(texts::capsavescreen));
    actDownload->setText(text(texts::capdownload));
    actHomepage->setText(text(texts::caphomepage));
    // Actions not listed here keep Qt's default tooltip, which is derived from their text.
    const std::array<std::pair<QAction*, const char*>, 4> hints = {{
        {actLoadCSV, texts::hntcsvfile},
        {actLoadBMP, texts::hntimage},
        {actClose, texts::hntclose},
        {actSaveScreen, texts::hntsavescreen},
    }};
    for (const auto& [action, hint] : hints) {
        action->setToolTip(text(hint));
        action->setStatusTip(text(hint));
    }
    mnFile->setTitle(text(texts::capfile));
    mnView->setTitle(text(texts::capview));
    mnInfo->setTitle(text(texts::capinfo));

    rgTeiler->setTitle(text(texts::capteiler));
    rgTeiler->setToolTip(text(texts::hntteiler));
    rgTeilerButtons->button(0)->setText(text(texts::capteilernone));
    rgTeilerButtons->button(1)->setText(text(texts::capteiler10));
    rgTeilerButtons->button(2)->setText(text(texts::capteiler100));
}

void Tmain::setCopyTexts()
{
    gbCopy->setTitle(text(texts::capcopy));
    gbCopy->setToolTip(text(texts::hntcopy));
    CopyDir->setPlaceholderText(text(texts::hntcopydir));
    CopyDir->setToolTip(text(texts::hntcopydir));
    CopyDir->setDialogTitle(text(texts::hntcopydir));
    cbCopy->setText(text(texts::capcopy));
    mnCopy->setText(text(texts::capcopy));
    mnCopy->setToolTip(text(texts::hntcopy));
    mnCopy->setStatusTip(text(texts::hntcopy));
    btnOK->setText(text(texts::capok));
    btnOK->setToolTip(text(texts::hntok));
    // The size of cbCopy follows its text, so a new text needs a new layout.
    layoutGroupBoxes();
}

void Tmain::showReadouts()
{
    setLabelText(lblChannel, coretext::channel(m_state));
    setLabelText(lblFreq, m_state.frequencyText);
    setLabelText(lblPeriod, m_state.periodText);
    setLabelText(lblPeak, m_state.peakText);
    setLabelText(lblAverage, m_state.averageText);
    setLabelText(lblVertical, m_state.verticalText);
    setLabelText(lblVolt, m_state.voltPerStepText);
    setLabelText(lblInterval, m_state.intervalText);
    setLabelText(lblTeiler, m_state.attenuationText);
    setLabelText(lblX, coretext::timeCaption(m_state));
    setLabelText(lblY, coretext::voltCaption(m_state));
    setLabelText(lblDelta, coretext::deltaCaption(m_state));
    setLabelText(lblXValue, m_state.cursorTime);
    setLabelText(lblYValue, m_state.cursorVolt);
    setLabelText(lblDeltaValue, m_state.cursorDelta);
    // A screen reader reads each value together with what it is.
    for (const auto& [caption, value] :
         {std::pair{lblX, lblXValue}, std::pair{lblDelta, lblDeltaValue},
          std::pair{lblY, lblYValue}}) {
        // Without a value the name is the caption alone, so no dangling colon is read out.
        const QString name = value->text().isEmpty()
                                 ? caption->text()
                                 : caption->text() + QStringLiteral(": ") + value->text();
        // Setting a name notifies assistive software even when it is the same, so repeats are held
        // back.
        if (value->accessibleName() != name)
            value->setAccessibleName(name);
    }
    // Captions and values may have changed width above, and where the values start depends on
    // both.
    layoutGroupBoxes();
}

void Tmain::showDisplayState()
{
    // Data flows one way here, from m_state to the controls. Whoever changes the state calls this
    // method afterwards to make the change visible.
    showReadouts();
    rgTeiler->setEnabled(m_state.attenuationSelectable);
    if (m_state.copyPanelVisible) {
        gbCopy->show();
        gbCopy->raise();
    } else {
        gbCopy->hide();
    }
    actSaveScreen->setEnabled(m_state.savingEnabled);
    // Saving may show an empty chart; an export needs samples to write.
    actExportData->setEnabled(m_state.savingEnabled && !m_state.trace.empty());
    updateMeasureCursor();
    if (m_second)
        showSecondTraceControls();
    // A real change emits toggled and so runs copySwitchToggled, just as a click would; with equal
    // values nothing is sent.
    if (cbCopy->isChecked() != m_state.copySwitch)
        cbCopy->setChecked(m_state.copySwitch);
    // The folder is converted by nativename, not by fromState like the readouts. The comparison
    // below has to use the converted text, or the field would be set again without need.
    const QString copyFolder =
        nativename::fromNative(QByteArray::fromStdString(m_state.copyFolder));
    if (CopyDir->text() != copyFolder)
        CopyDir->setText(copyFolder);
    Chart->syncFromState();
}

void Tmain::showBusyCursor()
{
    // Qt keeps override cursors on a stack, so each call needs its own removeBusyCursor, on
    // failure paths too; otherwise the wait cursor stays for the whole application.
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

void Tmain::removeBusyCursor()
{
    QApplication::restoreOverrideCursor();
}

void Tmain::holdRedraw()
{
    Chart->holdRedraw();
}

void Tmain::resumeRedraw()
{
    Chart->resumeRedraw();
}

void Tmain::beginTraceUpdate()
{
    // The chart looks at the trace only when told that it changed, at the end.
}

void Tmain::endTraceUpdate()
{
    // To be called once the trace is complete, since the receivers may read it right away. The
    // chart, the spectrum and the measurement are each told separately; anything new that depends
    // on the trace has to be notified here as well.
    Chart->traceChanged();
    spectrumTraceChanged();
    measureTraceChanged();
}

void Tmain::zoomFullExtent()
{
    Chart->zoomFullExtent();
}
