#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVector>

// The INI text of QSettings (IniFormat, and NativeFormat on this system; no
// text codec) made in memory, byte for byte as QSettings writes a new file:
// sections and the keys in them in the order of their names, a value of any
// type in QSettings' form of it.

// A value kept as the text that a file holds for it (what follows "=" on
// its line), written back as it stands: a reader may keep what is costly to
// decode (a streamed image) until something asks for it. The text must be
// one line of INI text that QSettings reads.
struct KVFIniValueText
{
    QByteArray text;
};
Q_DECLARE_METATYPE(KVFIniValueText)

struct KVFIniEntry
{
    QString key;
    QVariant value;
};

// The text of a file with these keys and values; a later entry replaces an
// earlier one of the same key. Keys are taken as QSettings keeps them (no
// empty component: neither "", "/a", "a/" nor "a//b").
QByteArray KVFIniText(const QVector<KVFIniEntry> &entries);
