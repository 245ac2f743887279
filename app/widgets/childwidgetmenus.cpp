#include "childwidgetmenus.h"

#include "applicationmanager.h"

#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

void ensureChildWidgetMenusCloseWhenActiveProjectChanges(QWidget *window)
{
    if (!window)
        return;
    // A field of the window being edited (a name typed in a list, say)
    // finishes its edit while the project it belongs to is still active.
    QObject::connect(ApplicationManager::get(), &ApplicationManager::activeProjectAboutToChange, window, [window] {
        QWidget *focus = QApplication::focusWidget();
        if (focus && window->isAncestorOf(focus))
            focus->clearFocus();
    });
    QTimer::singleShot(0, window, [window] {
        ApplicationManager *application = ApplicationManager::get();
        for (QComboBox *comboBox : window->findChildren<QComboBox *>()) {
            // Through the virtual hidePopup, so that observing boxes announce it.
            QObject::connect(application, &ApplicationManager::activeProjectAboutToChange, comboBox,
                             [comboBox] { comboBox->hidePopup(); });
        }
        for (QPushButton *button : window->findChildren<QPushButton *>()) {
            if (QMenu *menu = button->menu())
                QObject::connect(application, &ApplicationManager::activeProjectAboutToChange, menu, &QMenu::hide);
        }
    });
}
