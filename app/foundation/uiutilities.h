#pragma once

#include <QBrush>
#include <QKeySequence>
#include <QList>
#include <QModelIndex>
#include <QPair>
#include <QRectF>
#include <QString>
#include <QStringList>

class QAction;
class QColor;
class QCommandLineOption;
class QCommandLineParser;
class QMenu;
class QObject;
class QPainter;
class QTabWidget;
class QTableView;
class QWidget;

// Paints the closed shape between an arc on b and the same arc on a; with a
// inside b, a ring segment. Angles in degrees, counter-clockwise from 3 o'clock.
void drawPartialPie(QPainter &painter, QRectF a, QRectF b, double start, double span);

// A 2·size square tile of second with first in its top-left and bottom-right
// quarters.
QBrush createCheckerBrush(int size, const QColor &first, const QColor &second);

// A style sheet that makes a push button a bevelled swatch of the colour.
QString iconButtonStyleSheetForColor(const QColor &color);

// Reads a typed keystroke with the macOS key names (Cmd, Control, Option,
// Num…) as a key sequence.
QKeySequence correctKeySequenceFromString(QString text);

// Expands a leading "~/" to the home directory.
QString expandHomeRelativePath(const QString &path);

// Switches everything in the enclosing dialog (or window) except the widget
// and its ancestors.
void setEnabledForEntireWindowExceptOneWidget(QWidget *widget, bool enabled);

void setupSingleColumnTableViewToStretchColumn(QTableView *view);
void setupDoubleColumnTableViewToStretchLastColumn(QTableView *view);
int widestSizeHintOfColumn(QTableView *view, int column);

// Centres the child over the window and, on the next pass of the event loop,
// attaches it to the window as a child window.
void attachChildWindowToCenterOfWindow(QWidget *window, QWidget *child);
// A frameless window showing the text, centred over and attached to the
// window. The caller owns it.
QWidget *createInfoWindowCenteredAndAttachedToWindow(const QString &text, QWidget *window);

QAction *createActionWithTitleAndShortcut(const QString &title, const QKeySequence &shortcut,
                                          QObject *parent);
// Gives the shortcut to `holder` and takes it from the other entries (null
// entries are passed over), so that one key serves several commands, each
// while its own target has the focus; a null holder leaves the key to the
// focused widget.
void giveShortcutTo(QAction *holder, const QKeySequence &shortcut, const QList<QAction *> &entries);
// The Delete key deletes from a list only while that list has the focus:
// each pair names a list (or the view standing for one) and the entry that
// deletes from it. Elsewhere (a text field, a form's control) the key is the
// focused widget's. The key follows the focus in the window from now on.
void giveDeleteKeyToFocusedList(QWidget *window, const QList<QPair<QWidget *, QAction *>> &lists);
QAction *addItalicizedDisabledAction(QMenu *menu, const QString &text);

// Parent, grandparent and so on, nearest first.
QList<QObject *> ancestors(QObject *object);
// from, from + 1, …, to − 1.
QList<int> range(int from, int to);
QList<QWidget *> allTabWidgets(QTabWidget *tabWidget);
void removeIndexesNotInFirstColumn(QList<QModelIndex> &indexes);
bool containsAnyNonIntegerStrings(const QStringList &strings);
bool anyOptionSet(const QCommandLineParser &parser, const QList<QCommandLineOption *> &options);
