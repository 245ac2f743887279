#pragma once

#include "nwprojectentity.h"
#include "nwserializablestructure.h"

#include <QDebug>
#include <QStringList>

class NWAbstractLibraryItem;

// Where a reference to `path` points once the library item at `oldPath` has
// moved or been renamed to `newPath`: true, with `moved` set, when `path` is
// that item or lies below it. An empty `oldPath` holds nothing.
bool libraryPathAfterMove(const QStringList &path, const QStringList &oldPath,
                          const QStringList &newPath, QStringList *moved);
class NWActionDirectory;

// A list of library items of any kind (folders and macros).
class NWAbstractLibraryItemList : public NWSerializableSequence<QList<NWAbstractLibraryItem *>>
{
    Q_GADGET
    Q_CLASSINFO("__NWSerializableStructure", "")
public:
    using NWSerializableSequence<QList<NWAbstractLibraryItem *>>::NWSerializableSequence;
    NWAbstractLibraryItemList() = default;
    virtual ~NWAbstractLibraryItemList();
    Q_INVOKABLE bool isSequentialStructure() const override;
};
Q_DECLARE_METATYPE(NWAbstractLibraryItemList)

// An item of a macro library: a folder or a macro. Its library path is the
// root's name ("@builtin", "@global", "@project", or "@root" in a file of
// exported macros), the names of the folders on the way and its own name.
// Renames and moves are reported upwards so that stored paths can follow.
class NWAbstractLibraryItem : public NWProjectEntity
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit NWAbstractLibraryItem(QObject *parent = nullptr);
    Q_INVOKABLE explicit NWAbstractLibraryItem(const QString &inName, QObject *parent = nullptr);
    Q_INVOKABLE NWAbstractLibraryItem(const QString &inName, const QString &inDisplayName,
                                      QObject *parent = nullptr);

    // The name made safe for a file name.
    virtual QString fileName() const;
    virtual QString name() const;
    // Stores the name without line feeds and reports the path change to
    // every folder above, also when the name did not change.
    void setName(const QString &newName);

    // The library title of a root; the name for every other item.
    QString displayName() const;
    void setDisplayName(const QString &newDisplayName);

    NWActionDirectory *parentDirectory() const;
    // Moves the item; the old folders above it are told of the path change.
    void setParentDirectory(NWActionDirectory *folder);
    bool hasNoParent() const;
    bool isDirectory() const;
    NWAbstractLibraryItem *root() const;

    // Empty for a macro outside any folder.
    QStringList fullPath() const;
    QStringList displayPath() const;

    // Emits descendantLibraryItemPathChanged on this item and every library
    // item above it.
    void notifyDescendantLibraryItemPathChanged(const QStringList &oldPath,
                                                const QStringList &newPath) const;

    // A stored path with every resolvable prefix shown by its item's display
    // name.
    static QStringList displayPath(const QStringList &path, const NWProjectSharedPtr &project);
    // "\" and "/" escaped with a backslash, elements joined with "/".
    static QString pathToEscapedString(const QStringList &path);
    static QStringList escapedPathStringToUnescapedList(const QString &text);

signals:
    void nameChanged();
    void nameChangedToValue(const QString &oldValue, const QString &newValue);
    void descendantLibraryItemPathChanged(const QStringList &oldPath, const QStringList &newPath) const;

protected:
    QString m_name;

private:
    NWAbstractLibraryItem *parentLibraryItem() const;
    QStringList pathOf(QString (NWAbstractLibraryItem::*component)() const) const;

    QString m_displayName;
};

QDebug operator<<(QDebug debug, const NWAbstractLibraryItem *item);
