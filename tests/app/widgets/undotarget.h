/*
 * Records what is done to it for a test to compare: property writes go to one list in order, slot
 * calls to another as text with their arguments.
 */
#pragma once

#include <QObject>
#include <QStringList>
#include <QVariant>

// An object whose property and slots record what the undo actions do.
class UndoTarget : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int value READ value WRITE setValue)
public:
    using QObject::QObject;

    int value() const { return m_value; }
    void setValue(int value)
    {
        // Every write is logged, even one that leaves the value as it was; the starting 5 is not.
        m_value = value;
        writes.append(value);
    }

    QList<int> writes;
    QStringList calls;

public slots:
    void none() { calls.append(QStringLiteral("none")); }
    void one(int a) { calls.append(QStringLiteral("one %1").arg(a)); }
    void two(int a, const QString &b) { calls.append(QStringLiteral("two %1 %2").arg(a).arg(b)); }
    void three(int a, int b, int c) { calls.append(QStringLiteral("three %1 %2 %3").arg(a).arg(b).arg(c)); }
    void resetUndoData() { calls.append(QStringLiteral("reset")); }

private:
    int m_value = 5;
};
