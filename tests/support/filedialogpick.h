#pragma once

// Stands in for the user at the next Qt file dialog while it lives: selects
// `pick` and presses the accepting button, or cancels when `pick` is empty.
// A dialog that did not take the pick is closed after three seconds, so no
// test waits on it.

#include <QApplication>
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
            static_cast<QDialog *>(dialog)->accept();   // the accepting button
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
