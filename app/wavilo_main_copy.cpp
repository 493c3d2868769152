// SPDX-License-Identifier: GPL-3.0-or-later
// Probe attenuation and the copy panel.
#include "wavilo_main.h"

#include <QAction>
#include <QButtonGroup>

#include "directory_edit.h"
#include "native_name.h"

void Tmain::rgTeilerSelectionChanged()
{
    if (!m_state.attenuationSelectable)
        return;
    int factor = 0;
    switch (rgTeilerButtons->checkedId()) {
    case 0:
        factor = 1;
        break;
    case 1:
        factor = 10;
        break;
    case 2:
        factor = 100;
        break;
    default:
        return;
    }
    ViewBefore before = viewNow();
    loadWaveform(currentFile(), factor, before);
}

void Tmain::teilerEntryClicked(int entry)
{
    // A click on the entry already selected is no change of entry.
    if (entry == m_teilerEntry)
        return;
    m_teilerEntry = entry;
    rgTeilerSelectionChanged();
}

void Tmain::mnCopyClick()
{
    m_state.copyPanelVisible = true;
    showDisplayState();
}

void Tmain::btnOKClick()
{
    CloseCopyPanel();
}

void Tmain::FormActivate()
{
    CloseCopyPanel();
}

void Tmain::CloseCopyPanel()
{
    mnCopy->setIcon(ImageList.value(m_state.copySwitch ? 10 : 8));
    m_state.copyPanelVisible = false;
    showDisplayState();
}

void Tmain::copySwitchToggled(bool on)
{
    m_state.copySwitch = on;
}

void Tmain::copyFolderChanged(const QString& folder)
{
    // The folder's own bytes, which the copy is written into.
    m_state.copyFolder = nativename::toNative(folder).toStdString();
}

void Tmain::folderPickerOpening()
{
    m_folderPickerOpen = true;
}

void Tmain::folderPickerClosed()
{
    m_folderPickerOpen = false;
    // Closing the picker gives the activation back to this window, later or already: a
    // later one must not close the panel the folder was picked from.
    m_skipActivation = !isActiveWindow();
}
