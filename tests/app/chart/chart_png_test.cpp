// SPDX-License-Identifier: GPL-3.0-or-later
#include <QTest>
class ChartPngTest : public QObject
{
    Q_OBJECT
};
QObject* makeChartPngTest()
{
    return new ChartPngTest;
}
#include "chart_png_test.moc"
