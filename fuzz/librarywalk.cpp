#include "fuzzsupport.h"
#include "fuzztargets.h"

#include "nwfilesystemactiondirectory.h"
#include "nwmacroaction.h"

#include <QDir>
#include <QFile>

#include <vector>

namespace {

// Counts what a whole walk reaches, the way menus of the library are built.
int walk(NWActionDirectory *folder)
{
    int items = 0;
    for (NWAbstractLibraryItem *item : folder->allItems(3)) {
        ++items;
        if (auto *subfolder = qobject_cast<NWActionDirectory *>(item))
            items += walk(subfolder);
        else if (auto *macro = qobject_cast<NWMacroAction *>(item))
            macro->actions();
    }
    return items;
}

} // namespace

// Two bytes make one step: an operation and its argument. Folders are
// numbered in the order they are made, the root first.
int fuzzLibraryWalk(const uint8_t *data, size_t size)
{
    answerDialogs();
    const QString root = QDir(scratchFolder()).filePath(QStringLiteral("library"));
    QDir(root).removeRecursively();
    QDir().mkpath(root);
    std::vector<QString> folders{root};
    size_t current = 0;
    int made = 0;
    for (size_t at = 0; at + 1 < size && at < 128; at += 2) {
        const int argument = data[at + 1];
        const QDir here(folders[current]);
        const QString name = QStringLiteral("n%1").arg(argument % 8);
        switch (data[at] % 5) {
        case 0:
            if (here.mkdir(name))
                folders.push_back(here.filePath(name));
            break;
        case 1:
            current = size_t(argument) % folders.size();
            break;
        case 2:
            QFile::link(folders[size_t(argument) % folders.size()], here.filePath(name));
            break;
        case 3:
            writeFile(here.filePath(name + QStringLiteral(".qnmacro")),
                      "[General]\nname=m\nactions\\0\\name=comment\nactions\\0\\options\\text=" + QByteArray::number(++made)
                          + '\n');
            break;
        default:
            // A macro name that leads to a folder, or to a link.
            QFile::link(folders[size_t(argument) % folders.size()], here.filePath(name + QStringLiteral(".qnmacro")));
            break;
        }
    }
    NWFilesystemActionDirectory library(QStringLiteral("@global"), QString(), root);
    walk(&library);
    library.recursivelyGetMacroActions();
    return 0;
}
