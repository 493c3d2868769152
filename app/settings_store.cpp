// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings_store.h"

#include "atomic_save.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <optional>
#include <utility>

// File layout: each stored property "Control.Property" is the attribute Property of the
// element Control below <main>; the window's own properties are attributes of <main>.
//   <CONFIG><main Width="702" Height="490" WindowState="wsNormal" Top="0" Left="0">
//     <cbCopy Checked="False"/> <CopyDir Directory="" Text=""/>
//     <OpenDialog InitialDir=""/> <SaveDialog InitialDir=""/>
//     <actSpectrum Checked="False"/> <cbSpectrumLog Checked="False"/>
//     <dockMeasure Visible="False"/></main></CONFIG>

namespace {

constexpr auto rootElement = "CONFIG";
constexpr auto windowElement = "main";

// A settings file is a few hundred bytes; anything far larger is not ours.
constexpr qint64 maxFileSize = 1 << 20;

// Window sizes beyond this are damage, not a monitor.
constexpr int maxWindowSize = 65535;

using Attributes = QHash<QString, QString>;

// Attributes of <main> under the empty name, those of each child under its element name.
std::optional<QHash<QString, Attributes>> parseFile(const QByteArray& bytes)
{
    QXmlStreamReader xml(bytes);
    // Empty input, or a root element with another name, ends here without a result.
    if (!xml.readNextStartElement() || xml.name() != QLatin1String(rootElement))
        return std::nullopt;

    QHash<QString, Attributes> elements;
    bool windowSeen = false;
    while (xml.readNextStartElement()) {
        // Only the first <main> counts. Any other element at this level, a second <main> included,
        // is skipped with all its content, which leaves the reader at its end tag, ready for the
        // next sibling.
        if (xml.name() != QLatin1String(windowElement) || windowSeen) {
            xml.skipCurrentElement();
            continue;
        }
        windowSeen = true;
        // Takes the attributes of the start tag the reader stands on, so it has to run before the
        // reader moves on.
        auto collect = [&xml](Attributes& into) {
            for (const QXmlStreamAttribute& attribute : xml.attributes())
                into.insert(attribute.name().toString(), attribute.value().toString());
        };
        collect(elements[QString()]);
        while (xml.readNextStartElement()) {
            const QString control = xml.name().toString();
            // The first element of a name wins: with two <cbCopy> elements, the second one's
            // attributes are ignored.
            if (!elements.contains(control))
                collect(elements[control]);
            // Needed for repeated elements too: it moves to the end tag, so the loop sees only
            // direct children of <main> and stops at </main>.
            xml.skipCurrentElement();
        }
    }
    // Read to the end so that a truncated file is noticed as such.
    while (!xml.atEnd())
        xml.readNext();
    // An XML error anywhere discards everything, even attributes collected before it; a file cut
    // off after <cbCopy> yields no settings rather than half of them.
    if (xml.hasError() || !windowSeen)
        return std::nullopt;
    return elements;
}

// Looks up stored values by element and attribute name. The read methods write to `into` only when
// a usable value was found, so the caller presets it with the value to keep. The map is held by
// reference and must outlive the reader.
class PropertyReader
{
public:
    explicit PropertyReader(const QHash<QString, Attributes>& elements) : m_elements(elements) {}

    // Tells a missing attribute from an empty one: the first gives nullopt, the second an empty
    // string, which readText() takes over like any other value.
    std::optional<QString> text(const QString& control, const QString& property) const
    {
        const auto element = m_elements.constFind(control);
        if (element == m_elements.cend())
            return std::nullopt;
        const auto value = element->constFind(property);
        if (value == element->cend())
            return std::nullopt;
        return *value;
    }

    void readText(const QString& control, const QString& property, QString& into) const
    {
        if (const auto value = text(control, property))
            into = *value;
    }

