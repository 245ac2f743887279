/*
 * Sets up the About window and the change history window from their forms and keeps both within
 * the screen and clear of the menu bar.
 */
#include "qtaboutwindow.h"

#include "applicationidentity.h"
#include "platform.h"
#include "windowplacement.h"
#include "windowsetup.h"

#include "ui_qtaboutwindow.h"
#include "ui_qtchangehistorywindow.h"

#include <QUrl>

QString QtAboutWindow::productWebAddress()
{
    return QStringLiteral("https://www.quintaro.com");
}

QtAboutWindow::QtAboutWindow(QWidget *parent)
    : QMainWindow(parent)
    , ui(std::make_unique<Ui_QtAboutWindow>())
{
    ui->setupUi(this);
    keepWithinScreen(this);
    ui->versionLabel->setText(tr("Version %1").arg(QLatin1String(quintaroVersion)));
    // Fixed only after the version text is set, so that the height fits it; the width stays
    // adjustable.
    setFixedHeight(minimumSizeHint().height());

    keepOutFromUnderMenuBar(this);
    connect(ui->okButton, &QPushButton::clicked, this, &QWidget::close);
    connect(ui->label_6, &QLabel::linkActivated, this, [](const QString &link) { openWebPage(QUrl(link)); });
}

// Defined here, where the form class is complete: the header only declares it, and unique_ptr
// needs the full type to delete it.
QtAboutWindow::~QtAboutWindow() = default;

QLabel *QtAboutWindow::versionLabel() const
{
    return ui->versionLabel;
}

QPushButton *QtAboutWindow::okButton() const
{
    return ui->okButton;
}

QtChangeHistoryWindow::QtChangeHistoryWindow(QWidget *parent)
    : QMainWindow(parent)
    , ui(std::make_unique<Ui_QtChangeHistoryWindow>())
{
    ui->setupUi(this);
    keepOutFromUnderMenuBar(this);
    keepWithinScreen(this);
}

QtChangeHistoryWindow::~QtChangeHistoryWindow() = default;

QTextEdit *QtChangeHistoryWindow::textEdit() const
{
    return ui->textEdit;
}
