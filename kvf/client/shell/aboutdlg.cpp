#include "aboutdlg.h"

#include "kvfargs.h"
#include "kvfhooks.h"

#include <QCoreApplication>
#include <QDate>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

QString aboutText(const char *text)
{
    return QCoreApplication::translate("AboutDlg", text);
}

QLabel *plainLabel(QWidget *parent, const char *name)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    QFont font = label->font();
    font.setWeight(QFont::Normal);
    label->setFont(font);
    return label;
}

} // namespace

void Ui::AboutDlg::setupUi(QDialog *dialog)
{
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(QStringLiteral("AboutDlg"));
    dialog->resize(497, 241);
    dialog->setMaximumSize(16777215, 16777215);
    dialog->setStyleSheet(QStringLiteral("QDialog {background-color: rgb(255, 255, 255);}"));
    dialog->setSizeGripEnabled(false);
    dialog->setModal(true);
    verticalLayout = new QVBoxLayout(dialog);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(6);
    verticalLayout->setContentsMargins(11, 11, 11, 11);

    gridLayout = new QGridLayout;
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setSpacing(6);
    theProduct = new QLabel(dialog);
    theProduct->setObjectName(QStringLiteral("theProduct"));
    QFont productFont(QStringLiteral("Georgia"), 31);
    productFont.setBold(true);
    productFont.setItalic(true);
    theProduct->setFont(productFont);
    theProduct->setStyleSheet(QStringLiteral("color: rgb(152, 167, 184);\n"));
    theProduct->setWordWrap(false);
    gridLayout->addWidget(theProduct, 0, 0);
    spacer1 = new QSpacerItem(20, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    gridLayout->addItem(spacer1, 0, 1);
    theIcon = new QLabel(dialog);
    theIcon->setObjectName(QStringLiteral("theIcon"));
    theIcon->setPixmap(QPixmap(QStringLiteral(":/images/Window_32_n_p.png")));
    theIcon->setAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignBottom);
    gridLayout->addWidget(theIcon, 0, 2, 3, 1);
    spacer2 = new QSpacerItem(20, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    gridLayout->addItem(spacer2, 0, 3);
    spacer3 = new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Fixed);
    gridLayout->addItem(spacer3, 1, 0);
    theCopyright = plainLabel(dialog, "theCopyright");
    gridLayout->addWidget(theCopyright, 2, 0);
    theVersionA = plainLabel(dialog, "theVersionA");
    gridLayout->addWidget(theVersionA, 3, 0);
    theVersionB = plainLabel(dialog, "theVersionB");
    gridLayout->addWidget(theVersionB, 4, 0);
    verticalLayout->addLayout(gridLayout);

    spacer4 = new QSpacerItem(20, 20, QSizePolicy::Minimum, QSizePolicy::Expanding);
    verticalLayout->addItem(spacer4);
    label = new QLabel(dialog);
    label->setObjectName(QStringLiteral("label"));
    label->setMaximumHeight(1);
    label->setStyleSheet(QStringLiteral("QLabel {background-color: rgb(74,122,201);}"));
    verticalLayout->addWidget(label);

    hboxLayout = new QHBoxLayout;
    hboxLayout->setObjectName(QStringLiteral("hboxLayout"));
    hboxLayout->setSpacing(6);
    spacer5 = new QSpacerItem(20, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    hboxLayout->addItem(spacer5);
    buttonOk = new QPushButton(dialog);
    buttonOk->setObjectName(QStringLiteral("buttonOk"));
    buttonOk->setDefault(true);
    hboxLayout->addWidget(buttonOk);
    verticalLayout->addLayout(hboxLayout);

    QObject::connect(buttonOk, &QPushButton::clicked, dialog, &QDialog::accept);
    retranslateUi(dialog);
}

void Ui::AboutDlg::retranslateUi(QDialog *dialog)
{
    dialog->setWindowTitle(aboutText("About"));
    theProduct->setText(aboutText("Product"));
    theCopyright->setText(aboutText("Copyright \u00a9 %3 %1-%2"));
    theVersionA->setText(aboutText("Copyright \u00a9 %1-%2"));
    theVersionB->setText(aboutText("Copyright \u00a9 %1-%2"));
    buttonOk->setText(aboutText("OK"));
    buttonOk->setWhatsThis(aboutText("Save any changes and close the task dialog"));
    buttonOk->setProperty("accelerator", aboutText("Return"));
}

AboutDlg::AboutDlg(QWidget *parent, const std::vector<QString> &args)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
    , DBObject(this, QString())
    , theArgs(args)
{
    setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setMinimumSize(size());
    setMaximumSize(size());
    setSizeGripEnabled(false);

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
    theVersionB->setText(version.isEmpty() ? QString() : aboutText("Server Version %1").arg(version));
    show();
}

void AboutDlg::languageChange()
{
    retranslateUi(this);
}
