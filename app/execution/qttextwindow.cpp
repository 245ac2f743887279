/*
 * Puts a short-lived text bubble on screen above other windows. The constructor does the work: it
 * sets the window attributes, fills and styles the label, lets setSizeAndPosition() fit the bubble
 * to the screen holding its point, starts the closing timer and shows the window. However the
 * bubble is closed, closeEvent() announces it through closed().
 */
#include "qttextwindow.h"

#include "platform.h"
#include "uiconstants.h"

#include "ui_qttextwindow.h"

#include <QCloseEvent>
#include <QScreen>
#include <QApplication>
#include <QTimer>

QtTextWindow::QtTextWindow(QPoint point, const QString &text, QColor textColor, int duration, int width,
                           QWidget *parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui_QtTextWindow>())
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
                   | Qt::NoDropShadowWindowHint);
    setupNonActivatingOverlayWindow(this);

    ui->setupUi(this);
    QLabel *label = ui->label;
    label->setText(text);

    const QColor background = backgroundColorForTextColor(textColor);
    label->setStyleSheet(QStringLiteral("QLabel { background-color: rgba(%1, %2, %3, %4); color: rgb(%5, %6, %7, %8); "
                                        "padding: 8px; }")
                             .arg(background.red())
                             .arg(background.green())
                             .arg(background.blue())
                             .arg(background.alpha())
                             .arg(textColor.red())
                             .arg(textColor.green())
                             .arg(textColor.blue())
                             .arg(textColor.alpha()));
    // Measured only now because the text and the 8 px padding of the style both count in the
    // label's size hint.
    setSizeAndPosition(point, label, width);
    // The bubble is the timer's context object, so destroying it earlier cancels the pending
    // close.
    QTimer::singleShot(duration, this, &QWidget::close);
    show();
}

QtTextWindow::~QtTextWindow() = default;

QColor QtTextWindow::backgroundColorForTextColor(const QColor &textColor)
{
    QColor background = textColor.lightnessF() > 0.65 ? UIConstants::backgroundColorDark
                                                       : UIConstants::backgroundColorLight;
    // Three quarters of the text's own opacity: opaque text (255) gives int(191.25) = 191.
    background.setAlpha(int(textColor.alpha() * 0.75));
    return background;
}

void QtTextWindow::setSizeAndPosition(QPoint point, QLabel *label, int width)
{
    // screenAt() gives null for a point outside every screen; the primary screen then supplies the
    // bounds.
    const QScreen *at = QGuiApplication::screenAt(point);
    const QRect screen = (at ? at : QGuiApplication::primaryScreen())->geometry();
    const QSize hint = label->sizeHint();
    QSize size;
    if (width > 0) {
        size = QSize(width, label->heightForWidth(width));
    } else if (point.x() - screen.left() + hint.width() <= screen.width()) {
        size = hint;
    } else {
        // right() is the last pixel inside the screen, hence the + 1. On a screen spanning 0 to
        // 1919, x = 1700 leaves 220 pixels and the bubble takes that width; x = 1870 leaves 50, so
        // it moves to the left of the point.
        const int room = screen.right() + 1 - point.x();
        if (room < 100) {
            point.setX(point.x() - hint.width());
            label->setAlignment(Qt::AlignRight | Qt::AlignTop);
            size = hint;
        } else {
            size = QSize(room, label->heightForWidth(room));
        }
    }
    if (point.y() - screen.top() + size.height() > screen.height())
        point.setY(screen.top() + screen.height() - size.height());
    setFixedSize(size);
    move(point);
}

void QtTextWindow::closeEvent(QCloseEvent *event)
{
    event->accept();
    emit closed();
}
