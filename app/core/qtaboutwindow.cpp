#include "qtaboutwindow.h"

#include "applicationidentity.h"
#include "platform.h"
#include "windowplacement.h"
#include "windowsetup.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

QString QtAboutWindow::productWebAddress()
{
    return QStringLiteral("https://www.quintaro.com");
}

QtAboutWindow::QtAboutWindow(QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("QtAboutWindow"));
    resize(326, 366);
    setWindowTitle(tr("About Quintaro"));
    setStyleSheet(QStringLiteral(
        "QDialog {\n\tbackground-color: qlineargradient(spread:pad, x1:0, y1:0, x2:0, y2:1, stop:0 rgba(255, 255, "
        "255, 255), stop:1 rgba(209, 209, 209, 255));\n}\n*{\n\tcolor: rgb(0,46,91);\n}\n"));
    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("centralwidget"));
    auto *grid = new QGridLayout(central);
    grid->setObjectName(QStringLiteral("gridLayout_3"));

    auto *header = new QVBoxLayout;
    header->setObjectName(QStringLiteral("verticalLayout_2"));
    header->setSpacing(2);
    header->setContentsMargins(0, 0, 0, 0);
    auto *logoRow = new QHBoxLayout;
    logoRow->setObjectName(QStringLiteral("horizontalLayout_2"));
    auto *logo = new QLabel(central);
    logo->setObjectName(QStringLiteral("label"));
    logo->setPixmap(QPixmap(QStringLiteral(":/icons/logo2.png")));
    logo->setScaledContents(true);
    logo->setFixedSize(213, 61);
    logo->setAlignment(Qt::AlignCenter);
    logoRow->addStretch();
    logoRow->addWidget(logo);
    logoRow->addStretch();
    header->addLayout(logoRow);
    auto *tagline = new QLabel(tr("ADVANCED AUTOMATION"), central);
    tagline->setObjectName(QStringLiteral("label_7"));
    tagline->setStyleSheet(QStringLiteral("QLabel { font-size: 18px; }"));
    tagline->setAlignment(Qt::AlignCenter);
    header->addWidget(tagline);
    grid->addLayout(header, 0, 0, 1, 3);

    auto *versionRow = new QHBoxLayout;
    versionRow->setObjectName(QStringLiteral("horizontalLayout"));
    version = new QLabel(central);
    version->setObjectName(QStringLiteral("versionLabel"));
    version->setAlignment(Qt::AlignCenter);
    version->setText(tr("Version %1").arg(QLatin1String(quintaroVersion)));
    versionRow->addWidget(version);
    grid->addLayout(versionRow, 1, 0, 1, 3);

    auto *line = new QFrame(central);
    line->setObjectName(QStringLiteral("line"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    grid->addWidget(line, 3, 0, 1, 3);

    auto *link = new QLabel(central);
    link->setObjectName(QStringLiteral("label_6"));
    link->setTextFormat(Qt::RichText);
    link->setAlignment(Qt::AlignCenter);
    link->setOpenExternalLinks(true);
    link->setText(QStringLiteral("<p><a href=\"%1\"><span style=\"text-decoration: underline; color:#0000ff;\">%1"
                                 "</span></a></p>")
                      .arg(productWebAddress()));
    grid->addWidget(link, 5, 0, 1, 3);

    ok = new QPushButton(tr("OK"), central);
    ok->setObjectName(QStringLiteral("okButton"));
    grid->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum), 7, 0);
    grid->addWidget(ok, 7, 1);
    grid->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum), 7, 2);
    setCentralWidget(central);
    setFixedHeight(minimumSizeHint().height());

    keepOutFromUnderMenuBar(this);
    keepWithinScreen(this);
    connect(ok, &QPushButton::clicked, this, &QWidget::close);
}

namespace {

struct Release
{
    const char *version;
    const char *date;
    QStringList changes;
};

QString changeHistoryHtml()
{
    const QList<Release> releases = {
        {"1.9.1", "14th November 2026",
         {QStringLiteral("Desktop icons keep their place when a display is added or removed."),
          QStringLiteral("The log window keeps the newest 10,000 lines and can save them.")}},
        {"1.9.0", "2nd September 2026",
         {QStringLiteral("Menus of several projects are listed per project in the Menus menu."),
          QStringLiteral("Preferences for the macro editor's system-wide hot keys.")}},
        {"1.0.0", "5th March 2024", {QStringLiteral("First release.")}},
    };
    QString html = QStringLiteral(
        "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\" \"http://www.w3.org/TR/REC-html40/strict.dtd\">\n"
        "<html><head><meta name=\"qrichtext\" content=\"1\" /><style type=\"text/css\">\n"
        "p, li { white-space: pre-wrap; }\n</style></head>"
        "<body style=\" font-family:'.SF NS Text'; font-size:13pt;\">\n");
    for (const Release &release : releases) {
        html += QStringLiteral("<p><span style=\" font-family:'Lucida Grande'; font-size:11pt; font-weight:600;\">"
                               "Version %1 - %2</span></p>\n<ul>")
                    .arg(QLatin1String(release.version), QLatin1String(release.date));
        for (const QString &change : release.changes)
            html += QStringLiteral("<li style=\" font-size:11pt; margin-top:12px; margin-bottom:12px;\">%1</li>")
                        .arg(change.toHtmlEscaped());
        html += QStringLiteral("</ul>\n");
    }
    return html + QStringLiteral("</body></html>");
}

} // namespace

QtChangeHistoryWindow::QtChangeHistoryWindow(QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("QtChangeHistoryWindow"));
    resize(607, 281);
    setWindowTitle(tr("Quintaro Change History"));
    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("centralwidget"));
    auto *layout = new QVBoxLayout(central);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setContentsMargins(0, 0, 0, 0);
    text = new QTextEdit(central);
    text->setObjectName(QStringLiteral("textEdit"));
    text->setReadOnly(true);
    text->setHtml(changeHistoryHtml());
    layout->addWidget(text);
    setCentralWidget(central);
    keepOutFromUnderMenuBar(this);
    keepWithinScreen(this);
}
