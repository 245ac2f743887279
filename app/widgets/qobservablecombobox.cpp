/*
 * Reports through menuVisibilityChanged when the popup list opens and closes. showPopup sets
 * m_popupShown, and event, once the base class has handled an event, compares that flag with what
 * is visible, so a list closed by another route is reported too.
 */
#include "qobservablecombobox.h"

QObservableComboBox::QObservableComboBox(QWidget *parent)
    : QComboBox(parent)
{
}

bool QObservableComboBox::event(QEvent *event)
{
    const bool result = QComboBox::event(event);
    if (m_popupShown && !menuIsActuallyVisible()) {
        m_popupShown = false;
        emit menuVisibilityChanged(false);
    }
    return result;
}

void QObservableComboBox::showPopup()
{
    QComboBox::showPopup();
    m_popupShown = true;
    emit menuVisibilityChanged(true);
}

void QObservableComboBox::hidePopup()
{
    QComboBox::hidePopup();
    m_popupShown = false;
    emit menuVisibilityChanged(false);
}

bool QObservableComboBox::menuIsActuallyVisible() const
{
    const QList<QWidget *> descendants = findChildren<QWidget *>();
    for (const QWidget *widget : descendants) {
        if (widget->isVisible())
            return true;
    }
    return false;
}
