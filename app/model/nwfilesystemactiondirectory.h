#pragma once

#include "nwactiondirectory.h"

#include <QSharedPointer>

#include <utility>

// A read-only library folder read from a directory when its contents are
// first asked for: every visible subdirectory is a folder, every visible
// "*.qnmacro" file a macro. Written and copied as a plain NWActionDirectory.
class NWFilesystemActionDirectory : public NWActionDirectory
{
    Q_OBJECT
    Q_CLASSINFO("NWReconstituteAs", "NWActionDirectory*")
    Q_PROPERTY(QString name READ name WRITE setName)
    Q_PROPERTY(NWActionDirectoryList subdirectories READ subdirectories WRITE setSubdirectories)
    Q_PROPERTY(NWMacroActionList actions READ actions WRITE setActions)
public:
    Q_INVOKABLE explicit NWFilesystemActionDirectory(const QString &inName, QObject *parent = nullptr);
    Q_INVOKABLE NWFilesystemActionDirectory(const QString &inName, const QString &inDisplayName,
                                            QObject *parent = nullptr);
    Q_INVOKABLE NWFilesystemActionDirectory(const QString &inName, const QString &inDisplayName,
                                            const QString &inFullPath, QObject *parent = nullptr);
    ~NWFilesystemActionDirectory() override;

    bool isReadOnly() const override { return true; }
    NWActionDirectoryList subdirectories() const override;
    NWMacroActionList actions() const override;

    // Its own directory, or the parent's with this folder's name appended.
    QString filesystemDirectory() const;
    void createCache();

    static NWFilesystemActionDirectory *builtinActionLibrary();
    static NWFilesystemActionDirectory *globalActionLibrary();

    // The documents folder, then "Quintaro" and "Global Macros".
    static QString globalActionLibraryPath();
    // The application's read-only resources, then "Built-in Macros".
    static QString builtinActionLibraryPath();
    static QString documentationFolderPath();
    // "share/quintaro" beside the program's folder; QUINTARO_RESOURCE_DIR
    // overrides it.
    static QString applicationResourcePath();

    // Folders deeper below their library's root are not listed; what is
    // listed can be copied into a project's library, also below the folder
    // that an export puts global macros in.
    static constexpr int maximumDepth = maximumNestingDepth - 1;

public slots:
    // Forgets everything read; the next access lists the directory again.
    void clearCache();

private:
    // A directory by device and inode.
    using Identity = std::pair<quint64, quint64>;
    struct Walk;

    void ensureRead() const;
    int depth() const;
    bool isAncestorOrSelf(const Identity &identity) const;
    // Whether a listed directory becomes a folder: never one of its own
    // ancestors, and a linked one only once in the whole library.
    bool admitsDirectory(const QString &path, bool isLink, Identity &identity);

    bool m_read = false;
    QString m_directoryPath;
    Identity m_identity{0, 0};
    // The directories that links of this library lead to, shared by every
    // folder in it; a folder entered through a link holds its entry.
    QSharedPointer<Walk> m_walk;
    bool m_holdsLinkTarget = false;
};
