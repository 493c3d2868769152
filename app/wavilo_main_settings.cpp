// SPDX-License-Identifier: GPL-3.0-or-later
// The window's stored properties: restored once before the first showing, stored when the
// window closes.
#include <QAction>
#include <QCheckBox>
#include <QMenuBar>
#include <QScreen>

#include "directory_edit.h"
#include "wavilo_main.h"

namespace {

// The stored Width and Height are the inner size below the menu bar, as the window's
// first size is given.
int menuHeight(const QMainWindow& window)
{
    return window.menuBar()->sizeHint().height();
}

} // namespace

void Tmain::restoreSettings()
{
    StoredSettings start;
    start.cbCopyChecked = cbCopy->isChecked();
    start.copyDirDirectory = CopyDir->directory();
    start.copyDirText = CopyDir->text();
    start.height = height() - menuHeight(*this);
    start.openDialogInitialDir = OpenDialog.initialDir;
    start.saveDialogInitialDir = SaveDialog.initialDir;
    start.width = width();
    start.top = y();
    start.left = x();
    start.actSpectrumChecked = actSpectrum->isChecked();
    start.cbSpectrumLogChecked = cbSpectrumLog->isChecked();
    start.measureVisible = actMeasure->isChecked();

    const SettingsStore store = m_settingsStore.value_or(SettingsStore::forApplication());
    const StoredSettings stored = store.read(start);

    // Through the controls, whose signals keep the display state's copy settings in step.
    cbCopy->setChecked(stored.cbCopyChecked);
    CopyDir->setDirectory(stored.copyDirDirectory);
    CopyDir->setText(stored.copyDirText);
    OpenDialog.initialDir = stored.openDialogInitialDir;
    SaveDialog.initialDir = stored.saveDialogInitialDir;
    actSpectrum->setChecked(stored.actSpectrumChecked);
    cbSpectrumLog->setChecked(stored.cbSpectrumLogChecked);
    actMeasure->setChecked(stored.measureVisible);

    // A monitor smaller than the last one must still show the whole window.
    QSize inner(stored.width, stored.height);
    if (const QScreen* shownOn = screen()) {
        const QSize available = shownOn->availableGeometry().size();
        inner = inner.boundedTo(QSize(available.width(), available.height() - menuHeight(*this)));
    }
    resize(inner.width(), inner.height() + menuHeight(*this));
    // Top and Left are read but not applied: the system places the window at every start.

    // A program that starts minimised looks as if it had not started.
    if (stored.windowState == StoredSettings::WindowState::Maximized)
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
    else
        setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
}

void Tmain::storeSettings()
{
    // A maximised window also keeps its normal size, for un-maximising in the next run.
    const QRect normal = normalGeometry().isValid() ? normalGeometry() : geometry();

    StoredSettings values;
    values.cbCopyChecked = cbCopy->isChecked();
    values.copyDirDirectory = CopyDir->directory();
    values.copyDirText = CopyDir->text();
    values.height = normal.height() - menuHeight(*this);
    values.openDialogInitialDir = OpenDialog.initialDir;
    values.saveDialogInitialDir = SaveDialog.initialDir;
    values.actSpectrumChecked = actSpectrum->isChecked();
    values.cbSpectrumLogChecked = cbSpectrumLog->isChecked();
    values.width = normal.width();
    if (isMinimized())
        values.windowState = StoredSettings::WindowState::Minimized;
    else if (isMaximized())
        values.windowState = StoredSettings::WindowState::Maximized;
    values.top = normal.y();
    values.left = normal.x();
    values.measureVisible = actMeasure->isChecked();

    // Nothing is reported: a program folder without write rights loses this run's settings.
    m_settingsStore.value_or(SettingsStore::forApplication()).write(values);
}
