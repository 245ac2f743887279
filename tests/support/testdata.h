#pragma once

#include <QString>

// Folder of golden files and hostile inputs kept beside the tests.
inline QString testDataPath(const QString &relative = QString())
{
    const QString root = qEnvironmentVariable("QUINTARO_TEST_DATA");
    return relative.isEmpty() ? root : root + QLatin1Char('/') + relative;
}
