#pragma once

#include <QObject>

// Runs the foreground steps of one session's requests in the main thread of
// a windowed program.
class KVFRequestListener : public QObject
{
    Q_OBJECT

public:
    explicit KVFRequestListener(QObject *aMainObject);

    bool event(QEvent *anEvent) override;

    QObject *theMainObject;

public slots:
    void OnAbort();
};
