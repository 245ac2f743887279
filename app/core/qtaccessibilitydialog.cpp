/*
 * Holds the program at start-up until it has the accessibility permission. checkForAccessibility
 * returns at once when the permission is there; otherwise it runs the dialog, whose timer polls
 * until the ready page can be shown. Accepting the dialog arranges a restart, and the caller gets
 * false either way.
 */
#include "qtaccessibilitydialog.h"

#include "platform.h"
#include "windowplacement.h"

#include "ui_qtaccessibilitydialog.h"

#include <QTimer>

QtAccessibilityDialog::QtAccessibilityDialog(QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui_QtAccessibilityDialog>())
{
    ui->setupUi(this);
    keepWithinScreen(this);
    setupAccessibilityDialog(this);
    if (getOSXMinorVersionNumber() > 8) {
        ui->stackedWidget->setCurrentWidget(ui->mavericksAndLaterPage);
    } else {
        ui->stackedWidget->setCurrentWidget(ui->mountainLionAndEarlierPage);
        // A stacked widget is sized for its largest page, shown or not. Hiding the contents of the
        // unused page keeps it from enlarging the fixed size taken below.
        for (QWidget *child : ui->mavericksAndLaterPage->findChildren<QWidget *>())
            child->hide();
    }
    setFixedSize(sizeHint());

    timer = new QTimer(this);
    // Looks every two seconds; checkPermission stops the timer once the permission is found.
    timer->setInterval(2000);
    connect(timer, &QTimer::timeout, this, &QtAccessibilityDialog::checkPermission);
    timer->start();
}

QtAccessibilityDialog::~QtAccessibilityDialog() = default;

QStackedWidget *QtAccessibilityDialog::pages() const
{
    return ui->stackedWidget;
}

void QtAccessibilityDialog::checkPermission()
{
    if (!accessibilityAvailable())
        return;
    ui->stackedWidget->setCurrentWidget(ui->readyPage);
    timer->stop();
}

std::function<int(QtAccessibilityDialog *)> &QtAccessibilityDialog::dialogRunner()
{
    // Returned by reference, so an assigned replacement stays in force for later calls.
    static std::function<int(QtAccessibilityDialog *)> runner = [](QtAccessibilityDialog *dialog) {
        return dialog->exec();
    };
    return runner;
}

std::function<void()> &QtAccessibilityDialog::restarter()
{
    static std::function<void()> restart = &restartApplicationAfterExit;
    return restart;
}

bool QtAccessibilityDialog::checkForAccessibility()
{
    if (accessibilityAvailable())
        return true;
    auto *dialog = new QtAccessibilityDialog(nullptr);
    // Closing or rejecting the dialog skips the restart.
    if (dialogRunner()(dialog) == QDialog::Accepted)
        restarter()();
    delete dialog;
    return false;
}

void QtAccessibilityDialog::on_openSystemPreferencesButton_clicked()
{
    openAccessibilityPreferences();
}

void QtAccessibilityDialog::on_enableAccessibilityButton_clicked()
{
    enableAccessibilityInterfaceLegacy();
}

void QtAccessibilityDialog::on_startQuintaroButton_clicked()
{
    // Ends the modal run with Accepted, which makes checkForAccessibility call the restarter.
    accept();
}
