#pragma once

#include "nwprojectentity.h"
#include "nwserializablevariantmap.h"

#include <QColor>
#include <QIcon>
#include <QStringList>
#include <QVariant>

class NWProjectIdentifier;
class UIElement;
class UIElementCollection;

// The options of one action: only the options that were set are stored;
// every other option reads as its built-in default, so the table of defaults
// is part of the stored format.
class NWActionOptions : public NWProjectEntity
{
    Q_OBJECT
    Q_PROPERTY(NWSerializableVariantMap options READ options WRITE setOptions NOTIFY optionsChanged)
public:
    Q_INVOKABLE explicit NWActionOptions(QObject *parent = nullptr);

    virtual NWSerializableVariantMap options() const;
    // Emits both change signals on every call.
    virtual void setOptions(const NWSerializableVariantMap &newOptions);

    // Stored options that name files, in name order; `application` last when
    // it holds a path.
    QStringList optionsReferencingFiles() const;
    // Stored options held as a generic QObject pointer.
    QStringList optionsWithObjectValues() const;
    // A duplicated message box gets its own don't-show-again identity.
    void setupObjectAfterDuplication() override;

    // The table's default; an invalid value and a logged error for an
    // unknown name.
    static QVariant getOptionDefault(const QString &optionName);
    static bool optionReferencesFile(const QString &optionName);
    static bool applicationOptionIsPath(const QString &application);
    static QString createUUID();
    static NWSerializableVariantMap optionsWithNewUUID(const NWSerializableVariantMap &options);

public slots:
    QVariant getOption(const QString &optionName) const;
    bool hasOption(const QString &optionName) const;
    void removeOption(const QString &optionName);
    void setOption(const QString &optionName, const QVariant &value);
    void setOption(const QString &optionName, const QString &value);
    void setOption(const QString &optionName, double value);
    void setOption(const QString &optionName, const QStringList &value);
    void setOption(const QString &optionName, int value);
    void setOption(const QString &optionName, bool value);
    // Object values become children of the option set, which keeps them
    // until it is destroyed.
    void setOption(const QString &optionName, UIElement *value);
    void setOption(const QString &optionName, UIElementCollection *value);
    void setOption(const QString &optionName, const QColor &value);
    void setOption(const QString &optionName, NWProjectIdentifier *value);
    void setOption(const QString &optionName, const QIcon &value);

signals:
    void optionsChanged();
    void optionsChangedToValue(const NWSerializableVariantMap &oldValue,
                               const NWSerializableVariantMap &newValue);

private:
    void storeOption(const QString &optionName, const QVariant &value);
    void adopt(QObject *object);

    NWSerializableVariantMap m_options;
};
