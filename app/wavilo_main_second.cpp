// SPDX-License-Identifier: GPL-3.0-or-later
// The second trace on the first's time axis: its actions, the strip above the chart with its
// own attenuation selector, and its loads. The first trace's readouts, selector, copies and
// settings never see it.
#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

#include <array>
#include <cstddef>
#include <memory>
#include <optional>

#include "dialog_seam.h"
#include "live_controller.h"
#include "load_progress.h"
#include "native_name.h"
#include "second_trace.h"
#include "texts.h"
#include "wave_chart.h"
#include "wavilo_main.h"

namespace {

QString text(const char* resource)
{
    return QString::fromUtf8(resource);
}

// The factor of each entry of the second's selector, in the first's order.
constexpr std::array<int, 3> secondFactors = {1, 10, 100};

int entryOf(int factor)
{
    for (std::size_t i = 0; i < secondFactors.size(); ++i) {
        if (secondFactors[i] == factor)
            return int(i);
    }
    return 0;
}

} // namespace

QWidget* Tmain::setupSecondStrip()
{
    SecondStrip = new QWidget;
    SecondStrip->setObjectName(QStringLiteral("SecondStrip"));
    SecondStrip->setAutoFillBackground(true);
    auto* row = new QHBoxLayout(SecondStrip);
    row->setContentsMargins(6, 2, 6, 2);
    lblSecondName = new QLabel(SecondStrip);
    lblSecondName->setObjectName(QStringLiteral("lblSecondName"));
    lblSecondName->setTextFormat(Qt::PlainText);
    auto* teilerLabel = new QLabel(text(texts::capsecondteiler), SecondStrip);
    teilerLabel->setObjectName(QStringLiteral("lblSecondTeiler"));
    cbSecondAttenuation = new QComboBox(SecondStrip);
    cbSecondAttenuation->setObjectName(QStringLiteral("cbSecondAttenuation"));
    cbSecondAttenuation->addItems(
        {text(texts::capteilernone), text(texts::capteiler10), text(texts::capteiler100)});
    cbSecondAttenuation->setToolTip(text(texts::hntsecondteiler));
    cbSecondAttenuation->setAccessibleName(text(texts::capsecondteiler));
    teilerLabel->setBuddy(cbSecondAttenuation);
    // A small cross, so that the file's name keeps the room; the menu has the words.
    auto* closeButton = new QToolButton(SecondStrip);
    closeButton->setObjectName(QStringLiteral("btnCloseSecond"));
    closeButton->setText(QStringLiteral("\u2715"));
    closeButton->setAutoRaise(true);
    closeButton->setToolTip(text(texts::hntclosesecond));
    closeButton->setAccessibleName(text(texts::hntclosesecond));
    connect(closeButton, &QToolButton::clicked, actCloseSecondTrace, &QAction::trigger);
    row->addWidget(lblSecondName, 1);
    row->addWidget(teilerLabel);
    row->addWidget(cbSecondAttenuation);
    row->addSpacing(12);
    row->addWidget(closeButton);
    SecondStrip->hide();
    // Only a user's choice re-reads: activated, unlike currentIndexChanged, ignores
    // setCurrentIndex.
    connect(cbSecondAttenuation, &QComboBox::activated, this, &Tmain::secondAttenuationChosen);
    return SecondStrip;
}

void Tmain::setupSecondTrace()
{
    actSecondTrace->setText(text(texts::capsecondtrace));
    actSecondTrace->setToolTip(text(texts::hntsecondtrace));
    actSecondTrace->setStatusTip(text(texts::hntsecondtrace));
    actSecondTrace->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_2));
    actCloseSecondTrace->setText(text(texts::capclosesecond));
    actCloseSecondTrace->setToolTip(text(texts::hntclosesecond));
    actCloseSecondTrace->setStatusTip(text(texts::hntclosesecond));
    connect(actSecondTrace, &QAction::triggered, this, &Tmain::actSecondTraceExecute);
    connect(actCloseSecondTrace, &QAction::triggered, this, &Tmain::actCloseSecondTraceExecute);

    m_second = new SecondTrace(this);
    // The chart lets go of the points before they go.
    connect(m_second, &SecondTrace::aboutToChange, Chart, &WaveChart::hideSecond);
    connect(m_second, &SecondTrace::changed, this, &Tmain::secondTraceChanged);
    showSecondTraceControls();
}

void Tmain::actSecondTraceExecute()
{
    if (m_mode != DisplayMode::Chart || m_load)
        return;
    // The open dialog's folder and filter, but not its file: that stays the first's.
    const QString chosen = m_dialogs->openFileName(text(texts::opensecondfile),
                                                   OpenDialog.initialDir, OpenDialog.filter, 1);
    if (chosen.isEmpty())
        return;
    const QString folder = folderOf(chosen);
    if (!folder.isEmpty())
        OpenDialog.initialDir = folder;
    OpenSecondFile(chosen);
}

void Tmain::actCloseSecondTraceExecute()
{
    if (m_load)
        return;
    m_second->close();
}

bool Tmain::OpenSecondFile(const QString& fileName)
{
    if (m_mode != DisplayMode::Chart || m_load || m_closed)
        return false;
    return loadSecondTrace(fileName, 1);
}

bool Tmain::loadSecondTrace(const QString& fileName, int attenuation)
{
    if (m_load)
        return false;
    m_live->end();
    m_load = std::make_unique<LoadProgress>(this, shownFileName(fileName), m_progressDelay);
    bool cancelled = false;
    bool read = false;
    std::optional<QString> failure = readReporting(
        fileName, [&] { read = m_second->read(fileName, attenuation, *this); }, cancelled);
    if (!failure && !cancelled && !read)
        failure = text(texts::errsecondempty).arg(fileName);
    m_load.reset();
    if (m_closeAfterLoad) {
        m_closeAfterLoad = false;
        close();
        return false;
    }
    // A failed or cancelled load left the second trace as it was: so is its selector.
    showSecondTraceControls();
    if (failure) {
        m_dialogs->showError(*failure);
        return false;
    }
    return !cancelled;
}

void Tmain::secondTraceChanged()
{
    if (m_second->isOpen()) {
        Chart->showSecond(m_second->curve(shownFileName(m_second->fileName()), m_captionName));
        // A new or re-read second trace is seen whole, with the first.
        Chart->zoomFullExtent();
    }
    showCaption();
    showSecondTraceControls();
}

void Tmain::secondAttenuationChosen(int entry)
{
    if (entry < 0 || std::size_t(entry) >= secondFactors.size() || !m_second->isOpen() ||
        !m_second->state().attenuationSelectable)
        return;
    const int factor = secondFactors[std::size_t(entry)];
    if (factor == m_second->attenuation())
        return;
    loadSecondTrace(m_second->fileName(), factor);
}

void Tmain::showSecondTraceControls()
{
    const bool open = m_second->isOpen();
    actSecondTrace->setEnabled(m_mode == DisplayMode::Chart);
    actCloseSecondTrace->setEnabled(open);
    // A live channel has no file to name or to read again.
    SecondStrip->setVisible(open && !m_second->isLive());
    if (!open)
        return;
    lblSecondName->setText(text(texts::capsecondname).arg(shownFileName(m_second->fileName())));
    cbSecondAttenuation->setCurrentIndex(entryOf(m_second->attenuation()));
    cbSecondAttenuation->setEnabled(m_second->state().attenuationSelectable);
}
