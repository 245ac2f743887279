#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

// Reader of property lists as bundles carry them: the XML form (Info.plist)
// and the old text form of localisation tables ("key" = "value";).
// Dictionaries become QVariantMap, arrays QVariantList; an unreadable file
// gives an invalid variant.
namespace PropertyList {
QVariant readFile(const QString &path);
QVariant parse(const QByteArray &data);
}
