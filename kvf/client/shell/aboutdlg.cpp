/*
 * Fills an about box in two steps: the constructor sets what the client knows by itself, and
 * FetchResult() adds the server's version and shows the dialog. The request for that version uses
 * the arguments the constructor stored, handed out by ArgsForFetchMore(). Nothing here shows the
 * box before a reply reaches FetchResult().
 */
#include "aboutdlg.h"

#include "kvfargs.h"
#include "kvfhooks.h"

#include <QCoreApplication>
#include <QDate>

namespace {

QString aboutText(const char *text)
{
    return QCoreApplication::translate("AboutDlg", text);
}

} // namespace

AboutDlg::AboutDlg(QWidget *parent, const std::vector<QString> &args)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
    , DBObject(this, QString())
    , theArgs(args)
{
    setupUi(this);
    // Closing deletes the dialog, so it must be created with new and not be used after the close.
    setAttribute(Qt::WA_DeleteOnClose);

    const std::vector<QString> about = KVFGetAboutInfo();
    auto entry = [&about](const char *key) { return KVFArgs::NamedArg(about, QLatin1String(key)); };
    theProduct->setText(entry("product"));
    const QString year = QStringLiteral("%1").arg(QDate::currentDate().year(), 4, 10, QLatin1Char('0'));
    // The holder is the program's company.
    theCopyright->setText(theCopyright->text().arg(entry("copyrightstartyear"), year, OurCompany()));
    theVersionA->setText(aboutText("Client Version %1").arg(entry("clientversion")));
    theIcon->setPixmap(QPixmap(entry("icon")));
    theVersionB->clear();
}

bool AboutDlg::ArgsForFetchMore(std::vector<QString> &anArgs) const
{
    anArgs = theArgs;
    return true;
}

QString AboutDlg::GetObjectName() const
{
    return objectName();
}

void AboutDlg::FetchResult(const std::vector<QString> &, const KVFParsedArgs &aReply)
{
    const QString version = aReply.NamedScalar(QStringLiteral("serverversion"), true);
    // A reply without a version leaves this line of the box empty.
    theVersionB->setText(version.isEmpty() ? QString() : aboutText("Server Version %1").arg(version));
    show();
}

void AboutDlg::languageChange()
{
    retranslateUi(this);
}
