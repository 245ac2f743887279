/*
 * Gives library items their names, their place in the object tree and the paths that follow from
 * it. A path is not stored but rebuilt by climbing the parents, so a rename or move reads it
 * before and after the change and reports both up the tree. libraryPathAfterMove applies such a
 * pair to a stored path, and two static functions turn a path into one escaped text and back.
 */
#include "nwabstractlibraryitem.h"

#include <algorithm>

#include "librarylookup.h"
#include "platform.h"
#include "nwactiondirectory.h"
#include "nwmetatyperegistrar.h"

template class NWMetaTypeObjectRegistrar<NWAbstractLibraryItem>;
template class NWMetaTypeRegistrar<NWAbstractLibraryItemList>;

NWAbstractLibraryItemList::~NWAbstractLibraryItemList() = default;

bool NWAbstractLibraryItemList::isSequentialStructure() const
{
    return true;
}

NWAbstractLibraryItem::NWAbstractLibraryItem(QObject *parent)
    : NWAbstractLibraryItem(QString(), QString(), parent)
{
}

NWAbstractLibraryItem::NWAbstractLibraryItem(const QString &inName, QObject *parent)
    : NWAbstractLibraryItem(inName, QString(), parent)
{
}

NWAbstractLibraryItem::NWAbstractLibraryItem(const QString &inName, const QString &inDisplayName,
                                             QObject *parent)
    : NWProjectEntity(parent)
    , m_name(inName)
    , m_displayName(inDisplayName)
{
}

QString NWAbstractLibraryItem::fileName() const
{
    // Goes through the virtual name(), so a subclass that overrides it also changes the file name.
    return ::sanitizeFileName(name());
}

QString NWAbstractLibraryItem::name() const
{
    return m_name;
}

void NWAbstractLibraryItem::setName(const QString &newName)
{
    // Must be read before m_name changes, since the path is built from the current name.
    const QStringList oldPath = fullPath();
    m_name = newName;
    m_name.remove(QLatin1Char('\n'));
    // Taken after the line feeds are gone, so the reported path matches the stored name: "A\nB" is
    // reported as "AB".
    const QStringList newPath = fullPath();
    emit nameChanged();
    if (NWAbstractLibraryItem *parent = parentLibraryItem())
        parent->notifyDescendantLibraryItemPathChanged(oldPath, newPath);
}

QString NWAbstractLibraryItem::displayName() const
{
    return m_displayName.isEmpty() ? name() : m_displayName;
}

void NWAbstractLibraryItem::setDisplayName(const QString &newDisplayName)
{
    m_displayName = newDisplayName;
}

NWActionDirectory *NWAbstractLibraryItem::parentDirectory() const
{
    return qobject_cast<NWActionDirectory *>(parent());
}

void NWAbstractLibraryItem::setParentDirectory(NWActionDirectory *folder)
{
    // Parent and path are read before setParent(), which makes both unavailable.
    NWAbstractLibraryItem *oldParent = parentLibraryItem();
    const QStringList oldPath = fullPath();
    setParent(folder);
    // The report goes up the old branch only. An item that had no library parent, or that stays in
    // its folder, reports nothing.
    if (oldParent && oldParent != folder)
        oldParent->notifyDescendantLibraryItemPathChanged(oldPath, fullPath());
}

bool NWAbstractLibraryItem::hasNoParent() const
{
    // Only a folder counts as a parent here; an item owned by some other QObject has none.
    return parentDirectory() == nullptr;
}

bool NWAbstractLibraryItem::isDirectory() const
{
    return qobject_cast<const NWActionDirectory *>(this) != nullptr;
}

NWAbstractLibraryItem *NWAbstractLibraryItem::root() const
{
    const NWAbstractLibraryItem *item = this;
    // The climb ends at the first item whose parent is not a library item, so a detached item is
    // its own root.
    while (NWAbstractLibraryItem *parent = item->parentLibraryItem())
        item = parent;
    return const_cast<NWAbstractLibraryItem *>(item);
}

