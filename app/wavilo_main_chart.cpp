// SPDX-License-Identifier: GPL-3.0-or-later
// The chart's handlers: crosshair readouts, the reference line, zoom reset and PNG saving.
#include "wavilo_main.h"

#include "dialog_seam.h"
#include "file_output.h"
#include "texts.h"
#include "wave_chart.h"
#include "wavedata/units.h"

// Puts the point under the crosshair into the display state as text. The index counts the points
// of m_state.trace; one outside it leaves the last readouts standing.
void Tmain::CrossHairDraw(int index)
{
    // The chart forgets its crosshair with every new trace; this guards the rest.
    if (index < 0 || static_cast<std::size_t>(index) >= m_state.trace.size())
        return;
    const wavedata::TracePoint point = m_state.trace[static_cast<std::size_t>(index)];
    m_state.cursorTime = wavedata::WriteNumber(point.x);
    m_state.cursorVolt = wavedata::WriteNumber(point.y);
    // Signed distance from the reference line: a cursor at 2 with the line at 5 reads -3.
    m_state.cursorDelta = wavedata::WriteNumber(point.x - m_state.referenceLine);
    // Labels only: this runs inside the chart's redraw.
    showReadouts();
}

void Tmain::CrossHairAfterMouseUp(int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_state.trace.size())
        return;
    m_state.referenceLine = m_state.trace[static_cast<std::size_t>(index)].x;
    showDisplayState();
}

void Tmain::FormKeyUp(int key, Qt::KeyboardModifiers shift)
{
    // The line moves only with Shift held and a waveform on show, so plain arrow keys stay free
    // for the controls.
    if (m_mode != DisplayMode::Chart || !shift.testFlag(Qt::ShiftModifier))
        return;
    // A reference into the display state, so each case moves the line itself. With a TimeStep of
    // 0.5, Right adds 0.5 and Up adds 5.
    double& position = m_state.referenceLine;
    const double step = m_state.TimeStep;
    switch (key) {
    case Qt::Key_Right:
        position += step;
        break;
    case Qt::Key_Left:
        position -= step;
        break;
    case Qt::Key_PageUp:
    case Qt::Key_Up:
        position += 10 * step;
        break;
    case Qt::Key_PageDown:
    case Qt::Key_Down:
        position -= 10 * step;
        break;
    case Qt::Key_Home:
        position = 0.0;
        break;
    default:
        // Leaves before the redraw, which any other shifted key would otherwise cause on release.
        return;
    }
    showDisplayState();
}

void Tmain::ChartMouseUp(Qt::MouseButton /*button*/, Qt::KeyboardModifiers shift,
                         Qt::MouseButtons buttons, QPoint /*pos*/)
{
    if (shift.testFlag(Qt::ControlModifier) || buttons.testFlag(Qt::MiddleButton))
        Chart->zoomFullExtent();
}

void Tmain::actSaveScreenExecute()
{
    SaveDialog.title = QString::fromUtf8(texts::capsavedlg);
    // Suggests the open file's name with a new ending: /data/A.CSV gives /data/A.png.
    SaveDialog.fileName = withExtension(currentFile(), QStringLiteral(".png"));
    const QString chosen =
        m_dialogs->saveFileName(SaveDialog.title, SaveDialog.fileName, SaveDialog.filter);
    if (!chosen.isEmpty())
        SaveDialog.fileName = chosen;
    // Stands before the cancel check, so a cancelled dialog also leaves the suggested file's
    // folder as the next starting place.
    const QString folder = folderOf(SaveDialog.fileName);
    if (!folder.isEmpty())
        SaveDialog.initialDir = folder;
    if (chosen.isEmpty())
        return;
    QString reason;
    const PictureFormat format = pictureFormatFor(chosen);
    const bool saved = format == PictureFormat::Png
                           ? Chart->savePngFile(chosen, &reason)
                           : writePlotPicture(*Chart, chosen, Chart->size(), format, &reason);
    if (!saved)
        m_dialogs->showError(unableToCreateText(chosen, reason));
}
