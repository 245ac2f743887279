/*
 * Feeds one input to the loaders of stored objects. The first byte selects the loader and the
 * remaining bytes become both a scratch file and an in-memory array, since some loaders take a
 * path and others take bytes. The macro case also compares two views of the same bytes and reports
 * when they disagree.
 */
#include "fuzzsupport.h"
#include "fuzztargets.h"

#include "entityfiles.h"
#include "filetrailers.h"
#include "nwactiondirectory.h"
#include "nwmacroaction.h"
#include "nwmenu.h"
#include "nwmenuitem.h"
#include "nwproject.h"

#include <QDir>

#include <algorithm>
#include <memory>

int fuzzObjectFiles(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    answerDialogs();
    const QByteArray bytes(reinterpret_cast<const char *>(data) + 1, int(size - 1));
    const QString path = QDir(scratchFolder()).filePath(QStringLiteral("input.qnproj"));
    if (!writeFile(path, bytes))
        return 0;
    // The remainder selects the case: a first byte of 7 gives 2, a menu item.
    switch (data[0] % 5) {
    case 0: {
        NWProject project(path);
        QString sourceHash;
        bool checksumValid = false;
        project.load(sourceHash, checksumValid);
        project.referencesGlobalMacros();
        break;
    }
    case 1:
        delete NWMenu::importMenu(path);
        break;
    case 2:
        delete NWMenuItem::importMenuItem(path);
        break;
    case 3: {
        NWMacroAction macro;
        loadObjectFromFile(path, &macro);
        macro.description();
        macro.hasNestedMacros();
        // The count that guards -f never finds fewer actions than are built.
        const qint64 counted = listItemsInFileBytes(bytes, QStringLiteral("actions"), 1 << 20);
        const NWActionList actions = macro.actions();
        // Null entries in the list are not counted as built. With 2 counted, 3 built is a finding,
        // while 1 built passes.
        const qint64 built = std::count_if(actions.cbegin(), actions.cend(), [](NWAction *action) { return action; });
        if (built > counted)
            fuzzFinding(QStringLiteral("%1 actions built, %2 counted").arg(built).arg(counted));
        // A fresh object takes the second load, so nothing from the first carries over.
        NWMacroAction unvouched;
        loadObjectFromFileBytes(bytes, &unvouched, FileVouch::Nothing);
        break;
    }
    default: {
        NWActionDirectory folder;
        deserializeQuintaroObjectFromByteArray(&folder, bytes, true);
        folder.allItems(3);
        QString sourceHash;
        bool checksumValid = false;
        getSourceHashAndValidateChecksumFromData(bytes, sourceHash, checksumValid);
        break;
    }
    }
    return 0;
}
