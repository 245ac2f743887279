#pragma once

#include <QIcon>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>

class DialogCancellation;

// The alert of the message-box action: a modal box at a point of the screen
// that the user answers, or that is cancelled from outside while it shows.
// Main thread only.
class NativeMessageBox : public QObject
{
    Q_OBJECT
public:
    explicit NativeMessageBox(QObject *parent = nullptr);
    ~NativeMessageBox() override;

    // Shows the box centred on `position` (global coordinates) and returns
    // once it is answered; then emits finished. With `offerDontShowAgain`
    // and a key, the user may silence the message, and a silenced message
    // is not shown at all.
    void show(const QString &title, const QString &text, const QIcon &icon, const QString &dontShowAgainKey,
              bool showCancelButton, bool offerDontShowAgain, QPoint position);

public slots:
    // Ends the box while it shows, as "Cancel Macro" would.
    void cancel();

signals:
    // 1 to go on, 0 to cancel the macro.
    void finished(int result);

private:
    QPointer<DialogCancellation> showing;
};
