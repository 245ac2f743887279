#pragma once

#include <QFileDialog>
#include <QFont>
#include <QPointF>
#include <QString>

class QAbstractButton;
class QDropEvent;
class QIcon;
class QTabWidget;
class QWidget;

// Workarounds for Qt behaviour on macOS.
namespace QtBugWorkarounds {

// A modal open-file dialog for one existing file; the first selected file,
// or an empty text. A given selectedFilter is preselected, not written back.
QString getOpenFileName(QWidget *parent, const QString &caption, const QString &dir,
                        const QString &filter, QString *selectedFilter,
                        QFileDialog::Options options);

// Gives the button the icon, and while it is held down the icon's Active
// pixmaps as its normal look.
void setButtonPressableIcon(QAbstractButton *button, const QIcon &icon);

// On macOS 11 and later, styles the tab widget's bar like the system's.
void fixTabWidgetAppearanceInBigSur(QTabWidget *tabWidget);

// The system's fixed font when it really is fixed-pitch, else an 11-point
// fixed-pitch family.
QFont fixedWidthSystemFont();

// Sets the tab order of the Designer form file once more on the window that
// its setupUi built. Qt 5's setTabOrder cuts the focus chain in two when it
// moves a widget in between a text editor and the editor's viewport, as a
// form's tab order does when it leads from a tab widget into its pages and
// the last page ends with a text editor; a second pass joins the chain.
void joinFormTabOrder(QWidget *window, const QString &formFile);

} // namespace QtBugWorkarounds

// Overwrites the position carried by a drag or drop event.
void setDragEventPosition(QDropEvent *event, QPointF position);
