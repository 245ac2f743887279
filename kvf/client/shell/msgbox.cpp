#include "msgbox.h"

#include "kvfprogram.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>

bool msgboxtestmode = false;
QString msgboxtesttext;

void (*MsgBox::theResponder)(MsgBox *) = nullptr;

namespace {

const Qt::WindowFlags kDialogFlags =
    Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;

const char *const kInfoImage = ":/images/Info_Bubble_32_n_p.png";
const char *const kHelpImage = ":/images/Help_Bubble_32_n_p.png";

QString boxText(const char *text)
{
    return QCoreApplication::translate("MsgBox", text);
}

QPushButton *dialogButton(QWidget *parent, const char *name, const char *image)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setMinimumSize(90, 28);
    // Return answers the default button only, wherever the focus is.
    button->setAutoDefault(false);
    button->setIcon(QIcon(QLatin1String(image)));
    return button;
}

} // namespace

void Ui::MsgBox::setupUi(QDialog *dialog)
{
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(QStringLiteral("MsgBox"));
    dialog->resize(383, 117);
    dialog->setMinimumSize(0, 0);
    dialog->setModal(true);
    dialog->setStyleSheet(QStringLiteral(
        "QDialog\n{\nbackground-color: qlineargradient(spread:pad, x1:0, y1:1, x2:0, y2:0, stop:0 rgb(159, 159, "
        "159), stop:1 rgba(255, 255, 255, 255));\n}"));
    verticalLayout = new QVBoxLayout(dialog);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(6);
    verticalLayout->setContentsMargins(11, 11, 11, 11);

    hboxLayout = new QHBoxLayout;
    hboxLayout->setObjectName(QStringLiteral("hboxLayout"));
    hboxLayout->setSpacing(20);
    hboxLayout->setContentsMargins(8, 8, 8, 8);
    buttonInfo = new QPushButton(dialog);
    buttonInfo->setObjectName(QStringLiteral("buttonInfo"));
    buttonInfo->setFlat(true);
    buttonInfo->setAutoDefault(false);
    buttonInfo->setIcon(QIcon(QLatin1String(kInfoImage)));
    buttonInfo->setIconSize(QSize(32, 32));
    buttonInfo->setFixedSize(40, 40);
    hboxLayout->addWidget(buttonInfo);
    text = new QLabel(dialog);
    text->setObjectName(QStringLiteral("text"));
    text->setStyleSheet(QStringLiteral("background-color: rgba(0,0,0,0%)"));
    text->setTextFormat(Qt::PlainText);
    text->setAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignVCenter);
    text->setWordWrap(true);
    hboxLayout->addWidget(text, 1);
    verticalLayout->addLayout(hboxLayout);

    textLabel1_2_2 = new QLabel(dialog);
    textLabel1_2_2->setObjectName(QStringLiteral("textLabel1_2_2"));
    textLabel1_2_2->setMaximumSize(30000, 1);
    textLabel1_2_2->setWordWrap(false);
    verticalLayout->addWidget(textLabel1_2_2);

    hboxLayout1 = new QHBoxLayout;
    hboxLayout1->setObjectName(QStringLiteral("hboxLayout1"));
    hboxLayout1->setSpacing(6);
    spacer1 = new QSpacerItem(90, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    hboxLayout1->addItem(spacer1);
    buttonOk = dialogButton(dialog, "buttonOk", ":/images/Green_Checkmark_16_n_p.png");
    hboxLayout1->addWidget(buttonOk);
    spacer2 = new QSpacerItem(30, 18, QSizePolicy::Fixed, QSizePolicy::Minimum);
    hboxLayout1->addItem(spacer2);
    buttonCancel = dialogButton(dialog, "buttonCancel", ":/images/Red_Delete_16_n_p.png");
    hboxLayout1->addWidget(buttonCancel);
    spacer3 = new QSpacerItem(89, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    hboxLayout1->addItem(spacer3);
    verticalLayout->addLayout(hboxLayout1);

    retranslateUi(dialog);
}

void Ui::MsgBox::retranslateUi(QDialog *dialog)
{
    dialog->setWindowTitle(boxText("MISSING"));
    text->setText(QString());
    textLabel1_2_2->setText(QString());
    buttonOk->setText(boxText("OK"));
    buttonOk->setWhatsThis(boxText("Save any changes and close the task dialog"));
    buttonCancel->setText(boxText("Cancel"));
    buttonCancel->setWhatsThis(boxText("Close the task dialog discarding any changes"));
}

MsgBox::MsgBox(QWidget *parent, Qt::WindowFlags)
    : QDialog(parent, kDialogFlags)
{
    setupUi(this);
    setWindowTitle(KVFGetOriginalProgramCaption());
    connect(buttonOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(buttonCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(buttonInfo, &QPushButton::clicked, this, &MsgBox::OnInfo);
    buttonInfo->hide();
    init();
    if (msgboxtestmode)
        QTimer::singleShot(500, this, &MsgBox::OnOK);
}

MsgBox::~MsgBox() = default;

void MsgBox::OnOK()
{
    accept();
}

QString MsgBox::TechnicalText() const
{
    return boxText("Technical information about this message for tech support use only\n\n") + theTechInfo
        + QLatin1Char('#') + QString::number(theTechCode) + QLatin1Char('~') + QLatin1String(__DATE__);
}

void MsgBox::OnInfo()
{
    info(this, TechnicalText(), QString(), 0);
}

void MsgBox::languageChange()
{
    retranslateUi(this);
    setWindowTitle(KVFGetOriginalProgramCaption());
}

bool MsgBox::_Run(QWidget *parent, Kind kind, const QString &text, const QString &techInfo, unsigned long techCode,
                  const QPixmap &icon)
{
    MsgBox box(parent);
    box.theKind = kind;
    box.setWindowTitle(KVFGetOriginalProgramCaption());
    box.text->setText(text);
    const bool question = kind == eOkCancel || kind == eYesNo || kind == eYESno;
    if (!question) {
        box.buttonCancel->hide();
        box.buttonOk->setDefault(true);
        box.theTechInfo = techInfo;
        // Kept as a signed 32-bit number, as the details show it.
        box.theTechCode = qint32(techCode);
        box.buttonInfo->setVisible(techCode != 0);
    }
    if (kind == eOkCancel)
        box.buttonCancel->setDefault(true);
    if (kind == eYesNo || kind == eYESno) {
        box.buttonOk->setText(boxText("Yes"));
        box.buttonCancel->setText(boxText("No"));
        (kind == eYESno ? box.buttonOk : box.buttonCancel)->setDefault(true);
    }
    const bool helpImage = kind == eYesNo || kind == eYESno;
    const QPixmap image = !icon.isNull() ? icon : QPixmap(QLatin1String(helpImage ? kHelpImage : kInfoImage));
    box.buttonInfo->setIcon(QIcon(image));
    box.adjustSize();
    if (theResponder)
        theResponder(&box);
    return box.exec() == QDialog::Accepted;
}

void MsgBox::info(QWidget *parent, const QString &text, const QString &techInfo, unsigned long techCode)
{
    _Run(parent, eInfo, text, techInfo, techCode, QPixmap());
}

void MsgBox::warning(QWidget *parent, const QString &text, const QString &techInfo, unsigned long techCode)
{
    if (!kvfHasGui)
        return;
    msgboxtesttext = text;
    _Run(parent, eWarning, text, techInfo, techCode, QPixmap());
}

bool MsgBox::okCANCEL(QWidget *parent, const QString &text)
{
    return _Run(parent, eOkCancel, text, QString(), 0, QPixmap());
}

bool MsgBox::yesNO(QWidget *parent, const QString &text, const QPixmap &icon)
{
    return _Run(parent, eYesNo, text, QString(), 0, icon);
}

bool MsgBox::YESno(QWidget *parent, const QString &text)
{
    return _Run(parent, eYESno, text, QString(), 0, QPixmap());
}
