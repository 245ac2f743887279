#pragma once

#include "dialogresponder.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// Installs a responder that answers every dialog with OK.
void answerDialogs();
// A private folder that lives as long as the process.
QString scratchFolder();
bool writeFile(const QString &path, const QByteArray &bytes);
