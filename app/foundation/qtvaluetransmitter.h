#pragma once

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>

// Hands one value over into another thread: connect a signal to a callback
// with a context object, then emit it.
class QtValueTransmitter : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void sendInt(int value);
    void sendDouble(double value);
    void sendBool(bool value);
    void sendString(QString value);
    void sendPoint(QPoint value);
    void sendRect(QRect value);
};
