#pragma once

#include "corefixture.h"
#include "editoractionmanager.h"
#include "menuwindowfactory.h"
#include "nwmenuitem.h"
#include "nwmenuitemaction.h"
#include "qcolorbutton.h"
#include "qmenueditorwindow.h"
#include "qmenueditorwindowform.h"
#include "qmenuinteractivewidget.h"
#include "qobservablecombobox.h"
#include "qtadjustedcombobox.h"
#include "qtadjustedcustomizablecombobox.h"
#include "qtadjustedcustomundodoublespinbox.h"
#include "qtadjustedcustomundolineedit.h"
#include "qtadjustedcustomundospinbox.h"
#include "qtadjustedkeystrokelineedit.h"
#include "qtadjustedpushbutton.h"
#include "qtcustomundoplaintextedit.h"
#include "qtelidedbutton.h"
#include "qtmacrogroupbox.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QRadioButton>
#include <QCoreApplication>
#include <QMenu>
#include <QTest>

#include <memory>

// A running application manager with real projects in a temporary folder,
// drawn menu windows, a scripted user and one menu editor window.
class MenuEditorFixture : public CoreFixture
{
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        static const bool installed = (installMenuWindowFactory(), true);
        Q_UNUSED(installed);
    }

    void TearDown() override
    {
        editor.reset();
        CoreFixture::TearDown();
    }

    // Opens a project with these menus and makes the editor.
    NWProjectSharedPtr openWithEditor(const QStringList &menus, const QList<QStringList> &macros = {})
    {
        NWProjectSharedPtr project = open(QStringLiteral("Studio"), ProjectContents(menus, macros));
        makeEditor();
        return project;
    }

    void makeEditor()
    {
        editor = std::make_unique<QMenuEditorWindow>();
        ui = editor->form();
    }

    // Lets the undo history take the state after its newest step.
    static void settle() { QCoreApplication::processEvents(); }

    EditorActionManager *history() const { return editor->actionManager(); }
    NWMenu *menu(const QString &name) const { return manager->activeProject()->menus().value(name); }
    NWMenu *current() const { return editor->currentMenuObject(); }
    QMenuWindow *windowOf(const QString &name) const
    {
        return manager->activeProject()->getMenuWindow(name);
    }

    // Chooses a menu in a submenu of the button action popup, as the user
    // does.
    void pickMenuTarget(const QString &pickerText, const QString &menuName)
    {
        QMenu *popup = editor->buttonActionPickerMenu();
        emit popup->aboutToShow();
        for (QAction *entry : popup->actions()) {
            if (entry->text() != pickerText || !entry->menu())
                continue;
            emit entry->menu()->aboutToShow();
            for (QAction *target : entry->menu()->actions()) {
                if (target->text() == menuName)
                    target->trigger();
            }
        }
    }

    std::unique_ptr<QMenuEditorWindow> editor;
    Ui_QMenuEditorWindow *ui = nullptr;
};
