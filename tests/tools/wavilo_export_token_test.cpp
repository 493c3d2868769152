// SPDX-License-Identifier: GPL-3.0-or-later
// A bad token's quote in what wavilo-export prints: its readable text and its JSON show the
// same visible form, and no byte of the file reaches the terminal as a control character.
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <cctype>
#include <gtest/gtest.h>
#include <ios>
#include <ostream>
#include <string>

#include "../quoted_tokens.h"
#include "export_run.h"

// GoogleTest's name for a row in its messages, not the bytes of the struct.
void PrintTo(const QuotedToken& row, std::ostream* out)
{
    *out << row.name;
}

namespace {

class ExportQuotedToken : public testing::TestWithParam<QuotedToken>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        QFile file(QDir(m_folder.path()).filePath(QStringLiteral("BAD.CSV")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        const std::string bytes = fileWithBadValue(GetParam().token);
        ASSERT_EQ(file.write(bytes.data(), qint64(bytes.size())), qint64(bytes.size()));
    }
    QString folder() const { return m_folder.path(); }

private:
    QTemporaryDir m_folder;
};

TEST_P(ExportQuotedToken, TextAndJsonShowTheVisibleForm)
{
    const std::string message = invalidFloatMessage(GetParam().shown);

    const ExportRun text = runExport({QStringLiteral("BAD.CSV")}, folder());
    ASSERT_FALSE(text.crashed);
    EXPECT_EQ(text.exitCode, 1);
    EXPECT_EQ(text.err.toStdString(), "wavilo-export: BAD.CSV: " + message + "\n");
    // Valid UTF-8 with no control character but the line breaks.
    const QByteArray printed = text.out + text.err;
    const QString decoded = QString::fromUtf8(printed);
    EXPECT_EQ(decoded.toUtf8(), printed);
    for (const QChar c : decoded) {
        const char16_t u = c.unicode();
        EXPECT_TRUE(u == '\n' || (u >= 0x20 && u != 0x7F && (u < 0x80 || u > 0x9F)))
            << "U+" << std::hex << int(u) << " printed";
    }

    const ExportRun json =
        runExport({QStringLiteral("--json"), QStringLiteral("BAD.CSV")}, folder());
    ASSERT_FALSE(json.crashed);
    ASSERT_EQ(json.objects.size(), 1u);
    EXPECT_EQ(json.objects.front().value(QLatin1String("error")).toString().toStdString(), message);
}

INSTANTIATE_TEST_SUITE_P(Tokens, ExportQuotedToken, testing::ValuesIn(quotedTokens()),
                         [](const testing::TestParamInfo<QuotedToken>& info) {
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

} // namespace
