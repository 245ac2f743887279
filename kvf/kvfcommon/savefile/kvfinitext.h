#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVector>

// The INI text of QSettings (IniFormat, and NativeFormat on this system; no
// text codec) made in memory, byte for byte as QSettings writes a new file:
// sections and the keys in them in the order of their names, a value of any
// type in QSettings' form of it.

struct KVFIniEntry
{
    QString key;
    QVariant value;
};

// The text of a file with these keys and values; a later entry replaces an
// earlier one of the same key. Keys are taken as QSettings keeps them (no
// empty component: neither "", "/a", "a/" nor "a//b").
QByteArray KVFIniText(const QVector<KVFIniEntry> &entries);
