// Check boxes in the label column of a grid whose text lines up to the right
// with the captions above and below: the box keeps only its indicator and a
// right-aligned label in the same cell shows its text and acts as part of it.

#include "qcheckboxeventfilter.h"

#include "enabledsignaller.h"
#include "qmenueditorwindow.h"
#include "visibilitysignaller.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPalette>

bool QCheckBoxEventFilter::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        break;
    default:
        return false;
    }
    auto *checkBox = static_cast<QObject *>(watched->property("associatedCheckBox").value<void *>());
    auto *label = qobject_cast<QWidget *>(watched);
    if (!checkBox || !label)
        return false;
    auto *mouse = static_cast<QMouseEvent *>(event);
    QRect area = label->geometry();
    if (QWidget *parent = label->parentWidget())
        area.moveTopLeft(parent->mapToGlobal(area.topLeft()));
    if (area.contains(mouse->globalPos())) {
        // Inside the label: a click inside the box's indicator.
        QMouseEvent inside(mouse->type(), QPointF(5, 5), mouse->windowPos(), mouse->screenPos(), mouse->button(),
                           mouse->buttons(), mouse->modifiers(), Qt::MouseEventSynthesizedByApplication);
        inside.setAccepted(false);
        QApplication::sendEvent(checkBox, &inside);
    } else {
        // A copy: made here, it is not marked spontaneous.
        QMouseEvent copy(mouse->type(), mouse->localPos(), mouse->windowPos(), mouse->screenPos(), mouse->button(),
                         mouse->buttons(), mouse->modifiers(), mouse->source());
        QApplication::sendEvent(checkBox, &copy);
    }
    return true;
}

void QMenuEditorWindow::rightAlignLabelOfCheckBoxInGridLayout(QCheckBox *checkBox)
{
    QWidget *parent = checkBox->parentWidget();
    auto *label = new QLabel(checkBox->text(), parent);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    checkBox->setProperty("label", QVariant::fromValue(label));
    if (auto *grid = qobject_cast<QGridLayout *>(parent ? parent->layout() : nullptr)) {
        const int index = grid->indexOf(checkBox);
        if (index >= 0) {
            int row = 0;
            int column = 0;
            int rowSpan = 1;
            int columnSpan = 1;
            grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
            grid->addWidget(label, row, column, rowSpan, columnSpan);
        }
    }
    label->raise();
    // Only the text goes transparent: a style sheet colour would also reach
    // the text role that styles such as Fusion draw the check mark with.
    QPalette palette = checkBox->palette();
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText})
        palette.setColor(role, Qt::transparent);
    checkBox->setPalette(palette);
    label->installEventFilter(checkBoxEventFilter);
    label->setProperty("associatedCheckBox", QVariant::fromValue(static_cast<void *>(checkBox)));
    label->hide();
    checkBox->installEventFilter(
        new EnabledSignaller([label](QWidget *, bool enabled) { label->setEnabled(enabled); }, label));
    checkBox->installEventFilter(
        new VisibilitySignaller([label](QWidget *, bool visible) { label->setVisible(visible); }, label));
}
