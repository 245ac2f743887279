#include "qtaccessibilitydialog.h"

#include "platform.h"
#include "windowplacement.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QLabel *wrappedLabel(const char *name, const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setWordWrap(true);
    return label;
}

QPushButton *pageButton(const char *name, const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    button->setAutoDefault(false);
    return button;
}

QWidget *page(const char *name, const QList<QWidget *> &rows, QStackedWidget *stack)
{
    auto *widget = new QWidget(stack);
    widget->setObjectName(QLatin1String(name));
    auto *layout = new QGridLayout(widget);
    for (int row = 0; row < rows.size(); ++row) {
        QWidget *child = rows.at(row);
        if (!child)
            continue;
        child->setParent(widget);
        const bool button = qobject_cast<QPushButton *>(child);
        layout->addWidget(child, row, 0, button ? Qt::AlignHCenter : Qt::Alignment());
    }
    stack->addWidget(widget);
    return widget;
}

} // namespace

QtAccessibilityDialog::QtAccessibilityDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("QtAccessibilityDialog"));
    setWindowTitle(tr("Quintaro"));
    resize(442, 361);
    keepWithinScreen(this);
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(layout->contentsMargins().left(), 21, layout->contentsMargins().right(),
                               layout->contentsMargins().bottom());
    auto *logo = new QLabel(this);
    logo->setObjectName(QStringLiteral("label_3"));
    logo->setPixmap(QPixmap(QStringLiteral(":/icons/logo2.png")));
    logo->setScaledContents(true);
    logo->setFixedSize(213, 61);
    auto *tagline = new QLabel(tr("ADVANCED AUTOMATION"), this);
    tagline->setObjectName(QStringLiteral("label_7"));
    tagline->setStyleSheet(QStringLiteral("QLabel { font-size: 18px; }"));
    tagline->setAlignment(Qt::AlignCenter);
    layout->addWidget(logo, 0, Qt::AlignHCenter);
    layout->addSpacing(2);
    layout->addWidget(tagline);
    layout->addSpacing(16);

    stackedWidget = new QStackedWidget(this);
    stackedWidget->setObjectName(QStringLiteral("stackedWidget"));
    QWidget *modern = page(
        "mavericksAndLaterPage",
        {wrappedLabel("label_2",
                      tr("In order to perform the majority of its functions, Quintaro requires permission to control "
                         "your computer using macOS's Accessibility features.\n\nQuintaro can be granted permission "
                         "in the \"Security & Privacy\" System Preferences, on the \"Privacy\" page, and in the "
                         "\"Accessibility\" section."),
                      nullptr),
         pageButton("openSystemPreferencesButton", tr("Open \"Security && Privacy\" System Preferences"), nullptr),
         wrappedLabel("label",
                      tr("Make sure the checkbox next to Quintaro.app is checked. You may have to click the padlock "
                         "icon in the bottom-left corner of the window before you can make any changes."),
                      nullptr)},
        stackedWidget);
    QWidget *legacy = page(
        "mountainLionAndEarlierPage",
        {wrappedLabel("label_4",
                      tr("In order to perform the majority of its functions, Quintaro requires that Mac OS X's "
                         "Accessibility features be enabled. Accessibility allows applications to control your "
                         "system's user interface."),
                      nullptr),
         pageButton("enableAccessibilityButton", tr("Enable Accessibility (Requires Administrator Permissions)"),
                    nullptr)},
        stackedWidget);
    auto *ready = wrappedLabel("label_5", tr("Quintaro is now ready to run!"), nullptr);
    ready->setAlignment(Qt::AlignCenter);
    readyPage =
        page("readyPage", {nullptr, ready, pageButton("startQuintaroButton", tr("Start Using Quintaro"), nullptr)},
             stackedWidget);
    layout->addWidget(stackedWidget);
    stackedWidget->setCurrentWidget(readyPage);
    QMetaObject::connectSlotsByName(this);

    setupAccessibilityDialog(this);
    if (getOSXMinorVersionNumber() > 8) {
        stackedWidget->setCurrentWidget(modern);
    } else {
        stackedWidget->setCurrentWidget(legacy);
        for (QWidget *child : modern->findChildren<QWidget *>())
            child->hide();
    }
    setFixedSize(sizeHint());

    timer = new QTimer(this);
    timer->setInterval(2000);
    connect(timer, &QTimer::timeout, this, &QtAccessibilityDialog::checkPermission);
    timer->start();
}

void QtAccessibilityDialog::checkPermission()
{
    if (!accessibilityAvailable())
        return;
    stackedWidget->setCurrentWidget(readyPage);
    timer->stop();
}

std::function<int(QtAccessibilityDialog *)> &QtAccessibilityDialog::dialogRunner()
{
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
    accept();
}