NWAbstractLibraryItem *NWAbstractLibraryItem::parentLibraryItem() const
{
    return qobject_cast<NWAbstractLibraryItem *>(parent());
}

// The recursion puts ancestors first: macro "M" in folder "F" under "@global" gives {"@global",
// "F", "M"}. The member pointer selects names or display names for every level alike.
QStringList NWAbstractLibraryItem::pathOf(QString (NWAbstractLibraryItem::*component)() const) const
{
    // A folder without a parent still has a path, its own name, because it may be a root.
    if (!isDirectory() && !parentDirectory())
        return QStringList();
    const NWAbstractLibraryItem *parent = parentLibraryItem();
    QStringList path = parent ? parent->pathOf(component) : QStringList();
    path.append((this->*component)());
    return path;
}

QStringList NWAbstractLibraryItem::fullPath() const
{
    return pathOf(&NWAbstractLibraryItem::name);
}

QStringList NWAbstractLibraryItem::displayPath() const
{
    return pathOf(&NWAbstractLibraryItem::displayName);
}

void NWAbstractLibraryItem::notifyDescendantLibraryItemPathChanged(const QStringList &oldPath,
                                                                   const QStringList &newPath) const
{
    for (const NWAbstractLibraryItem *item = this; item; item = item->parentLibraryItem())
        emit item->descendantLibraryItemPathChanged(oldPath, newPath);
}

QStringList NWAbstractLibraryItem::displayPath(const QStringList &path, const NWProjectSharedPtr &project)
{
    QStringList display;
    for (int i = 0; i < path.size(); ++i) {
        // Each prefix is looked up on its own and without a warning, so an element that no longer
        // resolves appears as stored while those before it still get their display names.
        const NWAbstractLibraryItem *item = libraryItemAtPath(path.mid(0, i + 1), project, false);
        display.append(item ? item->displayName() : path.at(i));
    }
    return display;
}

QString NWAbstractLibraryItem::pathToEscapedString(const QStringList &path)
{
    QStringList escaped;
    escaped.reserve(path.size());
    for (QString element : path) {
        // Backslashes are doubled first; in the other order the ones added before slashes would be
        // doubled too. The element a/b\c becomes a\/b\\c.
        element.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
        element.replace(QLatin1Char('/'), QLatin1String("\\/"));
        escaped.append(element);
    }
    return escaped.join(QLatin1Char('/'));
}

QStringList NWAbstractLibraryItem::escapedPathStringToUnescapedList(const QString &text)
{
    // Starts with one element to append to, so an empty text gives a list of one empty element,
    // not an empty list.
    QStringList path{QString()};
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('/')) {
            path.append(QString());
        } else if (c == QLatin1Char('\\')) {
            // The character after a backslash is taken literally, so a\/b/c gives "a/b" and "c". A
            // backslash at the very end is dropped.
            if (++i < text.size())
                path.last().append(text.at(i));
        } else {
            path.last().append(c);
        }
    }
    return path;
}

QDebug operator<<(QDebug debug, const NWAbstractLibraryItem *item)
{
    debug.nospace();
    if (!item)
        return debug << "NWAbstractLibraryItem(0x0)";
    debug << item->metaObject()->className() << '(' << item->name() << ')';
    return debug;
}

bool libraryPathAfterMove(const QStringList &path, const QStringList &oldPath,
                          const QStringList &newPath, QStringList *moved)
{
    // The size test must precede std::equal, which reads as many elements of path as oldPath has.
    // Whole elements are compared: after "F" becomes "G", {"@global", "F", "M"} turns into
    // {"@global", "G", "M"}, while {"@global", "F2"} does not match and leaves `moved` untouched.
    if (oldPath.isEmpty() || path.size() < oldPath.size()
        || !std::equal(oldPath.cbegin(), oldPath.cend(), path.cbegin()))
        return false;
    *moved = newPath + path.mid(oldPath.size());
    return true;
}
