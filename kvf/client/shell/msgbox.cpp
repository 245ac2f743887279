/*
 * Builds and runs the program's modal message and question boxes. The static calls differ mainly
 * in the kind they hand to _Run(), which sets up a box on the stack, shows it to an installed
 * responder and blocks until it closes, answering true if it was accepted. In the names of the
 * questions the capitals mark the default button, so Return answers No in yesNO and Yes in YESno.
 */
#include "msgbox.h"

#include "kvfprogram.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QTimer>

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

} // namespace

MsgBox::MsgBox(QWidget *parent, Qt::WindowFlags)
    : QDialog(parent, kDialogFlags)
{
    setupUi(this);
    setWindowTitle(KVFGetOriginalProgramCaption());
    connect(buttonInfo, &QPushButton::clicked, this, &MsgBox::OnInfo);
    // Stays hidden unless _Run() gets a message with a technical code.
    buttonInfo->hide();
    init();
    // In test mode a box accepts itself half a second later, once exec() runs the event loop, so a
    // question then comes back as true.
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
    // The info abc with code 5 ends the text in abc#5~ and the date on which this source was
    // compiled.
    return boxText("Technical information about this message for tech support use only\n\n") + theTechInfo
        + QLatin1Char('#') + QString::number(theTechCode) + QLatin1Char('~') + QLatin1String(__DATE__);
}

void MsgBox::OnInfo()
{
    // Code 0 keeps the details button hidden in the second box, so details cannot open further
    // details.
    info(this, TechnicalText(), QString(), 0);
}

void MsgBox::languageChange()
{
    // retranslateUi() can put the form's own title back, so the program caption has to be set
    // after it.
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
    // No button of the form is an auto-default: Return answers the default
    // button only, wherever the focus is.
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
    // Comes after the texts are set and the buttons hidden, since both change the space needed.
    box.adjustSize();
    // Called last before exec() blocks, so the responder sees the box with its final texts and
    // buttons.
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
    // Without a GUI the warning is dropped before its text is recorded, so msgboxtesttext keeps
    // its earlier value.
    if (!kvfHasGui)
        return;
    // Recorded before _Run(), which returns only after the box has closed, so the text can be read
    // while the box is open.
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
