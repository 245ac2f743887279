#include "fuzzsupport.h"
#include "fuzztargets.h"

#include "inibytes.h"
#include "inistreamedforms.h"

#include <QDataStream>
#include <QDir>
#include <QSettings>

#include <algorithm>

namespace {

QByteArray streamed(const QVariant &value)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << value;
    return bytes;
}

// Values of one type that compare equal (a null and an empty text among
// them) or, for those unequal to themselves (a NaN inside a point), have the
// same bytes.
bool sameValue(const QVariant &a, const QVariant &b)
{
    return a.userType() == b.userType() && (a == b || streamed(a) == streamed(b));
}

// What QSettings reads from the text; false when it finds it badly formed.
bool readByQSettings(const QByteArray &text, QVector<IniEntry> &entries)
{
    // A new file each time: QSettings keeps files it read by their path.
    static int files = 0;
    const QString path = QDir(scratchFolder()).filePath(QStringLiteral("read-%1.ini").arg(files++));
    if (!writeFile(path, text))
        return false;
    bool wellFormed = false;
    {
        QSettings settings(path, QSettings::IniFormat);
        QStringList keys = settings.allKeys();
        std::sort(keys.begin(), keys.end());
        for (const QString &key : qAsConst(keys))
            entries.append({key, settings.value(key)});
        wellFormed = settings.status() == QSettings::NoError;
    }
    QFile::remove(path);
    return wellFormed;
}

} // namespace

int fuzzIniBytes(const uint8_t *data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char *>(data), int(size));
    if (!iniStreamedFormsAreSafe(iniTextWithoutUnsafeStreamedForms(text, nullptr)))
        fuzzFinding(QStringLiteral("a streamed value that cannot be read safely is left in the text"));
    QVector<IniEntry> ours;
    const IniReading reading = readIniBytes(text, ours);
    if (reading == IniReading::LeftToQSettings)
        return 0;
    QVector<IniEntry> theirs;
    if (reading == IniReading::BadlyFormed) {
        // QSettings is asked only where it reads the streamed values safely.
        if (iniStreamedFormsAreSafe(text) && readByQSettings(text, theirs))
            fuzzFinding(QStringLiteral("refused as badly formed what QSettings reads well"));
        return 0;
    }
    if (!readByQSettings(text, theirs))
        fuzzFinding(QStringLiteral("read in memory what QSettings finds badly formed"));
    if (ours.size() != theirs.size())
        fuzzFinding(QStringLiteral("%1 keys read in memory, %2 by QSettings").arg(ours.size()).arg(theirs.size()));
    for (int i = 0; i < ours.size(); ++i) {
        const IniEntry &mine = ours.at(i);
        const IniEntry &settings = theirs.at(i);
        if (mine.key != settings.key)
            fuzzFinding(QStringLiteral("key %1 read in memory, %2 by QSettings").arg(mine.key, settings.key));
        if (!sameValue(mine.value, settings.value))
            fuzzFinding(QStringLiteral("the value of %1 differs: %2 in memory, %3 by QSettings")
                            .arg(mine.key, mine.value.toString(), settings.value.toString()));
    }
    return 0;
}
