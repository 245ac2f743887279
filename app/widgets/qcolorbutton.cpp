/*
 * Paints a button with a colour swatch and runs a modal colour dialog when clicked. While the
 * dialog is open, each colour tried passes through setColorWithSignal, so m_color is already
 * changed before the user decides; handleClicked therefore keeps the starting colour for both
 * outcomes. setColor is the silent path that only stores and repaints.
 */
#include "qcolorbutton.h"

#include "periphery.h"
#include "uiutilities.h"

#include <QColorDialog>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>

QColorButton::QColorButton(QWidget *parent)
    : QPushButton(parent)
    , m_checkerBrush(createCheckerBrush(8, QColor(160, 160, 160), Qt::white))
{
    connect(this, &QPushButton::clicked, this, &QColorButton::handleClicked);
}

void QColorButton::setShowAlphaChannel(bool show)
{
    m_showAlphaChannel = show;
}

void QColorButton::setColor(QColor c)
{
    m_color = c;
    update();
}

void QColorButton::setColorWithSignal(QColor c)
{
    setColor(c);
    emit colorChanged();
}

void QColorButton::handleClicked()
{
    const QColor oldColor = m_color;
    emit dialogAboutToShow();
    // The window, and the button with it, may go while the dialog shows.
    const QPointer<QColorButton> self(this);
    const QPointer<QColorDialog> dialog = new QColorDialog(window());
    // Qt's own dialog, which tells each colour tried (a native one may not).
    dialog->setOption(QColorDialog::DontUseNativeDialog);
    dialog->setOption(QColorDialog::ShowAlphaChannel, m_showAlphaChannel);
    dialog->setCurrentColor(m_color);
    // Connected after the starting colour is set, so that setting it does not count as a change by
    // the user.
    connect(dialog, &QColorDialog::currentColorChanged, this, &QColorButton::setColorWithSignal);
    // The position is fixed once the dialog is on screen, and kept so.
    fixColorDialogPositionWhenShown(dialog);
    fixColorPickerPencilView();
    const int result = dialog->exec();
    // exec() runs its own event loop, in which either object can be deleted. After that no member
    // may be touched, hence the local guarded pointer.
    if (!self || !dialog)
        return;
    const QColor selected = dialog->selectedColor();
    // The dialog lives until the event loop deletes it; cut off here, it can no longer change the
    // colour.
    dialog->disconnect(this);
    dialog->deleteLater();
    if (result == QDialog::Accepted) {
        setColor(selected);
        emit colorFinalized(oldColor, selected);
    } else {
        // Editors that previewed the tried colours are told of the old one before they hear of the
        // cancel.
        setColor(oldColor);
        emit colorChanged();
        emit canceled();
    }
}

void QColorButton::paintEvent(QPaintEvent *)
{
    const int w = width();
    const int h = height();
    const bool enabled = isEnabled();
    const int alpha = enabled ? 255 : 127;
    const auto withAlpha = [alpha](int r, int g, int b) { return QColor(r, g, b, alpha); };

    QPainter painter(this);
    QLinearGradient gradient(0, 0, 0, h - 2);
    if (isDown()) {
        gradient.setColorAt(0, withAlpha(128, 128, 128));
        gradient.setColorAt(1, withAlpha(148, 148, 148));
    } else {
        gradient.setColorAt(0, withAlpha(228, 228, 228));
        gradient.setColorAt(1, withAlpha(248, 248, 248));
    }
    painter.setBrush(gradient);
    painter.setPen(withAlpha(175, 175, 175));
    painter.drawRect(0, 0, w - 1, h - 1);

    painter.setBrush(Qt::NoBrush);
    painter.setPen(QColor(0, 0, 0, enabled ? 72 : 36));
    painter.drawRect(5, 5, w - 11, h - 11);

    // Lies just inside the frame: with a width of 40 the frame's outline covers columns 5 to 34
    // and the swatch columns 6 to 33.
    const QRect swatch(6, 6, w - 12, h - 12);
    if (enabled) {
        // The checker goes first so that it shows through a translucent colour.
        painter.fillRect(swatch, m_checkerBrush);
        painter.fillRect(swatch, m_color);
    } else {
        painter.fillRect(swatch, QColor(127, 127, 127, 127));
    }
}
