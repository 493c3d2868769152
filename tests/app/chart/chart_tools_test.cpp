// SPDX-License-Identifier: GPL-3.0-or-later
#include <QTest>
class ChartToolsTest : public QObject
{
    Q_OBJECT
};
QObject* makeChartToolsTest()
{
    return new ChartToolsTest;
}
#include "chart_tools_test.moc"