    // The case of the letters does not matter, so "true" counts as "True". Anything else, such as
    // "1" or "yes", leaves `into` as it was.
    void readBool(const QString& control, const QString& property, bool& into) const
    {
        const auto value = text(control, property);
        if (!value)
            return;
        if (value->compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
            into = true;
        else if (value->compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
            into = false;
    }

    // Reads only the attributes of <main>, which are stored under the empty name. Both bounds are
    // inclusive, and a value outside them is dropped, not clamped: with 1 to 65535, "702" is
    // taken, while "0", "70000" and "wide" keep the old number.
    void readInt(const QString& property, int minimum, int maximum, int& into) const
    {
        const auto value = text(QString(), property);
        if (!value)
            return;
        bool ok = false;
        const int number = value->toInt(&ok);
        if (ok && number >= minimum && number <= maximum)
            into = number;
    }

private:
    const QHash<QString, Attributes>& m_elements;
};

// read() and write() both go through this table, so a state's name is the same in both directions.
constexpr std::pair<StoredSettings::WindowState, const char*> windowStateNames[] = {
    {StoredSettings::WindowState::Normal, "wsNormal"},
    {StoredSettings::WindowState::Minimized, "wsMinimized"},
    {StoredSettings::WindowState::Maximized, "wsMaximized"},
};

QString boolText(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

// XML 1.0 has no way to write most control characters, and QXmlStreamWriter fails the
// whole document on one. A folder name may hold them.
bool isXmlText(const QString& text)
{
    // Works on whole code points: U+1F600 is two surrogates in the QString, each outside the
    // ranges below, but one allowed character here. An escape character (0x1B) makes the text
    // unfit.
    for (const char32_t c : text.toUcs4()) {
        const bool allowed = c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
                             (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
        if (!allowed)
            return false;
    }
    return true;
}

// Leaves a value out that XML can't hold, so that it alone keeps its start value next time.
void writeTextAttribute(QXmlStreamWriter& xml, const QString& name, const QString& value)
{
    if (isXmlText(value))
        xml.writeAttribute(name, value);
}

} // namespace

SettingsStore::SettingsStore(const QString& programPath, const QString& fallbackFolder,
                             FolderCheck programFolderWritable)
{
    const QFileInfo program(programPath);
    const QString folder = program.absolutePath();
    const QString name = fileNameFor(programPath);
    m_filePath = programFolderWritable(folder) ? QDir(folder).filePath(name)
                                               : QDir(fallbackFolder).filePath(name);
}

// Needs an existing QCoreApplication, since Qt takes the program's path from it. Its organisation
// and application names also shape the configuration folder, so they have to be set before this
// call.
SettingsStore SettingsStore::forApplication()
{
    return SettingsStore(QCoreApplication::applicationFilePath(),
                         QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation));
}

QString SettingsStore::fileNameFor(const QString& programPath)
{
    // completeBaseName() cuts only at the last dot: "wavilo.exe" gives "wavilo.xml", and
    // "wavilo-1.2.exe" gives "wavilo-1.2.xml".
    return QFileInfo(programPath).completeBaseName() + QStringLiteral(".xml");
}

bool SettingsStore::isPortableFolder(const QString& folder)
{
    const QFileInfo info(folder);
    if (!info.isDir() || !info.isWritable())
        return false;
    // Root may write anywhere, but a file beside /usr/bin/wavilo would belong to no package.
    const QString canonical = info.canonicalFilePath();
    // The canonical path has its symbolic links resolved, so a link elsewhere that leads to
    // /usr/bin is refused as well.
    for (const char* system : {"/usr", "/bin", "/sbin"}) {
        const QLatin1String prefix(system);
        // The added slash keeps the match to whole folder names: /usr/local/bin is refused, /usr2
        // is not.
        if (canonical == prefix || canonical.startsWith(prefix + QLatin1Char('/')))
            return false;
    }
    return true;
}

StoredSettings SettingsStore::read(const StoredSettings& startValues) const
{
    QFile file(m_filePath);
    // The size is checked before anything is read. A file of exactly 1048576 bytes still passes,
    // and the read below takes up to that many, so an accepted file is not cut short.
    if (!file.open(QIODevice::ReadOnly) || file.size() > maxFileSize)
        return startValues;
    const auto elements = parseFile(file.read(maxFileSize));
    if (!elements)
        return startValues;

    // Starts from the caller's values and overwrites them one by one, so a missing or unusable
    // entry costs only itself. This differs from the returns above, where the whole file is given
    // up.
    StoredSettings values = startValues;
    const PropertyReader stored(*elements);
    stored.readBool(QStringLiteral("cbCopy"), QStringLiteral("Checked"), values.cbCopyChecked);
    stored.readText(QStringLiteral("CopyDir"), QStringLiteral("Directory"),
                    values.copyDirDirectory);
    stored.readText(QStringLiteral("CopyDir"), QStringLiteral("Text"), values.copyDirText);
    stored.readInt(QStringLiteral("Height"), 1, maxWindowSize, values.height);
    stored.readText(QStringLiteral("OpenDialog"), QStringLiteral("InitialDir"),
                    values.openDialogInitialDir);
    stored.readText(QStringLiteral("SaveDialog"), QStringLiteral("InitialDir"),
                    values.saveDialogInitialDir);
    stored.readInt(QStringLiteral("Width"), 1, maxWindowSize, values.width);
    if (const auto state = stored.text(QString(), QStringLiteral("WindowState"))) {
        // The name has to match exactly, case included, unlike the booleans; an unknown one keeps
        // the start value.
        for (const auto& [windowState, name] : windowStateNames) {
            if (*state == QLatin1String(name))
                values.windowState = windowState;
        }
    }
    // Positions may be negative, since a monitor left of or above the primary one has such
    // coordinates. Height and width start at 1 instead.
    stored.readInt(QStringLiteral("Top"), -maxWindowSize, maxWindowSize, values.top);
    stored.readInt(QStringLiteral("Left"), -maxWindowSize, maxWindowSize, values.left);
    stored.readBool(QStringLiteral("actSpectrum"), QStringLiteral("Checked"),
                    values.actSpectrumChecked);
    stored.readBool(QStringLiteral("cbSpectrumLog"), QStringLiteral("Checked"),
                    values.cbSpectrumLogChecked);
    stored.readBool(QStringLiteral("dockMeasure"), QStringLiteral("Visible"),
                    values.measureVisible);
    return values;
}

// Builds the whole document in memory and touches the settings file only at the end. False means
// that the folder, the XML or the saving failed.
bool SettingsStore::write(const StoredSettings& values) const
{
    const QFileInfo target(m_filePath);
    // The configuration folder may not exist yet on a first run; mkpath() also succeeds when it is
    // already there.
    if (!QDir().mkpath(target.absolutePath()))
        return false;

    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QLatin1String(rootElement));
    xml.writeStartElement(QLatin1String(windowElement));
    xml.writeAttribute(QStringLiteral("Height"), QString::number(values.height));
    xml.writeAttribute(QStringLiteral("Width"), QString::number(values.width));
    // A state without an entry in the table writes no attribute, and read() then keeps its start
    // value.
    for (const auto& [windowState, name] : windowStateNames) {
        if (windowState == values.windowState)
            xml.writeAttribute(QStringLiteral("WindowState"), QLatin1String(name));
    }
    xml.writeAttribute(QStringLiteral("Top"), QString::number(values.top));
    xml.writeAttribute(QStringLiteral("Left"), QString::number(values.left));

    // The element and attribute names from here on have to stay the same as those in read(); a
    // name changed on one side only makes that setting fall back to its start value without any
    // error.
    xml.writeStartElement(QStringLiteral("cbCopy"));
    xml.writeAttribute(QStringLiteral("Checked"), boolText(values.cbCopyChecked));
    xml.writeEndElement();
    xml.writeStartElement(QStringLiteral("CopyDir"));
    // Free text goes through the check, because one forbidden character would put the writer into
    // its error state and lose the other settings too. Numbers and booleans can't contain one.
    writeTextAttribute(xml, QStringLiteral("Directory"), values.copyDirDirectory);
    writeTextAttribute(xml, QStringLiteral("Text"), values.copyDirText);
    xml.writeEndElement();
    xml.writeStartElement(QStringLiteral("OpenDialog"));
    writeTextAttribute(xml, QStringLiteral("InitialDir"), values.openDialogInitialDir);
    xml.writeEndElement();
    xml.writeStartElement(QStringLiteral("SaveDialog"));
    writeTextAttribute(xml, QStringLiteral("InitialDir"), values.saveDialogInitialDir);
    xml.writeEndElement();
    xml.writeStartElement(QStringLiteral("actSpectrum"));
    xml.writeAttribute(QStringLiteral("Checked"), boolText(values.actSpectrumChecked));
    xml.writeEndElement();
    xml.writeStartElement(QStringLiteral("cbSpectrumLog"));
    xml.writeAttribute(QStringLiteral("Checked"), boolText(values.cbSpectrumLogChecked));
    xml.writeEndElement();
    xml.writeStartElement(QStringLiteral("dockMeasure"));
    xml.writeAttribute(QStringLiteral("Visible"), boolText(values.measureVisible));
    xml.writeEndElement();

    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    // Checked before saving, so that a document the writer could not complete does not replace the
    // settings already on disk.
    if (xml.hasError())
        return false;

    return saveAtomically(m_filePath, bytes, nullptr);
}
