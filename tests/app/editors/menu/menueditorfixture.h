#pragma once

#include "corefixture.h"
#include "editoractionmanager.h"
#include "editoractionmanagercollection.h"
#include "entityfiles.h"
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

#include <QColorDialog>
#include <QTimer>

#include <functional>
#include <memory>

inline QStringList comboTexts(const QComboBox *box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts.append(box->itemText(i));
    return texts;
}

// Picks an entry as the user does, by index and by the signals the form's
// slots take.
inline void activate(QComboBox *box, int index)
{
    box->setCurrentIndex(index);
    emit box->activated(index);
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    emit box->activated(box->itemText(index));
    QT_WARNING_POP
}

inline int shapeIndex(const Ui_QMenuEditorWindow *ui, int shape)
{
    return ui->menuShapeComboBox->findData(shape, Qt::UserRole + 1);
}

// Runs `answer` on the next modal dialog of class `Dialog` once it shows.
template<class Dialog>
void whenDialogShows(const std::function<void(Dialog *)> &answer)
{
    QTimer::singleShot(0, [answer] {
        auto *dialog = qobject_cast<Dialog *>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog) << "no dialog showed";
        answer(dialog);
    });
}

// Answers the colour dialog of a swatch: tries the colours, then accepts or
// cancels.
inline void answerColorDialog(const QList<QColor> &tries, bool accept)
{
    whenDialogShows<QColorDialog>([tries, accept](QColorDialog *dialog) {
        for (const QColor &color : tries)
            dialog->setCurrentColor(color);
        if (accept)
            dialog->accept();
        else
            dialog->reject();
    });
}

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
    // The undo history of a project that need not be the active one.
    EditorActionManager *historyOf(const NWProjectSharedPtr &project) const
    {
        return editor->actionManagerCollection()->managerForProject(project.data());
    }
    // Closes the project as a request does that comes while a dialog shows:
    // it is gone when the dialog's event loop next turns.
    void closeWhileADialogShows(const NWProjectWeakPtr &project)
    {
        manager->closeProject(project, {});
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(project.isNull());
    }
    // The whole model of a project, to compare before and after.
    static QByteArray contentOf(const NWProjectSharedPtr &project)
    {
        QByteArray bytes;
        EXPECT_EQ(serializeQuintaroObjectToByteArray(project.data(), bytes), NoError);
        return bytes;
    }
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
