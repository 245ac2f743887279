#pragma once

#include <QDialog>

#include <functional>
#include <memory>

class QStackedWidget;
class QTimer;
class Ui_QtAccessibilityDialog;

// Explains how to grant the accessibility permission, watches for it and
// offers to start the program again once it is there.
class QtAccessibilityDialog : public QDialog
{
    Q_OBJECT
public:
    explicit QtAccessibilityDialog(QWidget *parent = nullptr);
    ~QtAccessibilityDialog() override;

    // True when the process has the permission; otherwise the dialog runs
    // and false means the program must end (restarting after an accept).
    static bool checkForAccessibility();
    // How the gate runs the dialog (modally) and arranges the restart;
    // tests replace them.
    static std::function<int(QtAccessibilityDialog *)> &dialogRunner();
    static std::function<void()> &restarter();

    QStackedWidget *pages() const;
    QTimer *pollTimer() const { return timer; }

public slots:
    // One poll: the ready page once the permission is there.
    void checkPermission();
    void on_openSystemPreferencesButton_clicked();
    void on_enableAccessibilityButton_clicked();
    void on_startQuintaroButton_clicked();

private:
    std::unique_ptr<Ui_QtAccessibilityDialog> ui;
    QTimer *timer;
};
