#pragma once

// Stands in for the user at the next Qt file dialog while it lives: selects
// `pick` and clicks the accepting button, or cancels when `pick` is empty.
// A dialog that did not take the pick is closed after three seconds, so no
// test waits on it.

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QFileDialog>
#include <QTimer>

#include <gtest/gtest.h>

class FileDialogPick
{
public:
    explicit FileDialogPick(const QString &pick)
    {
        QTimer::singleShot(0, [this, pick] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            acceptText = dialog->labelText(QFileDialog::Accept);
            if (pick.isEmpty()) {
                dialog->reject();
                return;
            }
            dialog->selectFile(pick);
            // The accepting button as the user clicks it: a disabled one
            // does nothing.
            auto *buttons = dialog->findChild<QDialogButtonBox *>();
            QPushButton *accepting = buttons
                ? buttons->button(dialog->acceptMode() == QFileDialog::AcceptSave ? QDialogButtonBox::Save
                                                                                  : QDialogButtonBox::Open)
                : nullptr;
            if (accepting)
                accepting->click();
            else
                static_cast<QDialog *>(dialog)->accept();
        });
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] {
            if (QWidget *still = QApplication::activeModalWidget())
                still->close();
        });
        guard.start(3000);
    }
    FileDialogPick(const FileDialogPick &) = delete;
    FileDialogPick &operator=(const FileDialogPick &) = delete;

    // The text of the dialog's accepting button.
    QString acceptText;

private:
    QTimer guard;
};
