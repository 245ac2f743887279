#pragma once

#include "nwmacroaction.h"

// A read-only library macro read from its ".qnmacro" file when its actions
// or information are first asked for. Written and copied as a plain
// NWMacroAction.
class NWFilesystemMacroAction : public NWMacroAction
{
    Q_OBJECT
    Q_CLASSINFO("NWReconstituteAs", "NWMacroAction*")
    Q_PROPERTY(QString name READ name WRITE setName)
    Q_PROPERTY(NWActionList actions READ actions WRITE setActions NOTIFY actionsChanged)
    Q_PROPERTY(QString info READ info WRITE setInfo NOTIFY infoChanged)
public:
    Q_INVOKABLE explicit NWFilesystemMacroAction(const QString &inName, QObject *parent = nullptr);

    bool isReadOnly() const override { return true; }
    NWActionList actions() const override;
    QString info() const override;

    // The macro's file inside its folder's directory: the file it was listed
    // from, else its name with the extension "qnmacro".
    QString filesystemPath() const;
    void setListedFileName(const QString &fileName) { m_listedFileName = fileName; }
    // Reads the file; a broken file is reported once, until clearCache.
    void createCache();

public slots:
    void clearCache();

signals:
    void actionsChanged();
    void infoChanged();

private:
    void ensureRead() const;

    bool m_read = false;
    QString m_listedFileName;
};
