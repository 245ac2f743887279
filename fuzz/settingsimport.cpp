#include "fuzzsupport.h"
#include "fuzztargets.h"

#include "tactrelapi.h"

#include <QDir>

// No daemon answers: the file is read whole as far as its lines allow, and
// every clear and write it asks for fails at once.
int fuzzSettingsImport(const uint8_t *data, size_t size)
{
    const QString path = QDir(scratchFolder()).filePath(QStringLiteral("import.txt"));
    if (!writeFile(path, QByteArray(reinterpret_cast<const char *>(data), int(size))))
        return 0;
    NWApiImportSettings(QFile::encodeName(path).constData());
    return 0;
}
